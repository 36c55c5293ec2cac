#pragma once

#include <QItemSelectionModel>
#include <QTableView>

#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "core/support/clock.h"
#include "gui/commands/tracking_commands.h"
#include "gui/views/tracking_view.h"
#include "gui/widgets/sortable_table.h"
#include "scans/scan_fixture.h"
#include "support/tracking_history.h"

namespace mcd::gui::testing {

// A window on the data folder of a scripted report history (support/tracking_history.h) and its virtual
// clock, against a stand-in whose answers the test scripts.
class TrackingWindowTest : public ScanWindowTest {
  protected:
    // Starts the stand-in with a fault file of the test's own and plays the history into the data folder.
    void play_history() {
        start_scripted_standin();
        play_tracking_history(*standin, faults, data_dir, clock);
    }

    // Starts the stand-in with a fault file of the test's own, through which the test scripts answers.
    void start_scripted_standin() {
        faults = dir.path() / "faults.json";
        std::ofstream(faults) << "[]";
        start_standin(mcd::testing::StandinOptions().with_faults(faults));
    }

    MainWindow& open_tracking_window() {
        MainWindow& window = open_scan_window({}, &clock);
        window.switch_view(TRACKING_VIEW);
        return window;
    }

    static TrackingView& tracking_view(MainWindow& window) {
        return *dynamic_cast<TrackingView*>(window.view(TRACKING_VIEW));
    }

    // The table's row of that file and engine; an empty row (and a failure) when there is none.
    static RowMap row_of(MainWindow& window, const std::string& file, const std::string& engine) {
        SortableTable* table = tracking_view(window).table();
        for (int row = 0; row < static_cast<int>(table->row_count()); ++row) {
            const RowMap& shown = table->model()->row_at(row);
            if (shown.at("file") == file && shown.at("engine") == engine) {
                return shown;
            }
        }
        ADD_FAILURE() << "no row for " << file << " / " << engine;
        return {};
    }

    static void select(MainWindow& window, const std::string& file, const std::string& engine) {
        SortableTable* table = tracking_view(window).table();
        for (int row = 0; row < static_cast<int>(table->row_count()); ++row) {
            const RowMap& shown = table->model()->row_at(row);
            if (shown.at("file") == file && shown.at("engine") == engine) {
                table->tree()->selectionModel()->select(
                    table->model()->index(row, 0),
                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
                return;
            }
        }
        ADD_FAILURE() << "no row for " << file << " / " << engine;
    }

    std::filesystem::path tracking_file() const { return data_dir / "report-tracking.json"; }

    // The stand-in's requests from position `from` on, as "METHOD path".
    std::vector<std::string> requests_since(std::size_t from) const {
        std::vector<std::string> lines;
        const auto all = standin->requests();
        for (std::size_t i = from; i < all.size(); ++i) {
            lines.push_back(all[i]["method"].get<std::string>() + " " + all[i]["path"].get<std::string>());
        }
        return lines;
    }

    std::filesystem::path faults;
    support::VirtualClock clock{std::chrono::sys_days{std::chrono::year{2027} / 1 / 4} +
                                std::chrono::hours(10)};
};

}  // namespace mcd::gui::testing
