#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <iostream>
#include <set>
#include <thread>

#include "folder_test_env.h"

namespace mcd::testing {
namespace {

using Json = nlohmann::ordered_json;

// What must come out the same however often a run is interrupted.
struct Outcome {
    std::string status;
    std::vector<std::string> paths;
    int detections;
    bool uploaded;
    bool operator==(const Outcome&) const = default;
};

std::map<std::string, Outcome> outcomes(const Json& payload) {
    std::map<std::string, Outcome> out;
    for (const Json& r : payload["results"]) {
        out[r["sha256"]] = {r["status"], r["paths"].get<std::vector<std::string>>(),
                            r["detections"].get<int>(), r["uploaded"].get<bool>()};
    }
    return out;
}

// A stop is chosen by the line of standard error after which the program is killed, or by time.
struct KillPoint {
    std::string after_line;  // the n-th line containing this text
    int occurrence = 1;
    int after_ms = 0;  // used when after_line is empty
};

std::map<std::string, std::string> sha_by_file_name(const std::map<std::string, Outcome>& outcomes) {
    std::map<std::string, std::string> sha_of_name;
    for (const auto& [sha, outcome] : outcomes) {
        for (const auto& path : outcome.paths) {
            sha_of_name[fs::path(path).filename().string()] = sha;
        }
    }
    return sha_of_name;
}

// Starts a run, kills it at the point and returns the last progress line it printed. A point the run never
// reached (it finished first) just lets it finish.
std::string run_until_killed(const FolderWorld& world, const fs::path& root, const KillPoint& point) {
    RunningProgram program({"--folder", root.string(), "--allow-upload", "--json"}, world.env());
    if (point.after_line.empty()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(point.after_ms));
    } else {
        int seen = 0;
        while (auto line = program.next_line()) {
            if (line->find(point.after_line) != std::string::npos && ++seen == point.occurrence) {
                break;
            }
        }
    }
    program.kill_now();
    while (program.next_line(2000)) {
    }
    std::string last_progress;
    for (const auto& line : program.lines()) {
        if (line.size() > 6 && line[3] == '%') {
            last_progress = line;
        }
    }
    return last_progress;
}

class FolderResumeTest : public ::testing::Test {
  protected:
    TempDir dir;
};

TEST_F(FolderResumeTest, KilledAtAnyMomentTheRunResumesToTheSameResultWithoutRepeatedUploads) {
    const fs::path root = dir / "Projekt";
    make_sample_tree(root, 4);

    FolderWorld reference(dir / "reference");
    const ProcessResult whole = reference.run({"--folder", root.string(), "--allow-upload", "--json"});
    ASSERT_EQ(whole.status, 0) << whole.err;
    const auto expected = outcomes(Json::parse(whole.out));
    ASSERT_EQ(expected.size(), 7u);
    const std::map<std::string, std::string> sha_of_name = sha_by_file_name(expected);

    FolderWorld world(dir / "interrupted");
    const std::vector<KillPoint> points{
        {"EXE-Datei gefunden", 2},
        {"(SHA-256-Scan)", 4},
        {"Hash-Abfrage", 2},
        {"Unbekannte eigene Datei wird hochgeladen", 1},
        {"VirusTotal-Anfrage", 2},  // the count is written just before the request goes out
        {"Unbekannte eigene Datei wird hochgeladen", 1},
        {"VirusTotal-Analyse:", 1},
        {"Analyseergebnis", 2},
        {"", 0, 40},
        {"", 0, 150},
        {"", 0, 400},
    };
    std::map<std::string, int> in_flight;  // uploads that may have been sent when the program was killed
    int interruptions = 0;
    int unfinished = 0;  // kills that really cut a run short
    for (const KillPoint& point : points) {
        const std::string last_progress = run_until_killed(world, root, point);
        ++interruptions;
        const std::string upload_line = "Unbekannte eigene Datei wird hochgeladen: ";
        if (const auto at = last_progress.find(upload_line); at != std::string::npos) {
            ++in_flight[sha_of_name.at(last_progress.substr(at + upload_line.size()))];
        }

        // Whatever the moment, the state file on disk is complete JSON.
        const fs::path state = world.active_state();
        if (!state.empty()) {
            const Json parsed = Json::parse(read_file(state), nullptr, false);
            ASSERT_TRUE(parsed.is_object()) << "after kill point " << interruptions;
            unfinished += parsed.value("completed_at", "").empty() ? 1 : 0;
        }
    }

    // Every point falls inside a run (a finished one would start the next run afresh instead of resuming).
    EXPECT_GE(unfinished, static_cast<int>(points.size()) - 2);
    std::cerr << "kills inside a run: " << unfinished << ", uploads possibly in flight: " << in_flight.size()
              << "\n";

    const ProcessResult finish = world.run({"--folder", root.string(), "--allow-upload", "--json"});
    ASSERT_EQ(finish.status, 0) << finish.err;
    const Json payload = Json::parse(finish.out);
    auto finished = outcomes(payload);
    ASSERT_EQ(finished.size(), expected.size());
    for (const auto& [sha, outcome] : expected) {
        ASSERT_EQ(finished.count(sha), 1u) << sha;
        Outcome got = finished[sha];
        if (in_flight.count(sha)) {
            // The service may have learnt the file from the cut-off upload; then it is not uploaded again.
            got.uploaded = outcome.uploaded;
        }
        EXPECT_EQ(got, outcome) << sha;
    }

    const auto uploads = world.uploads();
    for (const auto& [sha, count] : uploads) {
        EXPECT_LE(count, 1 + in_flight[sha]) << sha;
    }
    EXPECT_EQ(uploads.size(), reference.uploads().size());
    EXPECT_TRUE(payload["state_path"].get<std::string>().find("active-") != std::string::npos);
}

}  // namespace
}  // namespace mcd::testing
