#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/setup/settings.h"
#include "folder_test_env.h"
#include "unit/core/support/python_mail_reader.h"

namespace mcd::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Json = nlohmann::ordered_json;

std::vector<std::string> keys_of(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) {
        keys.push_back(key);
    }
    return keys;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

class FolderCommandTest : public ::testing::Test {
  protected:
    TempDir dir;
};

TEST_F(FolderCommandTest, TextRunPrintsProgressTheMessageAndTheStateFile) {
    FolderWorld world(dir.path());
    const fs::path root = dir / "Projekt";
    make_sample_tree(root, 1);
    const ProcessResult result = world.run({"--folder", root.string()});
    ASSERT_EQ(result.status, 0) << result.err;

    const fs::path state = world.active_state();
    ASSERT_FALSE(state.empty());
    // The summary, the flagged file with its engines, the files without a verdict and why, what to do
    // next; clean files are only counted.
    EXPECT_THAT(
        lines_of(result.out),
        ElementsAre(
            "Ordnerlauf abgeschlossen: 6 EXE-Dateien, 4 eindeutige Hashes, 0 Uploads, 1 mit Warnung, "
            "1 ohne Warnung, 2 unbekannt, 0 Fehler.",
            "Warnung 2/9: archiv/flagged-tool_backup.exe, bin/flagged-tool.exe, release/tool-setup.exe",
            "    ESET-NOD32: a variant of Win32/Packed.Generic.ABC",
            "    Microsoft: Trojan:Win32/Wacatac.B!ml",
            "VirusTotal unbekannt: eigene/werkzeug-1.exe – VirusTotal kennt die Datei nicht; hochladen "
            "mit --allow-upload.",
            "VirusTotal unbekannt: neu/unknown-flagged.exe – VirusTotal kennt die Datei nicht; "
            "hochladen mit --allow-upload.",
            "Meldungen an die Hersteller vorbereiten: denselben Befehl mit --reports wiederholen (mit "
            "--product NAME und --download-url URL für die E-Mail-Entwürfe).",
            "Laufstand: " + state.string()));
    const auto err = lines_of(result.err);
    EXPECT_THAT(err, ::testing::Contains("  1%  EXE-Dateien werden rekursiv gesucht: " + root.string()));
    // The count of the discovery is never followed by a smaller percentage.
    EXPECT_THAT(err, ::testing::Contains(" 24%  6 EXE-Dateien im Zielordner gefunden. (Vorab: 6)"));
    EXPECT_THAT(err,
                ::testing::Contains(" 25%  6 gefundene EXE → 4 eindeutige SHA-256; 2 Duplikate entfallen. 4 "
                                    "Hashes werden jetzt bei VirusTotal abgefragt."));
    EXPECT_THAT(err, ::testing::Contains("100%  " + lines_of(result.out)[0]));
    // The client's own messages are lines without a percentage.
    EXPECT_THAT(result.err, HasSubstr("\nVirusTotal-Anfrage 1/500 heute; automatischer Stopp bei 480"));
    // Without --allow-upload nothing is uploaded.
    EXPECT_TRUE(world.uploads().empty());
    const auto saved = Json::parse(read_file(state));
    EXPECT_EQ(saved["phase"], "completed");
    EXPECT_EQ(saved["records"][UNKNOWN_FLAGGED_SHA]["status"], "unknown");
}

