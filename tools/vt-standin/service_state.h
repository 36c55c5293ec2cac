#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "fixture.h"

namespace mcd::standin {

// What an upload delivered, as far as the service cares.
struct UploadedFile {
    std::string sha256;      // lower-case hex
    std::string file_name;   // file name of the multipart part
    std::string head;        // the first CONTENT_MARKER_WINDOW bytes of the content
    std::uint64_t size = 0;  // bytes of the content
};

// The service's memory: known files, running analyses and unused upload addresses. Thread-safe.
class ServiceState {
  public:
    ServiceState(Fixture fixture, int polls_to_complete);

    // The file report body, or nothing when the file is unknown.
    std::optional<Json> file_report(const std::string& sha256) const;

    // Starts a reanalysis of a known file and returns the new analysis id.
    std::optional<std::string> start_reanalysis(const std::string& sha256);

    // Counts one poll of the analysis and returns its body, or nothing when the id is unknown.
    std::optional<Json> poll_analysis(const std::string& analysis_id);

    // Makes the uploaded file known (unless it already is) and returns the id of its analysis.
    std::string register_upload(const UploadedFile& upload);

    // A new single-use token for an upload address.
    std::string new_upload_token();
    // True exactly once per token handed out.
    bool consume_upload_token(const std::string& token);

    bool http_upload_url() const { return fixture_.http_upload_url; }

  private:
    struct KnownFile {
        FileProfile profile;
        std::uint64_t size = 0;  // 0: not known (fixture files)
    };
    struct Analysis {
        std::string sha256;
        std::int64_t date = 0;
        int polls = 0;
        bool finished = false;
    };

    std::string new_analysis(const std::string& sha256);
    FileProfile profile_for_upload(const UploadedFile& upload) const;

    Fixture fixture_;
    int polls_to_complete_;
    mutable std::mutex mutex_;
    std::map<std::string, KnownFile> known_;
    std::map<std::string, Analysis> analyses_;
    std::set<std::string> upload_tokens_;
    std::uint64_t analysis_counter_ = 0;
};

}  // namespace mcd::standin
