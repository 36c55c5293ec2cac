/*
 * Answers the client's HTTP requests from memory, so tests run the real client without a network.
 * A test registers known files or sets hooks, then hands the object to the client as its session;
 * each request goes through send(), which logs it, lets the hooks step in and otherwise plays
 * report lookup, upload or analysis poll. An upload makes its file known at once, and its analysis
 * id is then polled until the configured number is reached. The log and the upload list stay
 * readable for checks afterwards. No lock guards this state, so requests must not overlap.
 */
#pragma once
// An in-process stand-in for the service behind the client's HTTP seam: known files, uploads that become
// known, analyses that complete after a number of polls, scripted failures and a request log.

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/single_file/hashing.h"
#include "core/support/http.h"

namespace mcd::testing {

class FakeVirusTotal : public support::HttpClient {
  public:
    // The default status is 200, so a hook that only wants another body can leave it alone.
    struct Reply {
        int status = 200;
        std::string body;
        support::HttpHeaders headers;
    };
    struct Request {
        std::string method;
        std::string path;  // below the API base, e.g. "/files/<sha>"
    };
    // Returns a reply to send instead of the normal answer, or nothing.
    using Fault = std::function<std::optional<Reply>(const Request&)>;

    // The .invalid ending is reserved and never resolves, so a request that slipped past this
    // class could not reach a real host. The client's api_base must be this value, because send()
    // cuts off exactly its length.
    static constexpr const char* BASE = "https://vt.invalid/api/v3";

    // Known file: `detections` engines report "malicious", two more "undetected".
    void add_known(const std::string& sha256, int detections = 0, const std::string& name = "known.exe") {
        // The ordered type keeps engines in the sequence they are added: with two detections
        // Engine0, Engine1, Clean1, Clean2, which makes four engines in all.
        nlohmann::ordered_json results = nlohmann::ordered_json::object();
        for (int i = 0; i < detections; ++i) {
            const std::string engine = "Engine" + std::to_string(i);
            results[engine] = {{"category", "malicious"}, {"engine_name", engine}, {"result", "Trojan.Test"}};
        }
        results["Clean1"] = {{"category", "undetected"}, {"engine_name", "Clean1"}, {"result", nullptr}};
        results["Clean2"] = {{"category", "undetected"}, {"engine_name", "Clean2"}, {"result", nullptr}};
        // Registering the same hash again replaces the earlier report. The counts in the stats
        // have to match the entries built above, hence the fixed 2 for the undetected ones.
        known_[sha256] = {{"data",
                           {{"id", sha256},
                            {"attributes",
                             {{"names", {name}},
                              {"last_analysis_date", 1700000000},
                              {"last_analysis_stats", {{"malicious", detections}, {"undetected", 2}}},
                              {"last_analysis_results", results}}}}}};
    }

    // Uploaded contents containing this text are flagged by one engine.
    std::string detect_marker = "DETECT";
    // With 1 the first poll already says completed; with 3 the answers are queued, queued,
    // completed. The count is kept per analysis id.
    int polls_to_complete = 1;
    // Asked on each request that was not cancelled. Returning nothing lets the normal answer
    // through, so a test can fail one path and leave the others working.
    Fault fault;
    std::function<void(const Request&)> on_request;  // called before answering
    std::vector<Request> log;
    // One entry per upload in order of arrival, repeats included, so uploading the same content
    // twice shows up.
    std::vector<std::string> uploaded_hashes;

    std::size_t count(const std::string& method, const std::string& path) const {
        std::size_t n = 0;
        for (const auto& r : log) {
            n += (r.method == method && r.path == path) ? 1u : 0u;
        }
        return n;
    }
    std::size_t reports_asked(const std::string& sha256) const { return count("GET", "/files/" + sha256); }

    // The order of the steps matters. Logging comes first, so cancelled and failed requests are
    // counted too; the hook runs before the stop check, so it can itself request the stop; and a
    // scripted reply returns before any state changes, so a failed upload leaves its file unknown.
    support::HttpResponse send(const support::HttpRequest& request) override {
        Request seen{request.method, request.url.substr(std::string(BASE).size())};
        log.push_back(seen);
        if (on_request) {
            on_request(seen);
        }
        // As the real transport does when the stop comes while the request is under way.
        if (request.cancel.stop_requested()) {
            throw support::HttpError(support::HttpError::Kind::cancelled,
                                     "Die Übertragung wurde abgebrochen.");
        }
        if (fault) {
            if (auto reply = fault(seen)) {
                return response(*reply);
            }
        }
        if (seen.method == "GET" && seen.path.rfind("/files/", 0) == 0) {
            // The 7 is the length of "/files/", which leaves the hash as the lookup key.
            const auto found = known_.find(seen.path.substr(7));
            if (found == known_.end()) {
                return error(404, "NotFoundError", "File \"" + seen.path.substr(7) + "\" not found");
            }
            return response({200, found->second.dump(), {}});
        }
        if (seen.method == "POST" && seen.path == "/files" && request.multipart_file) {
            // Hash and content are read from disk while the request is handled, so the file must
            // still exist at that moment.
            const std::string sha = core::sha256_file(request.multipart_file->path);
            uploaded_hashes.push_back(sha);
            const std::string content = read(request.multipart_file->path);
            // A file that is already known keeps its report, whatever its content. A new one gets
            // one detection if it contains the marker, otherwise none.
            if (!known_.count(sha)) {
                add_known(sha, content.find(detect_marker) != std::string::npos ? 1 : 0,
                          request.multipart_file->file_name);
            }
            return response(
                {200, nlohmann::json{{"data", {{"type", "analysis"}, {"id", "an-" + sha}}}}.dump(), {}});
        }
        if (seen.method == "GET" && seen.path.rfind("/analyses/", 0) == 0) {
            const std::string id = seen.path.substr(10);
            // A new id starts at zero and becomes 1 here. Ids are not checked against uploads, so
            // polling an id that was never issued completes as well.
            const int polls = ++polls_[id];
            const std::string status = polls >= polls_to_complete ? "completed" : "queued";
            return response(
                {200,
                 nlohmann::json{{"data", {{"id", id}, {"attributes", {{"status", status}}}}}}.dump(),
                 {}});
        }
        // A request outside the three known forms gets an error, so a wrong path shows up in the
        // test instead of passing as an empty success.
        return error(400, "BadRequestError", "unexpected request");
    }
    // Does nothing, so the log and the known files outlast the client's use of the session.
    void close() override {}

    // Public so that fault hooks can build the service's error format; the headers carry extras
    // such as Retry-After.
    static Reply error_reply(int status, const std::string& code, const std::string& message,
                             support::HttpHeaders headers = {}) {
        return {status, nlohmann::json{{"error", {{"code", code}, {"message", message}}}}.dump(),
                std::move(headers)};
    }

  private:
    static support::HttpResponse response(const Reply& reply) {
        support::HttpResponse out;
        out.status = reply.status;
        out.body = reply.body;
        out.headers = reply.headers;
        return out;
    }
    static support::HttpResponse error(int status, const std::string& code, const std::string& message) {
        return response(error_reply(status, code, message));
    }
    // A file that cannot be opened yields an empty string, which contains no marker text and so
    // counts as not flagged.
    static std::string read(const std::filesystem::path& path) {
        std::string content;
        if (FILE* f = std::fopen(path.c_str(), "rb")) {
            char buffer[4096];
            std::size_t n = 0;
            while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
                content.append(buffer, n);
            }
            std::fclose(f);
        }
        return content;
    }

    std::map<std::string, nlohmann::ordered_json> known_;
    std::map<std::string, int> polls_;
};

}  // namespace mcd::testing
