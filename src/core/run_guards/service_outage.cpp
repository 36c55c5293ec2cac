#include "core/run_guards/service_outage.h"

#include <charconv>
#include <utility>

#include "core/setup/config.h"

namespace mcd::core {

namespace {

std::string outage_message(int files_failed) {
    return "VirusTotal ist nicht erreichbar: " + std::to_string(files_failed) +
           " Dateien in Folge sind nach allen Wiederholungen gescheitert. Der Lauf ist gespeichert; "
           "derselbe Befehl setzt ihn später fort.";
}

}  // namespace

VirusTotalOutage::VirusTotalOutage(int files_failed_, std::string last_problem_)
    : VirusTotalError(outage_message(files_failed_)),
      files_failed(files_failed_),
      last_problem(std::move(last_problem_)) {}

bool is_outage_error(const VirusTotalError& error) {
    if (dynamic_cast<const VirusTotalQuotaExceeded*>(&error) != nullptr) {
        return false;
    }
    if (error.status_code) {
        return *error.status_code >= 500;
    }
    return dynamic_cast<const VirusTotalUnreachable*>(&error) != nullptr;
}

bool OutageWatch::failed(const VirusTotalError& error) {
    if (dynamic_cast<const VirusTotalUnauthorized*>(&error) != nullptr) {
        return true;  // every further request would be refused the same way
    }
    if (!is_outage_error(error)) {
        in_a_row_ = 0;
        return false;
    }
    ++in_a_row_;
    return in_a_row_ >= OUTAGE_FILES_IN_A_ROW;
}

void OutageWatch::stop(const VirusTotalError& error) const {
    if (dynamic_cast<const VirusTotalUnauthorized*>(&error) != nullptr) {
        throw VirusTotalUnauthorized(error.what(), error.status_code);
    }
    throw VirusTotalOutage(in_a_row_, error.what());
}

std::optional<long long> dev_retry_pause_seconds() {
    const auto text = dev_override("MCD_DEV_RETRY_PAUSE");
    if (!text) {
        return std::nullopt;
    }
    long long seconds = 0;
    const auto [rest, problem] = std::from_chars(text->data(), text->data() + text->size(), seconds);
    if (problem != std::errc() || rest != text->data() + text->size() || seconds < 0) {
        return std::nullopt;
    }
    return seconds;
}

}  // namespace mcd::core
