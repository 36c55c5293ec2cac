#include "cli/folder_command.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "core/folder_workflow/run_records.h"
#include "core/folder_workflow/run_store.h"
#include "core/run_guards/service_outage.h"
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
        options.progress = [this](const std::string& message) { err << message << '\n'; };
        client = std::make_unique<core::VirusTotalClient>(std::string(64, 'b'), options);
    }

    std::string add(const std::string& relative, const std::string& content) {
        testing::write_file(dir / "Ordner" / relative, content);
        return core::sha256_file(dir / "Ordner" / relative);
    }

    // The --folder command on the test folder with the fake service's client.
    int run_folder(bool as_json) {
        ActionSettings settings;
        settings.as_json = as_json;
        ActionContext context("Ordner", dir / "Ordner", settings, out, err);
        context.lend_client(*client);
        return run_folder_command(context);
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
    service->add_known(add("a.exe", "a"));
    service->add_known(add("b/a-kopie.exe", "a"));
    const int status = run_folder(false);
    EXPECT_EQ(status, 0);
    const auto lines = out_lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(
        lines[0],
        "Ordnerlauf abgeschlossen: 2 EXE-Dateien, 1 eindeutige Hashes, 0 Uploads, 0 mit Warnung, 1 ohne "
        "Warnung, 0 unbekannt, 0 Fehler.");
    EXPECT_EQ(lines[1].rfind("Laufstand: " + (dir / "data/folder-runs/active-").string(), 0), 0u);
    EXPECT_TRUE(fs::exists(lines[1].substr(11)));
    EXPECT_THAT(err.str(), ::testing::HasSubstr("  1%  EXE-Dateien werden rekursiv gesucht: "));
    EXPECT_THAT(err.str(), ::testing::HasSubstr("\n100%  Ordnerlauf abgeschlossen: "));
}

TEST_F(FolderCommandUnitTest, RecordErrorsMakeTheStatusFiveAndTheJsonListsThem) {
    const std::string bad = add("bad.exe", "bad");
    service->add_known(add("good.exe", "good"), 1);
    service->fault = [&](const FakeVirusTotal::Request& request) -> std::optional<FakeVirusTotal::Reply> {
        if (request.path == "/files/" + bad) {
            return FakeVirusTotal::error_reply(400, "BadRequestError", "Ungültig");
        }
        return std::nullopt;
    };
    const int status = run_folder(true);
    EXPECT_EQ(status, 5);
    const auto payload = core::Json::parse(out.str());
    EXPECT_EQ(payload["errors"], 1);
    ASSERT_EQ(payload["results"].size(), 2u);
    EXPECT_EQ(payload["results"][0]["status"], "warning");
    EXPECT_EQ(payload["results"][0]["detections"], 1);
    EXPECT_EQ(payload["results"][0]["engines"], 3);
    EXPECT_EQ(payload["results"][1]["status"], "error");
    EXPECT_EQ(payload["results"][1]["error"], "Ungültig");
    EXPECT_EQ(payload["results"][1]["engines"], 0);
    EXPECT_EQ(payload["results"][1]["permalink"], "");
    EXPECT_EQ(
        payload["results"][0]["findings"],
        core::Json::parse(R"([{"engine": "Engine0", "category": "malicious", "result": "Trojan.Test"}])"));
    EXPECT_EQ(payload["results"][1]["findings"], core::Json::array());
    EXPECT_EQ(payload["results"][1]["skip_reason"], "");
    EXPECT_EQ(out.str().back(), '\n');
}

// Flagged files first with their engines, then every file without a verdict with its reason; clean files
// are only counted, and the state file line stays last.
TEST_F(FolderCommandUnitTest, TextNamesEachFlaggedFileItsEnginesAndWhyOthersHaveNoVerdict) {
    service->add_known(add("bin/flagged.exe", "f"), 2);
    service->add_known(add("bin/flagged-copy.exe", "f"), 2);
    service->add_known(add("clean.exe", "c"));
    add("neu.exe", "n");
    const std::string bad = add("bad.exe", "bad");
    service->fault = [&](const FakeVirusTotal::Request& request) -> std::optional<FakeVirusTotal::Reply> {
        if (request.path == "/files/" + bad) {
            return FakeVirusTotal::error_reply(400, "BadRequestError", "Ungültig");
        }
        return std::nullopt;
    };
    ASSERT_EQ(run_folder(false), 5);
    const auto lines = out_lines();
    ASSERT_EQ(lines.size(), 8u) << out.str();
    EXPECT_EQ(lines[1], "Warnung 2/4: bin/flagged-copy.exe, bin/flagged.exe");
    EXPECT_EQ(lines[2], "    Engine0: Trojan.Test");
    EXPECT_EQ(lines[3], "    Engine1: Trojan.Test");
    EXPECT_EQ(lines[4], "Fehler: bad.exe – Ungültig");
    EXPECT_EQ(
        lines[5],
        "VirusTotal unbekannt: neu.exe – VirusTotal kennt die Datei nicht; hochladen mit --allow-upload.");
    EXPECT_THAT(lines[6],
                ::testing::StartsWith("Meldungen an die Hersteller vorbereiten: denselben Befehl mit "
                                      "--reports wiederholen"));
    EXPECT_THAT(lines[7], ::testing::StartsWith("Laufstand: "));
}

