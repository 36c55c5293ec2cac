#pragma once

#include <QApplication>
#include <QTest>

#include "gui/main_window.h"
#include "gui/state/work_controller.h"
#include "support/sample_records.h"

namespace mcd::gui::testing {

// Layouts, and the tables' width fitting, which waits for a table to have its width.
inline void settle_layout() {
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
    }
    QTest::qWait(250);
}

// What a window shows after a day's work: one checked file with its report, a folder run and a website
// scan of 50 files each with long names and paths, activity lines.
inline void fill_state(MainWindow& window) {
    AppState& state = window.state();
    const core::FileReport report = built_in_report();
    state.report = report;
    core::LocalFileInfo local;
    local.path = "/home/autor/projekte/Werkzeugkasten/build/release/Werkzeugkasten-Setup-x64-2.4.1.exe";
    local.sha256 = report.sha256;
    local.size = 48'234'112;
    local.signature_status = "Gültig signiert";
    state.local_file = local;
    state.selected_path = local.path;
    state.analysis_id = "ZjQ3YzBhYmFiNjQ1MzU5ZWY0ZjI4YTY1OTFmZGM3YjE6MTczMzk5MDQwMA==";

    state.selected_folder = "/home/autor/projekte/Werkzeugkasten/auslieferung/2026-12-Versionsstand";
    state.folder_records = sample_folder_records(report, {.count = 50, .flagged_every = 6, .kinds = 3});
    for (auto& record : state.folder_records) {
        record.local_file.path =
            *state.selected_folder / "unterordner/mit/tiefer/struktur" / record.local_file.path.filename();
        record.paths = {record.local_file.path};
    }
    state.folder_summary =
        "50 eindeutige EXE-Dateien geprüft: 9 mit Befund, 36 ohne Befund, 3 unbekannt, 2 Fehler. "
        "Laufstand gespeichert unter "
        "/home/autor/.local/share/TidewrightSoftware/MerliconDesk/folder-runs/active-0f3a.json";
    for (const auto& source : state.folder_records) {
        core::WebsiteFileResult record;
        record.local_file = source.local_file;
        record.source_url = "https://downloads.example.org/produkte/werkzeugkasten/releases/2026/" +
                            source.local_file.path.filename().string();
        record.status = source.status;
        record.report = source.report;
        record.uploaded = source.uploaded;
        record.error = source.error;
        state.website_records.push_back(std::move(record));
    }
    state.website_summary = "50 EXE-Links gefunden; 9 mit Befund, 36 ohne Befund, 3 unbekannt.";
    state.website_url = "https://downloads.example.org/produkte/werkzeugkasten/releases/";
    state.run_status = "Letzter gespeicherter Bericht geladen";
    state.progress = 100;
    for (int line = 0; line < 30; ++line) {
        window.work().add_activity(
            "Bericht für Werkzeugkasten-Setup-x64-2.4.1.exe geladen: 6 von 72 Engines "
            "melden einen Fund.");
    }
    window.work().pump().records_replaced();
}

}  // namespace mcd::gui::testing
