/*
 * Runs the folder command in-process with a real client on top of the fake service and checks its
 * exit status, its text or JSON on out and its progress on err. A test writes files with add(),
 * registers the returned hashes as known, sets faults if it needs them and then starts the
 * command. Settings, run states and the quota file all live in the fixture's temporary folder, so
 * a saved setting affects later runs of the same test only.
 */
#include "cli/folder_command.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "core/folder_workflow/run_records.h"
#include "core/service/errors.h"
#include "core/service/vt_client.h"
#include "core/setup/settings.h"
#include "core/single_file/hashing.h"
#include "support/test_support.h"
#include "unit/core/folder_workflow/fake_virustotal.h"

namespace mcd::cli {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using testing::FakeVirusTotal;

class FolderCommandUnitTest : public ::testing::Test {
  protected:
    FolderCommandUnitTest() : service(std::make_shared<FakeVirusTotal>()) {
        env.set("MCD_DATA_DIR", (dir / "data").string());
        core::VirusTotalClientOptions options;
        options.session = service;
        options.min_interval_seconds = 0;
        options.quota_state_path = dir / "quota.json";
        options.api_base = FakeVirusTotal::BASE;
        // Client messages go to the same stream as the command's own progress, so out holds
        // nothing but the result.
        options.progress = [this](const std::string& message) { err << message << '\n'; };
        client = std::make_unique<core::VirusTotalClient>(std::string(64, 'b'), options);
    }

    // Writes below "Ordner", the folder that gets scanned, which keeps the data folder and the
    // quota file beside it out of the search. The returned hash is the key for add_known() and for
    // the report path.
    std::string add(const std::string& relative, const std::string& content) {
        testing::write_file(dir / "Ordner" / relative, content);
        return core::sha256_file(dir / "Ordner" / relative);
    }

