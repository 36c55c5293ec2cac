// Start of the window over a data folder whose newest folder run holds 20,000 records with 70-engine reports,
// beside 30 older runs of other folders: the time until the window is shown, the time until the restored rows
// are in the folder table, and the longest pause of the window's thread meanwhile (a 10 ms timer notes its
// gaps). Then the run history dialog: the time until it is shown and until its rows are in. The reference is
// what reading every saved run whole costs (list_runs, which the start no longer does).
//   QT_QPA_PLATFORM=offscreen bench_gui_restore_start [RECORDS]

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "core/folder_workflow/run_store.h"
#include "gui/commands/folder_run_commands.h"
#include "gui/dialogs/dialogs.h"
#include "gui/dialogs/scan_dialogs.h"
#include "gui/main_window.h"
#include "gui/views/folder_view.h"
#include "gui/widgets/sortable_table.h"
#include "support/sample_records.h"

namespace {

using namespace mcd;
using namespace mcd::gui;
namespace fs = std::filesystem;

class QuietDialogs : public Dialogs {
  public:
    Answer ask(const Question&, QWidget*) override { return Answer::No; }
    void tell(MessageKind, const std::string& title, const std::string& text, QWidget*) override {
        std::printf("Meldung: %s: %s\n", title.c_str(), text.c_str());
    }
    std::optional<fs::path> choose_file(const PathChoice&, QWidget*) override { return std::nullopt; }
    std::optional<fs::path> choose_folder(const PathChoice&, QWidget*) override { return std::nullopt; }
    bool open_url(const std::string&) override { return false; }
    bool open_path(const fs::path&) override { return false; }
    void set_clipboard_text(const std::string&) override {}
};

void save_run(core::FolderRunStore& store, const fs::path& root, const std::string& started,
              const std::vector<core::FolderFileResult>& records) {
    core::FolderRunBegin begun = store.begin(root, false, false);
    core::Json& state = begun.state;
    state["started_at"] = started;
    state["completed_at"] = started;
    state["phase"] = "completed";
    state["files_found"] = records.size();
    state["summary"] = {
        {"warnings", 1}, {"clean", records.size()}, {"unknown", 0}, {"errors", 0}, {"uploads", 0}};
    for (const auto& record : records) {
        state["records"][record.sha256()] = record.as_dict();
    }
    store.save(begun.path, state);
}

// Runs the event loop until `done`, noting the longest gap between two 10 ms timer ticks.
double run_until(const std::function<bool()>& done, double& longest_gap_ms) {
    QElapsedTimer total;
    total.start();
    QElapsedTimer gap;
    gap.start();
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        longest_gap_ms = std::max(longest_gap_ms, static_cast<double>(gap.nsecsElapsed()) / 1e6);
        gap.restart();
    });
    timer.start();
    while (!done() && total.elapsed() < 120000) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    const double elapsed = static_cast<double>(total.nsecsElapsed()) / 1e6;
    // One more tick, so a pause that ended with the last step is counted too.
    QElapsedTimer tail;
    tail.start();
    while (tail.elapsed() < 50) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return elapsed;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("MCD_QA_WINDOWED", "1", 1);
    const int count = argc > 1 ? std::atoi(argv[1]) : 20000;
    const fs::path data = fs::temp_directory_path() / "mcd-bench-restore";
    fs::remove_all(data);
    fs::create_directories(data);
    setenv("MCD_DATA_DIR", data.c_str(), 1);
    unsetenv("VT_API_KEY");
    QApplication app(argc, argv);

    testing::SampleOptions options;
    options.count = 200;
    const auto small = testing::sample_folder_records(testing::built_in_report(), options);
    options.count = count;
    const auto large = testing::sample_folder_records(testing::built_in_report(), options);
    {
        core::FolderRunStore store(fs::path{}, 40);
        for (int index = 0; index < 30; ++index) {
            char started[32];
            std::snprintf(started, sizeof started, "2026-01-%02dT10:00:00", index + 1);
            save_run(store, data / ("older-" + std::to_string(index)), started, small);
        }
        save_run(store, data / "newest", "2026-12-15T10:00:00", large);
    }
    std::printf("saved: 1 run with %d records and 30 older runs with 200 records each\n", count);

    QElapsedTimer timer;
    timer.start();
    const auto all = core::FolderRunStore().list_runs();
    const double reference_ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;

    QuietDialogs dialogs;
    timer.restart();
    MainWindowOptions window_options;
    window_options.dialogs = &dialogs;
    MainWindow window(std::move(window_options));
    window.show();
    QApplication::processEvents();
    const double visible_ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    double gap_ms = 0;
    auto* view = dynamic_cast<FolderView*>(window.view("folder"));
    run_until(
        [&] {
            return !window.work().busy() && view->table()->row_count() == static_cast<std::size_t>(count);
        },
        gap_ms);
    const double rows_ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    std::printf(
        "window shown after %.0f ms; %zu rows in the table after %.0f ms; longest pause of the window's "
        "thread while loading %.0f ms\n",
        visible_ms, view->table()->row_count(), rows_ms, gap_ms);

    timer.restart();
    window.folder_runs().open_folder_run_data();
    auto* history = window.findChild<TableDialog*>(QStringLiteral("runHistory"));
    const double history_shown_ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    double history_gap_ms = 0;
    run_until([&] { return history->table()->row_count() == 31; }, history_gap_ms);
    std::printf("history dialog shown after %.0f ms, its 31 rows after %.0f ms (longest pause %.0f ms)\n",
                history_shown_ms, static_cast<double>(timer.nsecsElapsed()) / 1e6, history_gap_ms);
    std::printf(
        "reference: reading all %zu saved runs whole (list_runs) %.0f ms; start until visible is %.1f x "
        "faster\n",
        all.size(), reference_ms, reference_ms / std::max(visible_ms, 0.001));
    window.close_window();
    fs::remove_all(data);
    return 0;
}
