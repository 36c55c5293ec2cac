// What the service sends back: the report mapping of a file report, saved report objects, the error
// body, the status and the Retry-After header, and the quota file the client counts in. The answers go
// through the real client over a transport that hands out the input.
// Input: a selector byte, a status byte, header lines ("Name: value", LF) up to a NUL byte, then the body
// (selector 4: the quota file, NUL byte, then the body).

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include <nlohmann/json.hpp>

#include "core/service/errors.h"
#include "core/service/models.h"
#include "core/service/vt_client.h"
#include "core/support/clock.h"
#include "core/support/http.h"
#include "core/support/json_file.h"
#include "target_support.h"

using namespace mcd::core;
namespace fs = std::filesystem;

namespace {

using mcd::fuzz::check;

constexpr const char* API_KEY = "fuzz-key-0123456789abcdef";
constexpr std::array<int, 12> STATUSES = {200, 200, 200, 204, 301, 400, 401, 403, 404, 429, 500, 503};

class ScriptedTransport final : public mcd::support::HttpClient {
  public:
    mcd::support::HttpResponse answer;
    mcd::support::HttpResponse send(const mcd::support::HttpRequest& request) override {
        mcd::support::HttpResponse response = answer;
        response.effective_url = request.url;
        return response;
    }
    void close() override {}
};

mcd::support::HttpHeaders parse_headers(std::string_view text) {
    mcd::support::HttpHeaders headers;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        const std::size_t colon = line.find(':');
        if (colon != std::string_view::npos) {
            headers.emplace_back(std::string(line.substr(0, colon)), std::string(line.substr(colon + 1)));
        }
    }
    return headers;
}

// A report read from the service survives saving and reading back unchanged.
void check_round_trip(const FileReport& report) {
    const auto saved = report_from_saved(report.as_dict());
    if (saved) {
        check(*saved == report);
    }
    (void)report.detections();
    (void)report.last_analysis_text();
    (void)verdict_of(report);
}

void direct_mapping(std::string_view body) {
    const auto payload = mcd::support::parse_json(body);
    if (!payload) {
        return;
    }
    try {
        check_round_trip(FileReport::from_api(*payload));
    } catch (const nlohmann::json::exception&) {
        // The client turns these into its "unreadable answer" error.
    }
    if (const auto saved = report_from_saved(*payload)) {
        check_round_trip(*saved);
    }
}

void through_client(std::uint8_t selector, mcd::fuzz::InputReader& input) {
    static mcd::support::VirtualClock clock;
    const fs::path quota = mcd::fuzz::scratch_dir() / "vt-api-quota.json";
    std::error_code error;
    fs::remove(quota, error);
    const int status = STATUSES[input.byte() % STATUSES.size()];
    auto transport = std::make_shared<ScriptedTransport>();
    transport->answer.status = status;
    transport->answer.headers = parse_headers(input.piece());
    if (selector == 4) {
        mcd::fuzz::write_bytes(quota, input.piece());
    }
    transport->answer.body = std::string(input.rest());

    VirusTotalClientOptions options;
    options.session = transport;
    options.min_interval_seconds = 0;
    options.quota_state_path = quota;
    options.clock = &clock;
    options.api_base = "https://vt.fuzz.example/api/v3";
    VirusTotalClient client(API_KEY, options);
    try {
        switch (selector) {
            case 1:
                (void)client.request_reanalysis(std::string(64, 'b'));
                break;
            case 2:
                (void)client.wait_for_analysis("analysis-id", 1);
                break;
            default:
                check_round_trip(client.get_file_report(std::string(64, 'b')));
                break;
        }
    } catch (const mcd::VirusTotalQuotaExceeded& quota_error) {
        check(quota_error.retry_after_seconds > 0);
        check(std::string(quota_error.what()).find(API_KEY) == std::string::npos);
    } catch (const mcd::VirusTotalError& failure) {
        // The key never reaches a message, whatever the server echoes.
        check(std::string(failure.what()).find(API_KEY) == std::string::npos);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    mcd::fuzz::InputReader input(data, size);
    const std::uint8_t selector = input.byte() % 5;
    if (selector == 3) {
        direct_mapping(input.rest());
    } else {
        through_client(selector, input);
    }
    return 0;
}
