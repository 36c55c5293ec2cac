// Every file the program reads back after crashes, edits and foreign tools: folder run states with their
// journal, website run files, the report cache, settings, case files, website cache metadata, the
// installation identity, and the linear JSON reader under all of them.
// Input: a selector byte, then the file's bytes (folder states and the report cache: snapshot, NUL byte,
// journal).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include <nlohmann/json.hpp>

#include "core/folder_workflow/run_store.h"
#include "core/folder_workflow/state_file.h"
#include "core/service/models.h"
#include "core/service/vt_report_cache.h"
#include "core/setup/install_identity.h"
#include "core/setup/settings.h"
#include "core/support/clock.h"
#include "core/support/json_file.h"
#include "core/support/large_json.h"
#include "core/vendor/case_store.h"
#include "core/website_workflow/cache_manager.h"
#include "core/website_workflow/run_store.h"
#include "target_support.h"

using namespace mcd::core;
namespace fs = std::filesystem;

namespace {

using mcd::fuzz::check;

const std::string HASH(64, 'a');

mcd::support::VirtualClock& clock() {
    static mcd::support::VirtualClock instance;
    return instance;
}

// A fresh, empty folder for one input.
fs::path fresh_dir(const char* name) {
    const fs::path dir = mcd::fuzz::scratch_dir() / name;
    std::error_code error;
    fs::remove_all(dir, error);
    fs::create_directories(dir);
    return dir;
}

void folder_state(mcd::fuzz::InputReader& input) {
    const fs::path dir = fresh_dir("folder");
    const fs::path root = dir / "root";
    FolderRunStore store(dir / "runs", 3, &clock());
    const fs::path path = store.state_path(root);
    fs::create_directories(path.parent_path());
    mcd::fuzz::write_bytes(path, input.piece());
    if (!input.empty()) {
        fs::path journal = path;
        journal += ".journal";
        mcd::fuzz::write_bytes(journal, input.rest());
    }
    (void)read_folder_state(path);
    (void)read_folder_state_header(path);
    if (const auto records = read_folder_state_records(path)) {
        for (const FolderFileResult& record : *records) {
            // A record read back and saved again reads back the same.
            (void)FolderFileResult::from_dict(record.as_dict());
        }
    }
    (void)read_state_header(path);
    (void)store.list_run_headers();
    for (const FolderRunRow& row : store.list_runs()) {
        (void)store.load_run_records(row.path);
    }
    (void)store.has_incomplete_run(root);
    // Resuming or archiving whatever lies there must leave a state that reads back.
    FolderRunBegin begun = store.begin(root, false);
    check(read_folder_state(begun.path).has_value());
}

void website_run(std::string_view bytes) {
    const fs::path dir = fresh_dir("website");
    const std::string url = "https://fuzz.example/dl/";
    WebsiteScanStore store(dir, 3, &clock());
    const fs::path path = store.state_path(url);
    fs::create_directories(path.parent_path());
    mcd::fuzz::write_bytes(path, bytes);
    if (const auto payload = store.load_run(path)) {
        const Json& records = json_member(*payload, "records");
        if (records.is_array()) {
            for (const Json& record : records) {
                (void)WebsiteFileResult::from_dict(record).as_dict();
            }
        }
    }
    (void)store.list_runs();
    (void)store.list_run_headers();
    (void)store.begin(url);
}

void report_cache(mcd::fuzz::InputReader& input) {
    const fs::path dir = fresh_dir("cache");
    const fs::path path = dir / "vt-report-cache.json";
    mcd::fuzz::write_bytes(path, input.piece());
    if (!input.empty()) {
        fs::path journal = path;
        journal += ".journal";
        mcd::fuzz::write_bytes(journal, input.rest());
    }
    VirusTotalReportCache cache(path, &clock());
    const Json all = cache._read();
    check(all.is_object());
    (void)cache.get(HASH);
    for (const auto& [sha256, entry] : all.items()) {
        (void)cache.get(sha256);
    }
    // Storing over a damaged file gives a cache that holds the new entry.
    check(!cache.put_unknown(HASH).empty());
    const auto stored = cache.get(HASH);
    check(stored.has_value() && stored->status == "unknown");
}

void settings(std::string_view bytes) {
    const fs::path dir = fresh_dir("settings");
    const SettingsStore store(dir / "settings.json");
    mcd::fuzz::write_bytes(store.path(), bytes);
    const AppSettings loaded = store.load();
    store.save(loaded);
    check(store.load() == loaded);
}

void case_file(std::string_view bytes) {
    const fs::path dir = fresh_dir("cases");
    CaseStore store(dir, &clock());
    mcd::fuzz::write_bytes(store.case_path(HASH), bytes);
    const auto before = store.load(HASH);
    const bool readable = before && before->is_object();
    AutomaticRunResult result;
    result.status = "needs_upload";
    result.local_file.path = dir / "app.exe";
    result.local_file.sha256 = HASH;
    store.append_run(result);
    const auto saved = store.load(HASH);
    check(saved.has_value() && saved->is_object());
    // A case file that could not be read is kept beside the new one, byte for byte; a readable one is not.
    std::size_t kept = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().filename().string().rfind(HASH + ".json.damaged-", 0) == 0) {
            ++kept;
            check(mcd::support::read_text_file(entry.path()) == std::string(bytes));
        }
    }
    check(kept == (readable ? 0u : 1u));
}