TEST_F(FolderCommandTest, JsonPayloadMergesDuplicatesAndListsEveryRecord) {
    FolderWorld world(dir.path());
    const fs::path root = dir / "Projekt";
    make_sample_tree(root, 0);
    const ProcessResult result = world.run({"--folder", root.string(), "--json"});
    ASSERT_EQ(result.status, 0) << result.err;
    ASSERT_EQ(result.out.back(), '\n');
    const Json payload = Json::parse(result.out);
    EXPECT_THAT(keys_of(payload),
                ElementsAre("message", "root", "state_path", "files_found", "unique_files", "duplicates",
                            "uploads", "warnings", "clean", "unknown", "errors", "results", "changes"));
    const Json engines_of_flagged = Json::parse(R"([
      {"engine": "ESET-NOD32", "category": "suspicious", "result": "a variant of Win32/Packed.Generic.ABC"},
      {"engine": "Microsoft", "category": "malicious", "result": "Trojan:Win32/Wacatac.B!ml"}])");
    EXPECT_EQ(payload["root"], root.string());
    EXPECT_EQ(payload["state_path"], world.active_state().string());
    EXPECT_EQ(payload["files_found"], 5);
    EXPECT_EQ(payload["unique_files"], 3);
    EXPECT_EQ(payload["duplicates"], 2);
    EXPECT_EQ(payload["warnings"], 1);
    EXPECT_EQ(payload["clean"], 1);
    EXPECT_EQ(payload["unknown"], 1);
    EXPECT_EQ(payload["errors"], 0);
    ASSERT_EQ(payload["results"].size(), 3u);
    const Json& flagged = payload["results"][0];
    EXPECT_THAT(keys_of(flagged), ElementsAre("status", "paths", "sha256", "uploaded", "detections",
                                              "engines", "permalink", "error", "findings", "skip_reason"));
    EXPECT_EQ(flagged["findings"], engines_of_flagged);
    EXPECT_EQ(flagged["status"], "warning");
    EXPECT_EQ(flagged["sha256"], FLAGGED_SHA);
    EXPECT_EQ(flagged["detections"], 2);
    EXPECT_EQ(flagged["engines"], 9);
    EXPECT_THAT(
        flagged["paths"].get<std::vector<std::string>>(),
        ElementsAre((root / "archiv/flagged-tool_backup.exe").string(),
                    (root / "bin/flagged-tool.exe").string(), (root / "release/tool-setup.exe").string()));
    EXPECT_THAT(flagged["permalink"].get<std::string>(), ::testing::EndsWith("/" + FLAGGED_SHA));
    EXPECT_EQ(payload["results"][1]["status"], "unknown");
    EXPECT_EQ(payload["results"][1]["engines"], 0);
    EXPECT_EQ(payload["results"][1]["permalink"], "");
    EXPECT_EQ(payload["results"][2]["status"], "clean");
    // One report request per distinct hash.
    int reports = 0;
    for (const auto& request : world.standin().requests()) {
        reports +=
            request["method"] == "GET" && request["path"].get<std::string>().rfind("/api/v3/files/", 0) == 0;
    }
    EXPECT_EQ(reports, 3);
}

