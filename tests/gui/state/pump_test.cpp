#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/service/errors.h"
#include "core/support/damaged_file.h"
#include "core/support/logging.h"
#include "core/support/storage_error.h"
#include "gui/state/work_controller.h"
#include "state/fake_host.h"
#include "support/test_support.h"

namespace mcd::gui {
namespace {

using testing::FakeHost;
using testing::tick_until_idle;

core::FolderFileResult folder_record(const std::string& sha, const std::string& status,
                                     const std::string& path = "") {
    core::FolderFileResult record;
    record.local_file.sha256 = sha;
    record.local_file.path = path.empty() ? "/lauf/" + sha + ".exe" : path;
    record.status = status;
    return record;
}

core::WebsiteFileResult website_record(const std::string& url, const std::string& sha,
                                       const std::string& status) {
    core::WebsiteFileResult record;
    record.source_url = url;
    if (!sha.empty()) {
        record.local_file = core::LocalFileInfo{};
        record.local_file->sha256 = sha;
    }
    record.status = status;
    return record;
}

template <typename Record>
std::vector<std::string> keys_and_status(const std::vector<Record>& list) {
    std::vector<std::string> out;
    for (const auto& record : list) {
        out.push_back(record_key(record) + "=" + std::string(record.status.word()));
    }
    return out;
}

class PumpTest : public ::testing::Test {
  protected:
    AppState state;
    FakeHost host;
    support::VirtualClock clock;
    WorkController work{state, host, clock};
};

TEST_F(PumpTest, RecordsMergeByKeyKeepingTheOrderInWhichKeysFirstAppeared) {
    // A list restored with a duplicate: the later record wins at the earlier position.
    state.folder_records = {folder_record("a", "pending"), folder_record("b", "pending"),
                            folder_record("a", "clean"), folder_record("c", "pending")};
    work.post(FolderRecordEvent{folder_record("b", "warning")});
    work.post(FolderRecordEvent{folder_record("d", "unknown")});
    work.post(FolderRecordEvent{folder_record("c", "clean")});
    work.post(FolderRecordEvent{folder_record("d", "uploaded")});
    // Website records: by SHA-256, or by source address without one.
    work.post(WebsiteRecordEvent{website_record("https://x/1.exe", "", "error")});
    work.post(WebsiteRecordEvent{website_record("https://x/2.exe", "h2", "clean")});
    work.post(WebsiteRecordEvent{website_record("https://x/1.exe", "", "pending")});
    work.post(WebsiteRecordEvent{website_record("https://x/2b.exe", "h2", "warning")});
    work.tick();
    EXPECT_EQ(keys_and_status(state.folder_records),
              (std::vector<std::string>{"a=clean", "b=warning", "c=clean", "d=uploaded"}));
    EXPECT_EQ(keys_and_status(state.website_records),
              (std::vector<std::string>{"https://x/1.exe=pending", "h2=warning"}));
    EXPECT_EQ(state.website_records[1].source_url, "https://x/2b.exe");

    // The window replaces the list for a new run: the index follows, also with the same length.
    state.folder_records = {folder_record("x", "pending"), folder_record("y", "pending"),
                            folder_record("z", "pending"), folder_record("w", "pending")};
    work.post(FolderRecordEvent{folder_record("a", "clean")});
    work.post(FolderRecordEvent{folder_record("y", "clean")});
    work.tick();
    EXPECT_EQ(keys_and_status(state.folder_records),
              (std::vector<std::string>{"x=pending", "y=clean", "z=pending", "w=pending", "a=clean"}));
    state.folder_records.clear();
    work.post(FolderRecordEvent{folder_record("y", "warning")});
    work.tick();
    EXPECT_EQ(keys_and_status(state.folder_records), (std::vector<std::string>{"y=warning"}));
}

TEST_F(PumpTest, ABurstIsAppliedInOrderWithOneRedrawPerTick) {
    for (int i = 0; i < 2000; ++i) {
        work.post(ProgressEvent{"query", "Datei " + std::to_string(i), i / 20});
        work.post(FolderRecordEvent{
            folder_record("sha" + std::to_string(i % 1500), i < 1500 ? "pending" : "clean")});
    }
    const auto stats = work.tick();
    EXPECT_EQ(stats.events, 4000u);
    EXPECT_EQ(stats.refreshes, 1u);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"status:Datei 1999", "views"}));
    ASSERT_EQ(state.folder_records.size(), 1500u);
    EXPECT_EQ(record_key(state.folder_records.front()), "sha0");
    EXPECT_EQ(state.folder_records.front().status, "clean");
    EXPECT_EQ(state.folder_records[600].status, "pending");
    EXPECT_EQ(state.run_status, "Datei 1999");
    EXPECT_EQ(state.progress, 99);
    EXPECT_EQ(state.activity.size(), 2000u);  // one line per progress message

    // Only records: only the record view is asked to redraw, once; nothing queued: nothing redrawn.
    host.calls.clear();
    for (int i = 0; i < 50; ++i) {
        work.post(WebsiteRecordEvent{website_record("https://x/" + std::to_string(i), "", "clean")});
    }
    work.post(FolderRecordEvent{folder_record("neu", "clean")});
    EXPECT_EQ(work.tick().refreshes, 2u);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"folder", "website"}));
    host.calls.clear();
    EXPECT_EQ(work.tick().refreshes, 0u);
    EXPECT_TRUE(host.calls.empty());
}

