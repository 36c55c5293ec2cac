// Runs of the built program that stop early: the user interrupts them, the service stays away or refuses
// the key. Each leaves the run saved, and the same command resumes it.

#include <signal.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <iostream>
#include <set>

#include "folder_test_env.h"

namespace mcd::testing {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using Json = nlohmann::ordered_json;

const std::string OUTAGE_LINE =
    "VirusTotal ist nicht erreichbar: 3 Dateien in Folge sind nach allen Wiederholungen gescheitert. Der "
    "Lauf "
    "ist gespeichert; derselbe Befehl setzt ihn später fort.";

// The hashes whose report the stand-in was asked for, from the given line of its log on.
std::set<std::string> asked_hashes(StandinProcess& standin, std::size_t since = 0) {
    std::set<std::string> hashes;
    const auto log = standin.requests();
    for (std::size_t i = since; i < log.size(); ++i) {
        const std::string path = log[i].value("path", "");
        const std::string prefix = "/api/v3/files/";
        if (log[i].value("method", "") == "GET" && path.rfind(prefix, 0) == 0 &&
            path.size() == prefix.size() + 64) {
            hashes.insert(path.substr(prefix.size()));
        }
    }
    return hashes;
}

// Ctrl+C (SIGINT) or a service manager's SIGTERM in the middle of the queries: the run stops at its next
// step, says how to go on, ends with 130, and the same command finishes it without asking again for the
// files already settled and without uploading anything twice.
TEST(RunStopsTest, AnInterruptedRunIsSavedEndsWith130AndResumes) {
    for (const int signal_number : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal_number);
        TempDir dir;
        FolderWorld world(dir.path(), "0.3");
        const fs::path root = dir / "Projekt";
        make_sample_tree(root, 3);

        RunningProgram program({"--folder", root.string(), "--allow-upload"}, world.env());
        int queries_seen = 0;
        while (const auto line = program.next_line()) {
            if (line->find("Hash-Abfrage") != std::string::npos && ++queries_seen == 3) {
                break;
            }
        }
        ASSERT_EQ(queries_seen, 3);
        program.send(signal_number);
        EXPECT_EQ(program.wait(), 130);
        EXPECT_EQ(program.lines().back(), "Lauf gespeichert; derselbe Befehl setzt ihn fort.");
        ASSERT_FALSE(world.active_state().empty());
        const std::set<std::string> settled_before = asked_hashes(world.standin());
        const std::size_t before = world.standin().requests().size();

        const ProcessResult resumed = world.run({"--folder", root.string(), "--allow-upload", "--json"});
        ASSERT_EQ(resumed.status, 0) << resumed.err;
        EXPECT_THAT(resumed.err, HasSubstr("Unterbrochener Lauf vom "));
        EXPECT_THAT(resumed.err, HasSubstr("Fortgesetzt: "));
        const Json payload = Json::parse(resumed.out);
        EXPECT_EQ(payload["files_found"], 8);
        EXPECT_EQ(payload["unique_files"], 6);
        EXPECT_EQ(payload["errors"], 0);
        for (const auto& [sha, uploads] : world.uploads()) {
            EXPECT_EQ(uploads, 1) << sha;
        }
        EXPECT_EQ(world.uploads().size(), 4u);
        // Known files answered before the stop are not asked again.
        const std::set<std::string> asked_after = asked_hashes(world.standin(), before);
        for (const std::string& sha : {FLAGGED_SHA, CLEAN_SHA}) {
            if (settled_before.count(sha) != 0) {
                EXPECT_EQ(asked_after.count(sha), 0u) << sha;
            }
        }
    }
}

const std::string KEY_REFUSED_LINE =
    "Hinweis: VirusTotal hat den API-Schlüssel abgelehnt. Er stammt aus der Umgebungsvariable VT_API_KEY; "
    "bitte den Schlüssel im VirusTotal-Konto prüfen und neu setzen.";

std::string refusal(int status) {
    return R"([{"path": "^/api/v3/files/", "status": )" + std::to_string(status) +
           R"(, "body": {"error": {"code": "WrongCredentialsError", "message": "Wrong API key"}}}])";
}