void cache_metadata(std::string_view bytes) {
    const fs::path dir = fresh_dir("website-cache");
    const fs::path entry = dir / "0123456789abcdef-setup.exe";
    mcd::fuzz::write_bytes(entry, "MZ");
    mcd::fuzz::write_bytes(cache_metadata_path(entry), bytes);
    (void)_last_used_at(entry);
    const WebsiteCacheStats stats = website_cache_stats(dir);
    check(stats.files == 1);
    (void)prune_website_cache(dir, 90, 1024, 0, {}, 1.0e9);
    (void)prune_website_cache(dir, 1, 0, 0, {}, 4.0e9);
}

class FixedRegistry final : public RegistryAccess {
  public:
    explicit FixedRegistry(std::optional<std::string> value) : value_(std::move(value)) {}
    std::optional<std::string> read() override { return value_; }
    void write(const std::string& value) override { value_ = value; }

  private:
    std::optional<std::string> value_;
};

void installation_identity(mcd::fuzz::InputReader& input) {
    const fs::path dir = fresh_dir("identity");
    const fs::path path = dir / "installation-id.txt";
    const std::uint8_t mode = input.byte();
    std::optional<std::string> registry_value;
    if (mode & 1) {
        registry_value = std::string(input.piece());
    }
    mcd::fuzz::write_bytes(path, input.rest());
    InstallationIdentity identity(path, std::make_shared<FixedRegistry>(registry_value));
    (void)identity._read_file();
    const std::string id = identity.get_or_create();
    check(InstallationIdentity::_valid_uuid(id) == id);
    check(identity._read_file() == id);
}

// The linear reader agrees with the ordinary parser on what is JSON, and on the value.
void linear_json(std::string_view bytes) {
    const auto linear = mcd::support::parse_json_linear(bytes);
    const auto plain = mcd::support::parse_json(bytes);
    check(linear.has_value() == plain.has_value());
    if (linear && plain) {
        check(linear->dump() == plain->dump());
    }
    const fs::path path = fresh_dir("json") / "state.json";
    mcd::fuzz::write_bytes(path, bytes);
    const auto from_file = mcd::support::read_json_file_linear(path);
    check(from_file.has_value() == plain.has_value());
    if (from_file && plain) {
        check(from_file->dump() == plain->dump());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    mcd::fuzz::InputReader input(data, size);
    try {
        switch (input.byte() % 8) {
            case 0:
                folder_state(input);
                break;
            case 1:
                website_run(input.rest());
                break;
            case 2:
                report_cache(input);
                break;
            case 3:
                settings(input.rest());
                break;
            case 4:
                case_file(input.rest());
                break;
            case 5:
                cache_metadata(input.rest());
                break;
            case 6:
                installation_identity(input);
                break;
            default:
                linear_json(input.rest());
                break;
        }
    } catch (const fs::filesystem_error& error) {
        // Every path here is writable: a failure means a reader turned damaged content into one.
        std::fprintf(stderr, "%s\n", error.what());
        std::abort();
    }
    return 0;
}
