// The followed reports: a scripted report history played through a stand-in of its own on a virtual clock
// that ends now (support/tracking_history.h: one entry in every state), then the "Meldestand" view with a
// file's timeline and the dialog that records a sending.
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTableView>

#include <chrono>
#include <fstream>

#include "core/setup/config.h"
#include "gui/commands/tracking_commands.h"
#include "gui/dialogs/mark_sent_dialog.h"
#include "gui/views/tracking_view.h"
#include "gui/widgets/sortable_table.h"
#include "screenshot/shot_list.h"
#include "standin_process.h"
#include "support/tracking_history.h"

namespace mcd::gui::testing {

namespace fs = std::filesystem;

namespace {

void select_entry(TrackingView& view, const std::string& file, const std::string& engine) {
    SortableTable* table = view.table();
    for (int row = 0; row < static_cast<int>(table->row_count()); ++row) {
        const RowMap& shown = table->model()->row_at(row);
        if (shown.at("file") == file && shown.at("engine") == engine) {
            table->tree()->selectionModel()->select(
                table->model()->index(row, 0),
                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            return;
        }
    }
    throw ShotFailure("Keine Zeile für " + file + " / " + engine);
}

}  // namespace

void shoot_tracking(ShotSession& session) {
    MainWindow& window = session.window();
    const fs::path history = session.data() / "meldeverlauf";
    fs::create_directories(history);
    const fs::path faults = history / "faults.json";
    std::ofstream(faults) << "[]";
    {
        mcd::testing::StandinProcess standin(MCD_VT_STANDIN_BINARY, history / "standin",
                                             mcd::testing::StandinOptions().with_faults(faults));
        // Fifteen days that end now, so the window's own clock reads the days as the history left them.
        support::VirtualClock clock(std::chrono::system_clock::now() -
                                    std::chrono::hours(HISTORY_DAYS * 24 + 2));
        play_tracking_history(standin, faults, core::data_dir(), clock);
    }
    window.switch_view(TRACKING_VIEW);
    auto& view = *dynamic_cast<TrackingView*>(window.view(TRACKING_VIEW));
    if (view.table()->row_count() != 6) {
        throw ShotFailure("Meldestand ohne die sechs Einträge des Verlaufs");
    }
    select_entry(view, "tool.exe", "Microsoft");
    session.save("tracking");

    select_entry(view, "updater.exe", "BitDefender");
    view.mark_sent_button()->click();
    MarkSentDialog* dialog = window.tracking().open_dialog();
    if (dialog == nullptr) {
        throw ShotFailure("Kein Dialog nach „Als gesendet markieren…“");
    }
    session.save_dialog("tracking-mark-sent", dialog);
    dialog->reject();
    settle();
}

}  // namespace mcd::gui::testing
