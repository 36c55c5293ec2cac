// The window's event pump under the load of a warm rerun of 20,000 files: 80,000 events (three progress
// messages and one folder record with a 70-engine report per file) pushed by a producer thread, once at a
// realistic pace and once as fast as it can, while the window's thread ticks every 100 ms. Each redraw
// brings the folder table's rows and the matrix up to date as the shown folder view does (through their
// caches and the pump's change journal). Printed: the longest tick,
// redraws per second, and the time from the last event to all applied. The reference is the pump applied
// event by event, with a redraw per event and the record list rebuilt per record; it is measured on the first
// events only and its total is extrapolated.
//   bench_gui_pump [SERVICE_REPORT.json]   (default: the built-in report; both are cut to 70 engines)

#include <QApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "core/support/clock.h"
#include "gui/rows/result_rows.h"
#include "gui/state/activity.h"
#include "gui/state/progress_timing.h"
#include "gui/state/work_controller.h"
#include "gui/views/folder_view.h"
#include "gui/widgets/sortable_table.h"
#include "support/fake_actions.h"
#include "support/sample_records.h"

namespace {

using namespace mcd;
using namespace mcd::gui;
using Steady = std::chrono::steady_clock;

constexpr int FILES = 20000;
constexpr int EVENTS_PER_FILE = 4;
constexpr std::size_t TOTAL_EVENTS = static_cast<std::size_t>(FILES) * EVENTS_PER_FILE;

double ms_since(Steady::time_point start, Steady::time_point end = Steady::now()) {
    return std::chrono::duration<double, std::milli>(end - start).count();
}

// The window as far as the pump sees it, with the real folder view shown: every redraw the pump asks for
// is the view's refresh, as the window does it (rows and matrix built in slices, the rest on the view's
// own follow-up steps; the previous run's rows freed a slice per step).
class ViewHost : public PumpHost {
  public:
    ViewHost(const AppState& state, FolderView& view) : state_(state), view_(view) {}
    void refresh_views() override { redraw(); }
    void refresh_record_view(RecordView which) override {
        if (which == RecordView::folder) {
            redraw();
        }
    }
    void show_status(const std::string& text) override { status_ = text; }
    void show_error(const std::string&, const std::string& text) override {
        std::printf("Fehler: %s\n", text.c_str());
    }
    void release_run_controls() override {}
    // Milliseconds spent redrawing since the last call.
    double take_redraw_ms() {
        const double spent = redraw_ms_;
        redraw_ms_ = 0;
        return spent;
    }

  private:
    void redraw() {
        const auto start = Steady::now();
        view_.refresh(state_);
        redraw_ms_ += ms_since(start);
    }

    const AppState& state_;
    FolderView& view_;
    std::string status_;
    double redraw_ms_ = 0;
};

// The reference's window: every redraw builds every row of the folder table from scratch.
class FromScratchHost : public PumpHost {
  public:
    explicit FromScratchHost(const AppState& state) : state_(state) {}
    void refresh_views() override { rows_ = folder_result_rows(state_).size(); }
    void refresh_record_view(RecordView which) override {
        if (which == RecordView::folder) {
            refresh_views();
        }
    }
    void show_status(const std::string&) override {}
    void show_error(const std::string&, const std::string&) override {}
    void release_run_controls() override {}

