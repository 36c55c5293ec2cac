#include "core/run_guards/service_outage.h"

#include <utility>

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

}  // namespace mcd::core