TEST_F(FolderCommandUnitTest, ReportsWriteATextAndADraftPerDetection) {
    const std::string flagged = add("flagged.exe", "f");
    service->add_known(flagged, 2);
    ActionSettings settings;
    settings.reports.wanted = true;
    settings.reports.product = "Werkzeug";
    ActionContext context("Ordner", dir / "Ordner", settings, out, err);
    context.lend_client(*client);
    ASSERT_EQ(run_folder_command(context), 0);
    const fs::path folder = dir / "data" / "prepared-reports" / flagged;
    for (const char* name :
         {"Engine0.txt", "Engine0-E-Mail-Entwurf.eml", "Engine1.txt", "Engine1-E-Mail-Entwurf.eml"}) {
        EXPECT_TRUE(fs::exists(folder / name)) << name;
        EXPECT_THAT(out.str(), ::testing::HasSubstr("Vorbereitet: " + (folder / name).string() + "\n"));
    }
    EXPECT_THAT(testing::read_file(folder / "Engine0.txt"), ::testing::HasSubstr("Produkt: Werkzeug"));
    EXPECT_THAT(out.str(), ::testing::Not(::testing::HasSubstr("--reports wiederholen")));
}

// Every file fails for want of the service: the run stops after the third with the outage error, the
// state saved and resumable, instead of trying every remaining file.
TEST_F(FolderCommandUnitTest, AnUnreachableServiceStopsTheRunAfterThreeFilesInARow) {
    env.set("MCD_DEV_RETRY_PAUSE", "0");
    for (int i = 0; i < 5; ++i) {
        add("f" + std::to_string(i) + ".exe", "content " + std::to_string(i));
    }
    service->fault = [](const FakeVirusTotal::Request&) {
        return std::optional(FakeVirusTotal::error_reply(503, "TransientError", "Später"));
    };
    try {
        run_folder(false);
        ADD_FAILURE() << "the run went on";
    } catch (const core::VirusTotalOutage& outage) {
        EXPECT_EQ(outage.files_failed, 3);
        EXPECT_EQ(outage.last_problem, "Später");
    }
    // Three files, each tried once and retried three times.
    std::size_t asked = 0;
    for (const auto& request : service->log) {
        asked += request.path.rfind("/files/", 0) == 0 ? 1u : 0u;
    }
    EXPECT_EQ(asked, 12u);
    EXPECT_TRUE(core::FolderRunStore().has_incomplete_run(dir / "Ordner"));

    // The service is back: the same command resumes the run and says so once.
    service->fault = {};
    err.str({});
    ASSERT_EQ(run_folder(false), 0);
    EXPECT_THAT(err.str(), ::testing::HasSubstr("Unterbrochener Lauf vom "));
    EXPECT_THAT(err.str(), ::testing::HasSubstr("; 0 von 5 Dateien sind bereits erledigt.\n"));
}

// The phases estimate their shares separately; the lines a user sees never go back.
TEST_F(FolderCommandUnitTest, ProgressNeverGoesBackwardsOverAWholeRun) {
    for (int i = 0; i < 6; ++i) {
        std::string name = "d";
        name.append(std::to_string(i)).append("/f.exe");
        std::string content = "content ";
        content += std::to_string(i);
        service->add_known(add(name, content));
    }
    add("neu.exe", "unknown");
    ASSERT_EQ(run_folder(false), 0);
    std::istringstream lines(err.str());
    int last = 0;
    int seen = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.size() < 6 || line[3] != '%') {
            continue;  // a message of the client
        }
        const int percent = std::stoi(line.substr(0, 3));
        EXPECT_GE(percent, last) << line;
        last = percent;
        ++seen;
    }
    EXPECT_GT(seen, 20);
    EXPECT_EQ(last, 100);
}

TEST_F(FolderCommandUnitTest, QuotaStopPassesToTheCaller) {
    service->add_known(add("a.exe", "a"));
    service->fault = [](const FakeVirusTotal::Request&) {
        return std::optional(
            FakeVirusTotal::error_reply(429, "QuotaExceededError", "Quota", {{"Retry-After", "7200"}}));
    };
    EXPECT_THROW(run_folder(false), VirusTotalQuotaExceeded);
    EXPECT_EQ(out.str(), "");
}

TEST(FolderPayload, MembersInTheirOrderForAnEmptyRun) {
    core::FolderRunResult result;
    result.root = "/x";
    const auto payload = folder_payload(result);
    std::vector<std::string> keys;
    for (const auto& [key, value] : payload.items()) {
        keys.push_back(key);
    }
    EXPECT_THAT(keys,
                ElementsAre("message", "root", "state_path", "files_found", "unique_files", "duplicates",
                            "uploads", "warnings", "clean", "unknown", "errors", "results"));
    EXPECT_EQ(payload["state_path"], "");
    EXPECT_TRUE(payload["results"].is_array());
    EXPECT_TRUE(payload["results"].empty());
}

TEST_F(FolderCommandUnitTest, KeepsAsManyEarlierRunsAsTheSettingsSay) {
    service->add_known(add("a.exe", "a"));
    const fs::path history = dir / "data" / "folder-runs" / "history";
    const auto archived = [&] {
        std::size_t n = 0;
        for (const auto& entry : fs::directory_iterator(history)) {
            n += entry.path().extension() == ".json" ? 1u : 0u;
        }
        return n;
    };
    // Three completed runs leave two archived ones under the default history of 30 …
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(run_folder(true), 0);
    }
    EXPECT_EQ(archived(), 2u);
    // … and one when the user keeps a single report per folder.
    core::AppSettings settings;
    settings.max_reports_per_subject = 1;
    core::SettingsStore().save(settings);
    ASSERT_EQ(run_folder(true), 0);
    EXPECT_EQ(archived(), 1u);
}

}  // namespace
}  // namespace mcd::cli