// The service refuses every connection or keeps it open without an answer: after three files in a row have
// failed all their attempts the run stops as resumable with status 4 and one line, instead of trying every
// remaining file. A refused key (401, 403) would be refused for every file: the run stops at the first one,
// with the service's text and the hint about the key. Once the service is back, or the key accepted, the
// same command finishes the run.
TEST(RunStopsTest, AServiceThatStaysAwayOrRefusesTheKeyStopsTheRun) {
    const struct {
        const char* name;
        std::string faults;
        std::size_t asked;
        std::string last_line;   // of the error text
        std::string json_error;  // the failure object's "error": the first line
    } cases[] = {
        {"refuse", R"([{"path": "^/api/v3/files/", "close": true}])", 3, OUTAGE_LINE, OUTAGE_LINE},
        {"hang", R"([{"path": "^/api/v3/files/", "hang": true, "hang_ms": 300}])", 3, OUTAGE_LINE,
         OUTAGE_LINE},
        {"401", refusal(401), 1, KEY_REFUSED_LINE, "Wrong API key"},
        {"403", refusal(403), 1, KEY_REFUSED_LINE, "Wrong API key"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        FolderWorld world(dir.path());
        const fs::path root = dir / "Projekt";
        make_sample_tree(root, 3);
        write_file(world.faults_path(), c.faults);

        const ProcessResult stopped = world.run({"--folder", root.string(), "--allow-upload", "--json"});
        EXPECT_EQ(stopped.status, 4) << stopped.err;
        EXPECT_THAT(stopped.err, ::testing::EndsWith("\n" + c.last_line + "\n"));
        EXPECT_EQ(Json::parse(stopped.out), Json({{"error", c.json_error}, {"exit_status", 4}}));
        EXPECT_EQ(asked_hashes(world.standin()).size(), c.asked);
        EXPECT_TRUE(world.uploads().empty());
        EXPECT_FALSE(world.active_state().empty());

        fs::remove(world.faults_path());
        const ProcessResult resumed = world.run({"--folder", root.string()});
        EXPECT_EQ(resumed.status, 0) << resumed.err;
        EXPECT_THAT(resumed.err, HasSubstr("Unterbrochener Lauf vom "));
        EXPECT_THAT(resumed.out, HasSubstr("8 EXE-Dateien, 6 eindeutige Hashes"));
    }
}

// The service asks for a pause far beyond an hour: the run stops as resumable, and its last line says
// that no retry follows instead of promising one.
TEST(RunStopsTest, AnEndlessRetryAfterStopsTheRunWithoutPromisingARetry) {
    TempDir dir;
    FolderWorld world(dir.path());
    const fs::path root = dir / "Projekt";
    make_sample_tree(root, 1);
    write_file(world.faults_path(),
               R"([{"path": "^/api/v3/files/", "status": 429, "headers": {"Retry-After": "999999"},
        "body": {"error": {"code": "QuotaExceededError", "message": "Quota exceeded"}}}])");

    const ProcessResult stopped = world.run({"--folder", root.string()});
    EXPECT_EQ(stopped.status, 4) << stopped.err;
    ASSERT_FALSE(stopped.err.empty());
    const std::string text = stopped.err.substr(0, stopped.err.size() - 1);
    const std::string last_line = text.substr(text.rfind('\n') + 1);
    EXPECT_THAT(last_line, HasSubstr("Pause von 999999 Sekunden"));
    EXPECT_THAT(last_line, HasSubstr("nicht automatisch erneut versucht"));
    EXPECT_THAT(last_line, ::testing::Not(HasSubstr("wird unter Beachtung von Retry-After erneut versucht")));
    EXPECT_EQ(asked_hashes(world.standin()).size(), 1u);
    EXPECT_FALSE(world.active_state().empty());
}

const std::string STORAGE_LINE =
    "Die gespeicherten Dateien sind unverändert; der Lauf ist gespeichert, derselbe Befehl setzt ihn fort, "
    "sobald wieder geschrieben werden kann.";

// Every file below a folder (the filler of a full disk aside).
std::vector<fs::path> files_below(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file() && entry.path().filename() != "fill") {
            files.push_back(entry.path());
        }
    }
    return files;
}