// A clock on which every look at the monotonic time takes a millisecond: a tick then runs out of its time
// budget after about TICK_BUDGET events.
class SteppingClock final : public support::Clock {
  public:
    std::chrono::system_clock::time_point now() const override { return inner_.now(); }
    double monotonic() const override { return seconds_ += 0.001; }
    void sleep_for(double seconds) override { inner_.sleep_for(seconds); }

  private:
    support::VirtualClock inner_;
    mutable double seconds_ = 0;
};

// However fast a run posts, one tick applies events for its time budget only; the rest follows in the
// next ticks, in order, and an event queued meanwhile comes after them.
TEST(PumpBudget, ATickStopsAtItsTimeBudgetAndTheNextTickGoesOnInOrder) {
    AppState state;
    FakeHost host;
    SteppingClock clock;
    WorkController work{state, host, clock};
    for (int i = 0; i < 500; ++i) {
        work.post(FolderRecordEvent{folder_record("sha" + std::to_string(i), "clean")});
    }
    const auto first = work.tick();
    const auto budget_events = static_cast<std::size_t>(TICK_BUDGET.count());
    EXPECT_GE(first.events, budget_events / 2);
    EXPECT_LE(first.events, budget_events + 1);
    EXPECT_EQ(first.waiting, 500u - first.events);
    EXPECT_EQ(first.refreshes, 1u);  // what was applied is drawn at once
    ASSERT_EQ(state.folder_records.size(), first.events);

    work.post(FolderRecordEvent{folder_record("sha0", "warning")});  // after the 500 in any case
    std::size_t applied = first.events;
    int ticks = 1;
    while (applied < 501 && ticks < 100) {
        const auto stats = work.tick();
        EXPECT_LE(stats.events, budget_events + 1);
        applied += stats.events;
        ++ticks;
    }
    EXPECT_EQ(applied, 501u);
    EXPECT_GE(ticks, 500 / static_cast<int>(budget_events));
    ASSERT_EQ(state.folder_records.size(), 500u);
    for (std::size_t i = 0; i < 500; ++i) {
        EXPECT_EQ(record_key(state.folder_records[i]), "sha" + std::to_string(i));
    }
    EXPECT_EQ(state.folder_records[0].status, "warning");
    EXPECT_EQ(work.tick().events, 0u);
}

