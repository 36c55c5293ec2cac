#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <set>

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

// A stop is chosen by the line of standard error after which the program is killed, or by a request that
// the stand-in keeps open: the program is killed once that request has arrived, while it waits for the
// answer.
struct KillPoint {
    std::string after_line;  // the n-th line containing this text
    int occurrence = 1;
    std::string hanging_request;  // used when after_line is empty: a fault rule with "hang"
};

// A fault rule that keeps the (skip+1)-th request of this method and path open.
std::string hang_rule(const std::string& method, const std::string& path, int skip = 0) {
    return Json::array({Json{{"method", method},
                             {"path", path},
                             {"skip", skip},
                             {"times", 1},
                             {"hang", true},
                             {"hang_ms", 5000}}})
        .dump();
}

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
std::string run_until_killed(FolderWorld& world, const fs::path& root, const KillPoint& point) {
    const std::size_t requests_before = world.standin().requests().size();
    if (!point.hanging_request.empty()) {
        const fs::path written = world.faults_path().string() + ".neu";
        write_file(written, point.hanging_request);
        fs::rename(written, world.faults_path());
    }
    RunningProgram program({"--folder", root.string(), "--allow-upload", "--json"}, world.env());
    if (point.after_line.empty()) {
        // Until the held request has arrived; the program's lines are read meanwhile so it never blocks.
        const auto arrived = [&] {
            const auto log = world.standin().requests();
            return std::any_of(log.begin() + static_cast<std::ptrdiff_t>(requests_before), log.end(),
                               [](const Json& request) { return request.contains("fault"); });
        };
        while (!arrived() && !program.ended()) {
            program.next_line(20);
        }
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
    fs::remove(world.faults_path());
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
    // The held requests come where the run surely has such a request ahead: the first query after the
    // hashing, the next upload, the first poll of the analysis phase.
    const std::vector<KillPoint> points{
        {"EXE-Datei gefunden", 2, {}},
        {"(SHA-256-Scan)", 4, {}},
        {{}, 0, hang_rule("GET", "^/api/v3/files/[0-9a-f]{64}$")},
        {"Hash-Abfrage", 2, {}},
        {"Unbekannte eigene Datei wird hochgeladen", 1, {}},
        {{}, 0, hang_rule("POST", "^/api/v3/files$")},
        {"VirusTotal-Anfrage", 2, {}},  // the count is written just before the request goes out
        {"Unbekannte eigene Datei wird hochgeladen", 1, {}},
        {"VirusTotal-Analyse:", 1, {}},
        {{}, 0, hang_rule("GET", "^/api/v3/analyses/")},
        {"Analyseergebnis", 2, {}},
    };
    std::map<std::string, int> in_flight;  // uploads that may have been sent when the program was killed
    int interruptions = 0;
    int unfinished = 0;  // kills that really cut a run short
    int held = 0;        // kills while a request was held, which always fall inside a run
    int held_unfinished = 0;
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
            const int cut_short = parsed.value("completed_at", "").empty() ? 1 : 0;
            unfinished += cut_short;
            held_unfinished += point.hanging_request.empty() ? 0 : cut_short;
        }
        held += point.hanging_request.empty() ? 0 : 1;
    }

    // Every point falls inside a run (a finished one would start the next run afresh instead of resuming).
    EXPECT_GE(unfinished, static_cast<int>(points.size()) - 2);
    EXPECT_EQ(held_unfinished, held);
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