// The data folder's disk fills up, or its folders may no longer be written, in the middle of the queries:
// one German line naming the cause and the file, the note that the run is saved, status 7, nothing in
// crash.log and no library text. Every saved file stays whole, and once writing is possible again the same
// command resumes the run and finishes it without uploading anything twice.
TEST(RunStopsTest, AWriteThatFailsForLackOfSpaceOrRightsEndsWithSevenAndTheRunResumes) {
    struct Case {
        const char* name;
        bool full;
        std::string cause;
    };
    const std::vector<Case> cases = {
        {"Datenträger voll", true, "Kein Speicherplatz mehr auf dem Datenträger: "},
        {"Ordner schreibgeschützt", false, "Keine Berechtigung, die Datei zu schreiben: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.full && !file_modes_bind()) {
            GTEST_SKIP() << FILE_MODES_DO_NOT_BIND;
        }
        TempDir dir;
        SmallDisk disk(2048);
        if (!disk.mounted()) {
            GTEST_SKIP() << SMALL_DISK_UNAVAILABLE;
        }
        FolderWorld world(dir.path(), "0.3");
        world.move_data_dir(disk / "daten");
        const fs::path data = world.data_dir();
        const fs::path root = dir / "Projekt";
        make_sample_tree(root, 3);

        RunningProgram program({"--folder", root.string(), "--allow-upload"}, world.env());
        int queries_seen = 0;
        while (const auto line = program.next_line()) {
            if (line->find("Hash-Abfrage") != std::string::npos && ++queries_seen == 2) {
                break;
            }
        }
        ASSERT_EQ(queries_seen, 2);
        const auto read_only = fs::perms::owner_read | fs::perms::owner_exec;
        if (c.full) {
            disk.fill();
        } else {
            fs::permissions(data, read_only);
            fs::permissions(data / "folder-runs", read_only);
        }
        EXPECT_EQ(program.wait(), 7);
        ASSERT_GE(program.lines().size(), 2u);
        std::cerr << c.name << ": " << program.lines()[program.lines().size() - 2] << "\n";
        std::string err;
        for (const std::string& line : program.lines()) {
            err += line + "\n";
        }
        EXPECT_THAT(err, HasSubstr("\n" + c.cause + data.string() + "/"));
        EXPECT_EQ(program.lines().back(), STORAGE_LINE);
        for (const char* foreign :
             {"filesystem error", "No space", "Permission denied", "Unerwarteter Fehler"}) {
            EXPECT_THAT(err, ::testing::Not(HasSubstr(foreign)));
        }
        EXPECT_EQ(read_file(data / "logs" / "crash.log"), "");
        // Whole JSON files, no temporary file left, and the run on disk unfinished.
        for (const fs::path& file : files_below(data)) {
            EXPECT_NE(file.extension(), ".tmp") << file;
            if (file.extension() == ".json") {
                EXPECT_TRUE(Json::accept(read_file(file))) << file;
            }
        }
        ASSERT_FALSE(world.active_state().empty());
        EXPECT_EQ(Json::parse(read_file(world.active_state())).value("completed_at", "x"), "");

        if (c.full) {
            disk.free();
        } else {
            fs::permissions(data, fs::perms::owner_all);
            fs::permissions(data / "folder-runs", fs::perms::owner_all);
        }
        const ProcessResult resumed = world.run({"--folder", root.string(), "--allow-upload", "--json"});
        ASSERT_EQ(resumed.status, 0) << resumed.err;
        EXPECT_THAT(resumed.err, HasSubstr("Unterbrochener Lauf vom "));
        const Json payload = Json::parse(resumed.out);
        EXPECT_EQ(payload["files_found"], 8);
        EXPECT_EQ(payload["unique_files"], 6);
        EXPECT_EQ(payload["errors"], 0);
        for (const auto& [sha, uploads] : world.uploads()) {
            EXPECT_EQ(uploads, 1) << sha;
        }
        EXPECT_EQ(world.uploads().size(), 4u);
    }
}

}  // namespace
}  // namespace mcd::testing