// With uploads allowed an older backup copy is not uploaded, and the output says why; --reports writes a
// German text and an English draft per detection and prints their paths.
TEST_F(FolderCommandTest, SkippedBackupCopiesSayWhyAndReportsArePrepared) {
    FolderWorld world(dir.path());
    const fs::path root = dir / "Projekt";
    make_sample_tree(root, 0);
    write_file(root / "alt/helper_old.exe", "MZ helper, old build\n");
    fs::last_write_time(root / "alt/helper_old.exe",
                        fs::file_time_type::clock::now() - std::chrono::hours(48));
    write_file(root / "alt/helper_v2.1.exe", "MZ helper, build 2.1\n");
    const std::string skipped =
        "Upload ausgelassen: Alle Fundstellen wirken wie Sicherungs- oder Versionskopien.";

    const ProcessResult json = world.run({"--folder", root.string(), "--allow-upload", "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    int skipped_records = 0;
    const Json first = Json::parse(json.out);
    for (const Json& record : first["results"]) {
        if (record["paths"][0] == (root / "alt/helper_old.exe").string()) {
            EXPECT_EQ(record["status"], "unknown");
            EXPECT_EQ(record["skip_reason"], skipped);
            ++skipped_records;
        } else {
            EXPECT_EQ(record["skip_reason"], "");
        }
    }
    EXPECT_EQ(skipped_records, 1);

    const ProcessResult text =
        world.run({"--folder", root.string(), "--allow-upload", "--reports", "--product", "Werkzeug"});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_THAT(text.out, HasSubstr("\nVirusTotal unbekannt: alt/helper_old.exe – " + skipped + "\n"));
    const fs::path reports = world.data_dir() / "prepared-reports" / FLAGGED_SHA;
    for (const std::string name : {"ESET-NOD32.txt", "ESET-NOD32-E-Mail-Entwurf.eml", "Microsoft.txt",
                                   "Microsoft-E-Mail-Entwurf.eml"}) {
        EXPECT_THAT(text.out, HasSubstr("\nVorbereitet: " + (reports / name).string() + "\n"));
        EXPECT_TRUE(fs::exists(reports / name)) << name;
    }
    EXPECT_THAT(read_file(reports / "Microsoft.txt"), HasSubstr("\nProdukt: Werkzeug\n"));
    EXPECT_THAT(text.out, ::testing::Not(HasSubstr("--reports wiederholen")));
    EXPECT_THAT(lines_of(text.out).back(), ::testing::StartsWith("Laufstand: "));
}

// The author and product of settings.json sign and fill the texts; the English draft, read with Python's
// e-mail parser, is English throughout; --reports names each vendor's page; --product wins for one command.
TEST_F(FolderCommandTest, ReportsAreSignedByTheAuthorOfTheSettingsAndTheDraftIsEnglish) {
    FolderWorld world(dir.path());
    const fs::path root = dir / "Projekt";
    make_sample_tree(root, 0);
    const fs::path reports = world.data_dir() / "prepared-reports" / FLAGGED_SHA;

    // Without an author: placeholders, and one note where the author belongs.
    const ProcessResult anonymous = world.run({"--folder", root.string(), "--reports"});
    ASSERT_EQ(anonymous.status, 0) << anonymous.err;
    const std::string note = "Hinweis: Die Meldungen sind mit „[Ihr Name]“ und „[Your name]“ unterschrieben";
    std::size_t notes = 0;
    for (std::size_t at = anonymous.err.find(note); at != std::string::npos;
         at = anonymous.err.find(note, at + 1)) {
        ++notes;
    }
    EXPECT_EQ(notes, 1u);
    EXPECT_THAT(anonymous.err, HasSubstr((world.data_dir() / "settings.json").string()));
    // Named after a place of the file that is no backup copy (archiv/flagged-tool_backup.exe is one).
    const std::string german = read_file(reports / "Microsoft.txt");
    EXPECT_THAT(german, HasSubstr("\nProdukt: flagged-tool\n"));
    EXPECT_THAT(german, HasSubstr("\nHerausgeber: [Ihr Name]\n"));
    EXPECT_THAT(read_file(reports / "Microsoft-E-Mail-Entwurf.eml"), HasSubstr("[Your name]"));

    write_file(world.data_dir() / "settings.json", R"({
  "author_name": "Jana Roth",
  "author_company": "Roth Softwarebau",
  "author_email": "jana@roth.example",
  "product_name": "Bildwerkzeug",
  "product_download_url": "https://roth.example/bildwerkzeug.exe"
})");
    const ProcessResult signed_run = world.run({"--folder", root.string(), "--reports"});
    ASSERT_EQ(signed_run.status, 0) << signed_run.err;
    EXPECT_THAT(signed_run.err, ::testing::Not(HasSubstr("Hinweis: Die Meldungen")));
    for (const std::string vendor : {"Meldeseite ESET: ", "Meldeseite Microsoft: "}) {
        EXPECT_THAT(signed_run.out, HasSubstr("\n" + vendor + "https://"));
    }
    EXPECT_THAT(read_file(reports / "ESET-NOD32.txt"), HasSubstr("\nProdukt: Bildwerkzeug\n"));
    EXPECT_THAT(read_file(reports / "ESET-NOD32.txt"),
                ::testing::EndsWith("Grüße\nJana Roth\nRoth Softwarebau\njana@roth.example\n"));

    const auto python = find_python3();
    if (!python) {
        GTEST_SKIP() << NO_PYTHON_MESSAGE;
    }
    const auto drafts = read_drafts_with_python(
        *python, {reports / "ESET-NOD32-E-Mail-Entwurf.eml", reports / "Microsoft-E-Mail-Entwurf.eml"});
    ASSERT_EQ(drafts.size(), 2u);
    for (const auto& draft : drafts) {
        EXPECT_EQ(draft["defects"], Json::array());
        const std::string body = draft["body"].get<std::string>();
        for (const std::string german_word :
             {"Nicht verfügbar", "Gültig", "Nicht signiert", "Byte\n", "Ihr Name", "Tidewright", "Ansel"}) {
            EXPECT_EQ(body.find(german_word), std::string::npos) << german_word << "\n" << body;
        }
        EXPECT_THAT(body, HasSubstr("\nProduct: Bildwerkzeug\n"));
        EXPECT_THAT(body, HasSubstr("\nPublisher: Roth Softwarebau\n"));
        EXPECT_THAT(body, HasSubstr("\nOfficial download URL: https://roth.example/bildwerkzeug.exe\n"));
        EXPECT_THAT(body, HasSubstr("\nDigital signature: Not checked"));
        EXPECT_THAT(body, ::testing::MatchesRegex("(.|\n)*\nFile size: [0-9,]+ bytes\n(.|\n)*"));
        EXPECT_THAT(body, HasSubstr("Bildwerkzeug performs only the user-initiated function"));
        EXPECT_THAT(body, ::testing::EndsWith("regards\nJana Roth\nRoth Softwarebau\njana@roth.example\n"));
        EXPECT_THAT(draft["subject"].get<std::string>(), HasSubstr("Bildwerkzeug"));
    }

    // --product and --download-url replace the settings' values for this one command.
    const ProcessResult overridden = world.run({"--folder", root.string(), "--reports", "--product", "Sonder",
                                                "--download-url", "https://x.example/s.exe", "--json"});
    ASSERT_EQ(overridden.status, 0) << overridden.err;
    const Json payload = Json::parse(overridden.out);
    ASSERT_EQ(payload["vendor_pages"].size(), 2u);
    EXPECT_EQ(payload["vendor_pages"][0]["vendor"], "ESET");
    EXPECT_THAT(read_file(reports / "Microsoft.txt"), HasSubstr("\nProdukt: Sonder\n"));
    EXPECT_THAT(read_file(reports / "Microsoft-E-Mail-Entwurf.eml"), HasSubstr("https://x.example/s.exe"));
    EXPECT_EQ(core::SettingsStore(world.data_dir() / "settings.json").load().product_name, "Bildwerkzeug")
        << "the settings stay as they were";
}

TEST_F(FolderCommandTest, FolderWithoutExecutables) {
    FolderWorld world(dir.path());
    write_file(dir / "leer/notiz.txt", "x");
    const ProcessResult result = world.run({"--folder", (dir / "leer").string(), "--json"});
    ASSERT_EQ(result.status, 0) << result.err;
    const Json payload = Json::parse(result.out);
    EXPECT_EQ(payload["files_found"], 0);
    EXPECT_TRUE(payload["results"].empty());
    EXPECT_TRUE(world.standin().requests().empty());
}

TEST_F(FolderCommandTest, AllowUploadUploadsEachUnknownFileOnceAndReadsItsAnalysis) {
    FolderWorld world(dir.path());
    const fs::path root = dir / "Projekt";
    make_sample_tree(root, 2);
    const ProcessResult result = world.run({"--folder", root.string(), "--allow-upload", "--json"});
    ASSERT_EQ(result.status, 0) << result.err;
    const Json payload = Json::parse(result.out);
    EXPECT_EQ(payload["uploads"], 3);
    EXPECT_EQ(payload["warnings"], 2);  // the fixture flags the uploaded sample
    EXPECT_EQ(payload["unknown"], 0);
    EXPECT_EQ(payload["clean"], 3);
    const auto uploads = world.uploads();
    EXPECT_EQ(uploads.size(), 3u);
    for (const auto& [sha, count] : uploads) {
        EXPECT_EQ(count, 1) << sha;
    }
    EXPECT_EQ(uploads.count(UNKNOWN_FLAGGED_SHA), 1u);
    EXPECT_THAT(result.err, HasSubstr("Unbekannte eigene Datei wird hochgeladen: unknown-flagged.exe"));
    EXPECT_THAT(result.err, HasSubstr("\nVirusTotal-Analyse: abgeschlossen\n"));
}

TEST_F(FolderCommandTest, RecordErrorsGiveStatusFive) {
    FolderWorld world(dir.path());
    write_file(
        world.faults_path(),
        R"([{"path": "/files/)" + CLEAN_SHA +
            R"($", "status": 400, "body": {"error": {"code": "BadRequestError", "message": "Kaputte Anfrage"}}}])");
    const fs::path root = dir / "Projekt";
    make_sample_tree(root, 0);
    const ProcessResult result = world.run({"--folder", root.string()});
    EXPECT_EQ(result.status, 5) << result.err;
    const auto out = lines_of(result.out);
    ASSERT_GE(out.size(), 2u);
    EXPECT_THAT(out[0], HasSubstr(", 1 Fehler."));
    // The failed file with the service's own text, among the per-file lines.
    EXPECT_THAT(out, ::testing::Contains("Fehler: bin/clean-tool.exe – Kaputte Anfrage"));
    EXPECT_EQ(out.back().rfind("Laufstand: ", 0), 0u);
    const auto saved = Json::parse(read_file(out.back().substr(11)));
    EXPECT_EQ(saved["phase"], "completed-with-errors");
    EXPECT_EQ(saved["records"][CLEAN_SHA]["error"], "Kaputte Anfrage");
}

