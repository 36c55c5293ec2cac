#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/service/models.h"
#include "core/support/clock.h"

namespace mcd::support {
using Json = nlohmann::ordered_json;
}

namespace mcd::core {

// One remembered answer: a report ("clean", "warning") or the service's confirmation that it does not
// know the file ("unknown", no report), with the local time of the check.
struct CachedVirusTotalReport {
    std::optional<FileReport> report;
    std::string status;
    std::string checked_at;
};

// The last answer per SHA-256, shared by folder, Windows-application and website runs so that one run
// can reuse what another fetched. The file is the only truth; an index of where each entry lies in it is
// kept and read again only when the file changed on disk (size, modification time or identity), and an
// entry is parsed only when it is asked for, so that neither thousands of questions nor a file of
// hundreds of megabytes cost the whole file in memory. Never expires anything: callers judge the age.
class VirusTotalReportCache {
  public:
    // Default path: vt-report-cache.json in the data folder. The folder is created.
    explicit VirusTotalReportCache(std::filesystem::path path = {}, support::Clock* clock = nullptr);
    ~VirusTotalReportCache();
    // A copy starts with the same parsed copy; the file stays the one truth for both.
    VirusTotalReportCache(const VirusTotalReportCache& other);
    VirusTotalReportCache& operator=(const VirusTotalReportCache& other);
    VirusTotalReportCache(VirusTotalReportCache&&) noexcept;
    VirusTotalReportCache& operator=(VirusTotalReportCache&&) noexcept;

    std::optional<CachedVirusTotalReport> get(const std::string& sha256);
    // The answers for many hashes, in their order, as get() of each gives them; the entries are read and
    // parsed on up to `threads` threads.
    std::vector<std::optional<CachedVirusTotalReport>> get_many(const std::vector<std::string>& hashes,
                                                                std::size_t threads);
    // Reads the index of the files now, so that a caller can have it done while it waits for other work
    // (a later call only checks that the files did not change). Errors are left to that later call, and
    // so is the index when `stop` is requested meanwhile.
    void prepare(std::stop_token stop = {});
    // Stores a "clean" or "warning" report; returns checked_at, or "" when nothing was stored.
    std::string put(const FileReport& report, const std::string& status);
    // Stores a confirmed-unknown entry; returns checked_at, or "" for an empty SHA-256.
    std::string put_unknown(const std::string& sha256);
    // Forgets what is known of the hash just before its upload is sent: once the service may have taken
    // the file, an earlier "unknown" is no longer true, and a run that resumes must ask by hash before it
    // uploads again. `get` answers nothing for it until the next answer is stored.
    void put_upload_started(const std::string& sha256);
    // Rewrites the file with the answers of its journal and removes the journal, when it holds any (at
    // the end of a run, so that a run leaves one plain file). A write that fails is logged and leaves the
    // journal, which is read as before; false then.
    bool fold_journal();
    // The whole file as a map; an empty object when it is missing, damaged or not an object.
    support::Json _read();
    const std::filesystem::path& path() const { return path_; }

  private:
    struct State;
    State& current();
    std::string store_entry(const std::string& sha256, const std::string& status, support::Json report);

    std::filesystem::path path_;
    support::Clock* clock_;
    std::unique_ptr<State> state_;
};

}  // namespace mcd::core