// A run's start empties the folder list and its end puts the runner's records in place: the list changes
// at once, the records that left are freed a slice per tick (not in the step that dropped them), and the
// views are told that the list was replaced.
TEST_F(PumpTest, RecordsThatLeaveTheListAreFreedASlicePerTick) {
    constexpr std::size_t slice = EventPump::FREE_SLICE;
    const auto filled = [](std::size_t count, const std::string& prefix) {
        std::vector<core::FolderFileResult> records;
        for (std::size_t index = 0; index < count; ++index) {
            records.push_back(folder_record(prefix + std::to_string(index), "clean"));
        }
        return records;
    };
    state.folder_records = filled(2 * slice + 5, "a");
    RecordChanges::Cursor cursor;
    state.folder_changes.since(cursor, state.folder_records);

    work.pump().clear_folder_records();
    EXPECT_TRUE(state.folder_records.empty());
    EXPECT_EQ(work.pump().records_to_free(), 2 * slice + 5);
    EXPECT_FALSE(state.folder_changes.since(cursor, state.folder_records));  // told: go through it all
    work.pump().replace_folder_records(filled(7, "b"));
    EXPECT_EQ(state.folder_records.size(), 7u);
    EXPECT_EQ(work.pump().records_to_free(), 2 * slice + 5);  // the empty list left nothing to free
    EXPECT_FALSE(state.folder_changes.since(cursor, state.folder_records));
    EXPECT_TRUE(state.folder_changes.since(cursor, state.folder_records));  // and from then on vouches
    work.pump().replace_folder_records(filled(3, "c"));
    const std::vector<std::size_t> left = {slice + 5 + 7, 5 + 7, 7, 0};
    for (const std::size_t expected : left) {
        work.tick();
        EXPECT_EQ(work.pump().records_to_free(), expected);
    }
    EXPECT_EQ(keys_and_status(state.folder_records),
              (std::vector<std::string>{"c0=clean", "c1=clean", "c2=clean"}));
}

TEST_F(PumpTest, SuccessAndErrorSetTheStateTextsAndRunAfterTheEventsBeforeThem) {
    std::vector<std::string> order;
    work.start_worker(
        "Bericht wird geprüft",
        [this](std::stop_token) {
            work.progress_callback()("hash", "Hash wird berechnet", 40);
            work.folder_record_callback()(folder_record("a", "clean"));
            return std::string("Ergebnis");
        },
        [&](std::string result) {
            order.push_back("success:" + result + ":" + std::to_string(state.folder_records.size()));
            state.run_status = "Fertig";
        });
    EXPECT_TRUE(work.busy());
    EXPECT_EQ(state.run_status, "Bericht wird geprüft");
    EXPECT_EQ(state.progress, 1);
    ASSERT_TRUE(tick_until_idle(work));
    EXPECT_EQ(order, (std::vector<std::string>{"success:Ergebnis:1"}));
    EXPECT_EQ(state.run_status, "Fertig");
    EXPECT_EQ(state.progress_eta, "0 s");
    EXPECT_EQ(state.progress_end_time, support::format_local(clock.now(), "%H:%M:%S"));
    EXPECT_FALSE(work.start_time());
    EXPECT_EQ(host.count("release"), 1);

    clock.advance(5);
    work.start_worker(
        "Automatiklauf",
        [this] {
            work.progress_callback()("query", "Bericht wird abgefragt", 50);
            throw VirusTotalError("VirusTotal ist nicht erreichbar: Zeitlimit");
        },
        [&] { order.push_back("should not run"); });
    host.calls.clear();
    ASSERT_TRUE(tick_until_idle(work));
    EXPECT_EQ(order.size(), 1u);
    EXPECT_EQ(state.run_status, "Fehler");
    EXPECT_EQ(state.progress, 0);
    EXPECT_EQ(state.progress_eta, "wird ermittelt");
    EXPECT_EQ(state.progress_end_time, "wird ermittelt");
    EXPECT_TRUE(state.activity.back().ends_with("  Fehler: VirusTotal ist nicht erreichbar: Zeitlimit"));
    // The state is drawn before the box opens.
    ASSERT_GE(host.calls.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(host.calls.end() - 3, host.calls.end()),
              (std::vector<std::string>{"status:Fehler: VirusTotal ist nicht erreichbar: Zeitlimit", "views",
                                        "error:Merlicon-Desk:VirusTotal ist nicht erreichbar: Zeitlimit"}));
    EXPECT_EQ(host.count("release"), 1);
}