  private:
    const AppState& state_;
    std::size_t rows_ = 0;
};

// The steps of the window's thread between two ticks: the view's follow-up slices, the table's deferred
// frees and the painting, each timed on its own, until `until`.
double run_steps_until(Steady::time_point until) {
    double longest = 0;
    while (Steady::now() < until) {
        const auto start = Steady::now();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const double spent = ms_since(start);
        longest = std::max(longest, spent);
        if (spent < 0.05) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    return longest;
}

// Posts the events of one file in the order a folder runner does.
void post_file(WorkController& work, const core::FolderFileResult& record, int index) {
    const int percent = index * 100 / FILES;
    const std::string name = record.local_file.path.filename().string();
    work.post(ProgressEvent{"hash", "Hash wird berechnet: " + name, percent});
    work.post(ProgressEvent{"query", "Gespeicherter Bericht wird verwendet: " + name, percent});
    work.post(FolderRecordEvent{record});
    work.post(ProgressEvent{"query", "Datei " + std::to_string(index + 1) + " von " + std::to_string(FILES),
                            percent});
}

struct Figures {
    double longest_tick_ms = 0;
    double longest_step_ms = 0;  // the longest step of the window's thread between ticks
    double run_end_step_ms = 0;  // the step that takes the runner's records at the run's end
    double longest_own_ms = 0;   // the longest tick without its redraws: the pump's own work
    double refreshes_per_second = 0;
    double last_event_to_applied_ms = 0;
    double producer_seconds = 0;
    double ticking_ms = 0;  // all ticks together
    std::size_t ticks = 0;
    std::size_t refreshes = 0;
};

// One run: a producer thread posts every event (`file_interval` apart per file, or at full speed when 0)
// while this thread ticks the pump 100 ms after the end of each tick, until everything is applied; between
// ticks the window's thread runs its other steps.
Figures run(const std::vector<core::FolderFileResult>& previous, std::chrono::microseconds file_interval) {
    AppState state;
    state.selected_folder = "/home/author/builds";
    state.folder_records = previous;  // the warm state: the last run's records, shown
    state.folder_changes.restart(state.folder_records);
    testing::FakeActions actions;
    FolderView view(nullptr, actions.folder_view_actions());
    view.resize(1400, 1000);
    view.show();
    ViewHost host(state, view);
    host.refresh_views();  // the view showed the last run before this one started, all its slices
    while (view.results_pending()) {
        QCoreApplication::processEvents();
    }
    host.take_redraw_ms();
    WorkController work(state, host);
    // As the window starts a folder run: the list empties, the view shows it, and it fills again as the
    // records come.
    Figures figures;
    const auto emptied = Steady::now();
    work.pump().clear_folder_records();
    host.refresh_views();
    figures.longest_step_ms = ms_since(emptied);  // a step of the window's thread of its own, not a tick
    host.take_redraw_ms();
    std::atomic<bool> produced = false;
    std::atomic<std::int64_t> last_push_ns = 0;
    const auto start = Steady::now();
    std::thread producer([&] {
        for (int i = 0; i < FILES; ++i) {
            if (file_interval.count() > 0) {
                std::this_thread::sleep_until(start + file_interval * i);
            }
            auto record = previous[static_cast<std::size_t>(i)];
            record.status = i % 9 == 0 ? "warning" : "clean";
            post_file(work, record, i);
        }
        last_push_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Steady::now() - start).count();
        produced = true;
    });
    std::size_t applied = 0;
    auto next = start + PUMP_INTERVAL;
    Steady::time_point done;
    while (applied < TOTAL_EVENTS) {
        figures.longest_step_ms = std::max(figures.longest_step_ms, run_steps_until(next));
        const auto tick_start = Steady::now();
        const TickStats stats = work.tick();
        const auto tick_end = Steady::now();
        applied += stats.events;
        figures.refreshes += stats.refreshes;
        ++figures.ticks;
        figures.longest_tick_ms = std::max(figures.longest_tick_ms, ms_since(tick_start, tick_end));
        figures.ticking_ms += ms_since(tick_start, tick_end);
        figures.longest_own_ms =
            std::max(figures.longest_own_ms, ms_since(tick_start, tick_end) - host.take_redraw_ms());
        next = tick_end + PUMP_INTERVAL;
        done = tick_end;
    }
    producer.join();
    // What the view still has to show or free comes on its own steps after the last tick.
    const auto finish_view = [&] {
        while (view.results_pending() || view.releasing_rows() || work.pump().records_to_free() > 0) {
            const auto step = Steady::now();
            QCoreApplication::processEvents();
            figures.longest_step_ms = std::max(figures.longest_step_ms, ms_since(step));
            if (work.pump().records_to_free() > 0) {
                const auto tick = Steady::now();
                work.tick();
                figures.longest_tick_ms = std::max(figures.longest_tick_ms, ms_since(tick));
            }
        }
    };
    finish_view();
    const double total_ms = ms_since(start, done);
    // The run's end as the window takes it: the runner's records replace the ones the pump merged (the
    // same files, so the rows stay), and the view is redrawn.
    auto result = state.folder_records;
    const auto end_step = Steady::now();
    work.pump().replace_folder_records(std::move(result));
    host.refresh_views();
    figures.run_end_step_ms = ms_since(end_step);
    figures.longest_step_ms = std::max(figures.longest_step_ms, figures.run_end_step_ms);
    finish_view();
    figures.refreshes_per_second = static_cast<double>(figures.refreshes) / (total_ms / 1000.0);
    figures.last_event_to_applied_ms = total_ms - static_cast<double>(last_push_ns.load()) / 1e6;
    figures.producer_seconds = static_cast<double>(last_push_ns.load()) / 1e9;
    if (state.folder_records.size() != previous.size() ||
        view.table()->total_row_count() != previous.size()) {
        std::printf("Abweichung: %zu Datensätze, %zu Zeilen\n", state.folder_records.size(),
                    view.table()->total_row_count());
    }
    return figures;
}

// The reference: every event applied on its own, a redraw after each, and each record merged by rebuilding
// the whole list through an ordered key map. Returns milliseconds per event over the first `limit` events.
double reference_ms_per_event(const std::vector<core::FolderFileResult>& previous, std::size_t limit) {
    AppState state;
    state.folder_records = previous;
    FromScratchHost host(state);
    const auto now = std::chrono::system_clock::now();
    std::size_t handled = 0;
    const auto start = Steady::now();
    for (int i = 0; handled < limit; ++i) {
        const auto& record = previous[static_cast<std::size_t>(i)];
        for (int k = 0; k < EVENTS_PER_FILE && handled < limit; ++k, ++handled) {
            if (k == 2) {
                std::vector<std::string> order;
                std::unordered_map<std::string, core::FolderFileResult> by_key;
                for (auto& old : state.folder_records) {
                    auto [at, added] = by_key.try_emplace(old.sha256());
                    if (added) {
                        order.push_back(old.sha256());
                    }
                    at->second = std::move(old);
                }
                auto copy = record;
                if (by_key.find(copy.sha256()) == by_key.end()) {
                    order.push_back(copy.sha256());
                }
                by_key[copy.sha256()] = std::move(copy);
                state.folder_records.clear();
                for (const auto& key : order) {
                    state.folder_records.push_back(std::move(by_key[key]));
                }
                host.refresh_record_view(RecordView::folder);
            } else {
                state.run_status = "Datei " + std::to_string(i + 1);
                state.progress = i * 100 / FILES;
                set_progress_timing(state, state.progress, now, now);
                add_activity(state, state.run_status, now);
                host.refresh_views();
            }
        }
    }
    return ms_since(start) / static_cast<double>(limit);
}

void print(const char* title, const Figures& f, double reference_per_event) {
    std::printf("%s (Erzeuger fertig nach %.1f s):\n", title, f.producer_seconds);
    std::printf("  längster Tick                  %8.1f ms   (Ziel ≤ 100 ms)\n", f.longest_tick_ms);
    std::printf("  davon ohne Neuzeichnung        %8.1f ms   (längster Tick ohne den Aufbau der Zeilen)\n",
                f.longest_own_ms);
    std::printf("  längster Schritt zwischen Ticks %7.1f ms   (Folgescheiben, Freigaben, Zeichnen)\n",
                f.longest_step_ms);
    std::printf("  davon Ende des Laufs           %8.1f ms   (Liste durch die des Laufs ersetzt)\n",
                f.run_end_step_ms);
    std::printf("  Neuzeichnungen je Sekunde      %8.2f      (Ziel ≤ 10; %zu in %zu Ticks)\n",
                f.refreshes_per_second, f.refreshes, f.ticks);
    std::printf("  letztes Ereignis → angewendet  %8.1f ms   (Ziel ≤ 1000 ms)\n", f.last_event_to_applied_ms);
    const double per_event = f.ticking_ms / static_cast<double>(TOTAL_EVENTS);
    std::printf("  Pumpe je Ereignis (Ticks gesamt %.0f ms) %6.3f ms   (%.0f × schneller als die Referenz)\n",
                f.ticking_ms, per_event, reference_per_event / per_event);
    std::printf("  Referenz bräuchte allein zum Anwenden %.0f s (%.0f × so lang wie dieser Lauf)\n",
                reference_per_event * static_cast<double>(TOTAL_EVENTS) / 1000.0,
                reference_per_event * static_cast<double>(TOTAL_EVENTS) /
                    (f.producer_seconds * 1000.0 + f.last_event_to_applied_ms));
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    core::FileReport report =
        argc > 1 ? gui::testing::load_service_report(argv[1]) : gui::testing::built_in_report();
    if (report.engines.size() > 70) {
        report.engines.resize(70);
    }
    const auto previous =
        gui::testing::sample_folder_records(report, {.count = FILES, .flagged_every = 9, .kinds = 40});
    std::printf("%d Dateien, %zu Ereignisse, Berichte mit %zu Engines\n", FILES, TOTAL_EVENTS,
                report.engine_count());

    // One redraw alone, for scale.
    {
        AppState state;
        state.folder_records = previous;
        FromScratchHost host(state);
        const auto start = Steady::now();
        host.refresh_views();
        std::printf("Eine Neuzeichnung von Grund auf (alle Zeilen der Ordnertabelle): %.1f ms\n",
                    ms_since(start));
    }
    const double reference = reference_ms_per_event(previous, 200);
    std::printf(
        "Referenz (jedes Ereignis einzeln, Neuzeichnung je Ereignis, Liste je Datensatz neu): %.2f ms je "
        "Ereignis\n\n",
        reference);

    // An idle window ticks ten times a second with nothing queued.
    {
        AppState state;
        state.folder_records = previous;
        FromScratchHost host(state);  // an idle tick draws nothing
        WorkController work(state, host);
        constexpr int IDLE_TICKS = 100000;
        const auto start = Steady::now();
        for (int i = 0; i < IDLE_TICKS; ++i) {
            work.tick();
        }
        const double per_tick_us = ms_since(start) * 1000.0 / IDLE_TICKS;
        // Ten ticks a second: microseconds per tick × 10 per 1,000,000 µs, in percent.
        std::printf("Leerer Tick: %.3f µs, bei 10 Ticks je Sekunde %.5f %% eines Kerns (Ziel < 0,5 %%)\n\n",
                    per_tick_us, per_tick_us * 10.0 / 1e6 * 100.0);
    }

    // Realistic: a warm rerun with cached answers, about 2,000 files a second.
    print("Realistisches Tempo (0,5 ms je Datei)", run(previous, std::chrono::microseconds(500)), reference);
    print("Volles Tempo", run(previous, std::chrono::microseconds(0)), reference);
    return 0;
}