    std::vector<std::string> out_lines() const {
        std::vector<std::string> lines;
        std::istringstream in(out.str());
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    testing::TempDir dir;
    testing::EnvGuard env;
    std::shared_ptr<FakeVirusTotal> service;
    std::unique_ptr<core::VirusTotalClient> client;
    std::ostringstream out;
    std::ostringstream err;
};

TEST_F(FolderCommandUnitTest, TextFormIsTheMessageAndTheStateFileLine) {
    // Both files hold the same content and so share one hash. The summary therefore says 2 files
    // but 1 unique hash, and the "ohne Warnung" figure counts hashes, not files.
    service->add_known(add("a.exe", "a"));
    service->add_known(add("b/a-kopie.exe", "a"));
    const int status = run_folder_command(*client, dir / "Ordner", false, false, out, err);
    EXPECT_EQ(status, 0);
    const auto lines = out_lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(
        lines[0],
        "Ordnerlauf abgeschlossen: 2 EXE-Dateien, 1 eindeutige Hashes, 0 Uploads, 0 mit Warnung, 1 ohne "
        "Warnung, 0 unbekannt, 0 Fehler.");
    // Compares the beginning only, as the rest of the state file's name is not fixed here. The 11
    // below is the length of "Laufstand: ", so what remains is the bare path.
    EXPECT_EQ(lines[1].rfind("Laufstand: " + (dir / "data/folder-runs/active-").string(), 0), 0u);
    EXPECT_TRUE(fs::exists(lines[1].substr(11)));
    EXPECT_THAT(err.str(), ::testing::HasSubstr("  1%  EXE-Dateien werden rekursiv gesucht: "));
    EXPECT_THAT(err.str(), ::testing::HasSubstr("\n100%  Ordnerlauf abgeschlossen: "));
}

TEST_F(FolderCommandUnitTest, RecordErrorsMakeTheStatusFiveAndTheJsonListsThem) {
    const std::string bad = add("bad.exe", "bad");
    service->add_known(add("good.exe", "good"), 1);
    service->fault = [&](const FakeVirusTotal::Request& request) -> std::optional<FakeVirusTotal::Reply> {
        // Only the report request for bad.exe fails; good.exe gets its normal answer, so the run
        // ends with one result of each kind.
        if (request.path == "/files/" + bad) {
            return FakeVirusTotal::error_reply(400, "BadRequestError", "Ungültig");
        }
        return std::nullopt;
    };
    const int status = run_folder_command(*client, dir / "Ordner", false, true, out, err);
    // The run still finishes and lists both files; status 5 only says that at least one record
    // holds an error.
    EXPECT_EQ(status, 5);
    const auto payload = core::Json::parse(out.str());
    EXPECT_EQ(payload["errors"], 1);
    ASSERT_EQ(payload["results"].size(), 2u);
    // The warning comes before the error although bad.exe sorts before good.exe, so the list is
    // not in name order. The 3 engines are one detection plus the two undetected ones add_known()
    // always adds.
    EXPECT_EQ(payload["results"][0]["status"], "warning");
    EXPECT_EQ(payload["results"][0]["detections"], 1);
    EXPECT_EQ(payload["results"][0]["engines"], 3);
    EXPECT_EQ(payload["results"][1]["status"], "error");
    EXPECT_EQ(payload["results"][1]["error"], "Ungültig");
    EXPECT_EQ(payload["results"][1]["engines"], 0);
    EXPECT_EQ(payload["results"][1]["permalink"], "");
    EXPECT_EQ(out.str().back(), '\n');
}

// An exhausted quota is not booked as an error of one file: the exception leaves the command, and
// out stays empty, without a half-finished summary.
TEST_F(FolderCommandUnitTest, QuotaStopPassesToTheCaller) {
    service->add_known(add("a.exe", "a"));
    service->fault = [](const FakeVirusTotal::Request&) {
        return std::optional(
            FakeVirusTotal::error_reply(429, "QuotaExceededError", "Quota", {{"Retry-After", "7200"}}));
    };
    EXPECT_THROW(run_folder_command(*client, dir / "Ordner", false, false, out, err),
                 VirusTotalQuotaExceeded);
    EXPECT_EQ(out.str(), "");
}

TEST(FolderPayload, MembersInTheirOrderForAnEmptyRun) {
    core::FolderRunResult result;
    result.root = "/x";
    const auto payload = folder_payload(result);
    std::vector<std::string> keys;
    // Walks the members as stored, so this holds only while the JSON type keeps insertion order;
    // the default nlohmann type would sort the keys by name.
    for (const auto& [key, value] : payload.items()) {
        keys.push_back(key);
    }
    EXPECT_THAT(keys,
                ElementsAre("message", "root", "state_path", "files_found", "unique_files", "duplicates",
                            "uploads", "warnings", "clean", "unknown", "errors", "results"));
    EXPECT_EQ(payload["state_path"], "");
    // A run without files must give an empty list, not null, so readers can loop over it
    // unchecked.
    EXPECT_TRUE(payload["results"].is_array());
    EXPECT_TRUE(payload["results"].empty());
}

TEST_F(FolderCommandUnitTest, KeepsAsManyEarlierRunsAsTheSettingsSay) {
    service->add_known(add("a.exe", "a"));
    const fs::path history = dir / "data" / "folder-runs" / "history";
    // Counts only .json files. The history folder must already exist, because the iterator throws
    // on a missing one; it is first called after three runs.
    const auto archived = [&] {
        std::size_t n = 0;
        for (const auto& entry : fs::directory_iterator(history)) {
            n += entry.path().extension() == ".json" ? 1u : 0u;
        }
        return n;
    };
    // Three completed runs leave two archived ones under the default history of 30 …
    for (int i = 0; i < 3; ++i) {
        // Each new run archives the one before it: the second moves the first, the third moves the
        // second, and the third stays active.
        ASSERT_EQ(run_folder_command(*client, dir / "Ordner", false, true, out, err), 0);
    }
    EXPECT_EQ(archived(), 2u);
    // … and one when the user keeps a single report per folder.
    core::AppSettings settings;
    settings.max_reports_per_subject = 1;
    // The next run has to pick the limit up from this file. It archives the third run, which makes
    // three, and then prunes down to one.
    core::SettingsStore().save(settings);
    ASSERT_EQ(run_folder_command(*client, dir / "Ordner", false, true, out, err), 0);
    EXPECT_EQ(archived(), 1u);
}

}  // namespace
}  // namespace mcd::cli