TEST_F(FolderCommandTest, UnreadableFileIsAScanErrorAndGivesStatusFive) {
    if (!testing::file_modes_bind()) {
        GTEST_SKIP() << testing::FILE_MODES_DO_NOT_BIND;
    }
    FolderWorld world(dir.path());
    const fs::path root = dir / "Projekt";
    make_sample_tree(root, 0);
    fs::permissions(root / "bin/clean-tool.exe", fs::perms::none);
    const ProcessResult result = world.run({"--folder", root.string(), "--json"});
    EXPECT_EQ(result.status, 5) << result.err;
    const Json payload = Json::parse(result.out);
    EXPECT_GE(payload["errors"].get<int>(), 1);
}

TEST_F(FolderCommandTest, NamesThatAreNotUtf8AreCheckedAndShownWithReplacementCharacters) {
    FolderWorld world(dir.path());
    const fs::path root = dir / "Projekt";
    fs::create_directories(root);
    fs::copy_file(sample("clean-tool.exe"), root / std::string("Pr\xfc"
                                                               "fung.exe"));
    const ProcessResult result = world.run({"--folder", root.string(), "--json"});
    ASSERT_EQ(result.status, 0) << result.err;
    const Json payload = Json::parse(result.out);
    ASSERT_EQ(payload["results"].size(), 1u);
    EXPECT_EQ(payload["results"][0]["sha256"], CLEAN_SHA);
    EXPECT_EQ(payload["results"][0]["status"], "clean");
    EXPECT_EQ(payload["results"][0]["paths"][0], (root / "Pr\xef\xbf\xbd"
                                                         "fung.exe")
                                                     .string());
}

}  // namespace
}  // namespace mcd::testing