// A user's stop is no failure: the job's stop notice follows its text, the progress stays where it stood,
// no error box opens; a job started without a notice says its text alone.
TEST_F(PumpTest, AStopIsReportedAsStoppedWithTheProgressKept) {
    struct Case {
        const char* notice;
        const char* stopped;
        std::string status;
    };
    const Case cases[] = {
        {SAVED_STOP_NOTICE, FOLDER_STOPPED_STATUS, FOLDER_STOPPED_STATUS},
        {SAVED_STOP_NOTICE, nullptr, std::string("Ordnerlauf wurde abgebrochen. ") + SAVED_STOP_NOTICE},
        {nullptr, nullptr, "Ordnerlauf wurde abgebrochen."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        host.calls.clear();
        if (c.notice != nullptr) {
            work.set_stop_notice(c.notice);
        }
        if (c.stopped != nullptr) {
            work.set_stopped_status(c.stopped);
        }
        work.start_worker(
            "Ordnerlauf läuft",
            [this] {
                work.progress_callback()("query", "Bericht 3 von 8", 40);
                throw VirusTotalCancelled("Ordnerlauf wurde abgebrochen.");
            },
            [] {});
        ASSERT_TRUE(tick_until_idle(work));
        EXPECT_EQ(state.run_status, c.status);
        EXPECT_EQ(state.progress, 40);
        EXPECT_TRUE(state.activity.back().ends_with("  " + c.status));
        EXPECT_EQ(host.count("release"), 1);
        for (const std::string& call : host.calls) {
            EXPECT_FALSE(call.starts_with("error:")) << call;
        }
    }
}

// A folder run whose save found the disk full: the box names the file and says the run is saved, and the
// failure is a warning, not an error of the program (nothing for crash.log).
TEST_F(PumpTest, AFullDiskIsToldWithTheSavedRunAndLoggedAsAWarning) {
    mcd::testing::TempDir dir;
    support::configure_logging(dir / "logs");
    const std::string full = "Kein Speicherplatz mehr auf dem Datenträger: /daten/folder-runs/active-1.json";
    work.set_stop_notice(SAVED_STOP_NOTICE);
    work.start_worker(
        "Ordnerlauf läuft",
        [&] {
            work.progress_callback()("query", "Bericht 3 von 8", 40);
            throw support::StorageError(full, "/daten/folder-runs/active-1.json",
                                        std::make_error_code(std::errc::no_space_on_device));
        },
        [] {});
    ASSERT_TRUE(tick_until_idle(work));
    support::shutdown_logging();
    EXPECT_EQ(state.run_status, "Fehler");
    EXPECT_EQ(host.calls.back(), "error:Merlicon-Desk:" + full + "\n\n" + SAVED_STOP_NOTICE);
    EXPECT_NE(mcd::testing::read_file(dir / "logs" / "app.log")
                  .find(" | WARNING | Merlicon-Desk | Schreiben nicht möglich: " + full + "\n"),
              std::string::npos);
    EXPECT_EQ(mcd::testing::read_file(dir / "logs" / "crash.log"), "");
}

TEST_F(PumpTest, ANestedTickFromAnErrorBoxDoesNothingAndClosingDropsTheRest) {
    std::vector<TickStats> nested;
    host.on_error = [&] { nested.push_back(work.tick()); };
    work.post(ErrorEvent{"Erster Fehler", nullptr, {}});
    work.post(FolderRecordEvent{folder_record("a", "clean")});
    work.post(ErrorEvent{"Zweiter Fehler", nullptr, {}});
    const auto stats = work.tick();
    ASSERT_EQ(nested.size(), 2u);
    EXPECT_TRUE(nested[0].skipped);
    EXPECT_EQ(nested[0].events, 0u);
    EXPECT_EQ(stats.events, 3u);  // the box returned and the tick went on in order
    EXPECT_EQ(state.folder_records.size(), 1u);

    // The window closes while a box is open: nothing after it is applied, now or later.
    host.on_error = [&] { work.close(nullptr); };
    work.post(ErrorEvent{"Dritter Fehler", nullptr, {}});
    work.post(FolderRecordEvent{folder_record("b", "clean")});
    work.tick();
    work.post(FolderRecordEvent{folder_record("c", "clean")});
    EXPECT_TRUE(work.tick().skipped);
    EXPECT_EQ(state.folder_records.size(), 1u);
}

TEST_F(PumpTest, CancelWhileIdleOnlyResetsTheStatusAndWhileBusyStopsTheJob) {
    state.run_status = "Fehler";
    work.cancel();
    EXPECT_EQ(state.run_status, "Bereit");
    EXPECT_TRUE(state.activity.empty());

    std::atomic<bool> second_ran = false;
    work.start_worker(
        "Ordnerlauf",
        [](std::stop_token stop) {
            while (!stop.stop_requested()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            throw VirusTotalError("Ordnerlauf wurde abgebrochen.");
        },
        [] {});
    // A second start while busy does nothing.
    work.start_worker(
        "Zweiter Lauf", [&] { second_ran = true; }, [] {});
    EXPECT_EQ(state.run_status, "Ordnerlauf");
    work.cancel();
    EXPECT_EQ(state.run_status, "Abbruch angefordert");
    EXPECT_TRUE(state.activity.back().ends_with("  Abbruch angefordert; aktueller API-Aufruf wird beendet."));
    ASSERT_TRUE(tick_until_idle(work));
    EXPECT_EQ(state.run_status, "Fehler");
    EXPECT_EQ(host.calls.back(), "error:Merlicon-Desk:Ordnerlauf wurde abgebrochen.");
    EXPECT_FALSE(second_ran);
}

TEST_F(PumpTest, WithinAJobTheBarOnlyGrowsAndTheClientsMessagesNeverMoveIt) {
    std::atomic<bool> release = false;
    work.start_worker(
        "Ordnerlauf läuft",
        [&] {
            while (!release) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        },
        [] {});
    const auto api = work.api_progress_callback();
    std::vector<int> shown;
    // The client posts with the copy of the percent it last saw (1, the start), after two runner events
    // that the window has not applied yet; then a pause reports 0.
    work.post(ProgressEvent{"query", "[1/4] Hash-Abfrage: a.exe", 40});
    work.post(ProgressEvent{"query", "[2/4] Hash-Abfrage: b.exe", 50});
    api("API-Kontingent wird geschont; nächster Aufruf in 20 Sekunden.");
    work.tick();
    shown.push_back(state.progress);
    EXPECT_EQ(state.run_status, "API-Kontingent wird geschont; nächster Aufruf in 20 Sekunden.");
    const std::string eta_before = state.progress_eta;
    work.post(ProgressEvent{"quota", "VirusTotal-Kontingent erreicht; 60 Sekunden Pause.", 0});
    work.tick();
    shown.push_back(state.progress);
    EXPECT_NE(state.progress_eta, "wird ermittelt") << "a pause keeps the estimate";
    work.post(ProgressEvent{"query", "[3/4] Hash-Abfrage: c.exe", 58});
    work.tick();
    shown.push_back(state.progress);
    EXPECT_EQ(shown, (std::vector<int>{50, 50, 58}));
    EXPECT_FALSE(eta_before.empty());
    release = true;
    ASSERT_TRUE(tick_until_idle(work));
    EXPECT_EQ(state.progress_eta, "0 s");
}

// A store that found its file damaged kept it aside (on the worker or anywhere else): the next tick tells
// of it once, in the activity log and the status bar, and later ticks do not repeat it.
TEST_F(PumpTest, ADamagedFileKeptAsideIsToldOnce) {
    support::take_kept_damaged_files();  // whatever earlier tests left
    mcd::testing::TempDir dir;
    mcd::testing::write_file(dir / "vt-report-cache.json", "{kaputt");
    const std::filesystem::path kept = support::keep_damaged_file(dir / "vt-report-cache.json");
    ASSERT_FALSE(kept.empty());
    const std::string notice = "Beschädigte Datei ersetzt: " + (dir / "vt-report-cache.json").string() +
                               " – die alte liegt als " + kept.filename().string() + " daneben.";

    work.tick();
    work.tick();
    EXPECT_EQ(host.count("status:" + notice), 1);
    ASSERT_FALSE(state.activity.empty());
    EXPECT_NE(state.activity.back().find("  " + notice), std::string::npos) << state.activity.back();
    EXPECT_EQ(std::count_if(state.activity.begin(), state.activity.end(),
                            [&](const std::string& line) { return line.find(notice) != std::string::npos; }),
              1);
}

TEST_F(PumpTest, TheClientsMessagesRepeatTheCurrentPercent) {
    const auto api = work.api_progress_callback();
    work.set_progress(37);
    std::thread([&] { api("API-Kontingent wird geschont; nächster Aufruf in 20 Sekunden."); }).join();
    work.tick();
    EXPECT_EQ(state.progress, 37);
    EXPECT_EQ(state.run_status, "API-Kontingent wird geschont; nächster Aufruf in 20 Sekunden.");
}

}  // namespace
}  // namespace mcd::gui
