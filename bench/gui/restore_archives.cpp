// Start of the window over a data folder with a newest folder run and 5 archived runs of 20,000 records
// each (70-engine reports), all written in the earlier member order: the records first, "summary" and the
// rest after them, so that a run's header lies behind its records. Printed: the time until the window is
// shown (goal: 1.5 s) and, as the reference in the same run, the time that finding the six headers by
// reading each file to its end takes, one file after another.
//   QT_QPA_PLATFORM=offscreen bench_gui_restore_archives [RECORDS] [ARCHIVES]

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/folder_workflow/run_store.h"
#include "core/folder_workflow/state_file.h"
#include "core/support/header_visitor.h"
#include "core/support/json_file.h"
#include "core/support/large_json.h"
#include "gui/dialogs/dialogs.h"
#include "gui/main_window.h"
#include "support/sample_records.h"

namespace {

using namespace mcd;
using namespace mcd::gui;
namespace fs = std::filesystem;

class QuietDialogs : public Dialogs {
  public:
    Answer ask(const Question&, QWidget*) override { return Answer::No; }
    void tell(MessageKind, const std::string&, const std::string&, QWidget*) override {}
    std::optional<fs::path> choose_file(const PathChoice&, QWidget*) override { return std::nullopt; }
    std::optional<fs::path> choose_folder(const PathChoice&, QWidget*) override { return std::nullopt; }
    bool open_url(const std::string&) override { return false; }
    bool open_path(const fs::path&) override { return false; }
    void set_clipboard_text(const std::string&) override {}
};

// A completed run written with its records before every other member, record by record.
void write_records_first(const fs::path& path, const std::string& root, const std::string& run_id,
                         const std::string& started, const std::vector<core::FolderFileResult>& records) {
    core::Json header = core::Json::object();
    header["records"] = core::Json::object();
    header["schema_version"] = 1;
    header["run_id"] = run_id;
    header["root"] = root;
    header["started_at"] = started;
    header["updated_at"] = started;
    header["completed_at"] = started;
    header["phase"] = "completed";
    header["allow_upload"] = false;
    header["files_found"] = records.size();
    header["scan_errors"] = core::Json::array();
    header["summary"] = {{"files_found", records.size()},
                         {"unique_files", records.size()},
                         {"duplicates", 0},
                         {"uploads", 0},
                         {"warnings", 1},
                         {"clean", records.size() - 1},
                         {"unknown", 0},
                         {"errors", 0}};
    const std::string outline = support::dump_json(header);
    const std::size_t at = outline.find("{}");
    std::ofstream out(path, std::ios::binary);
    out << outline.substr(0, at) << "{\n";
    for (std::size_t i = 0; i < records.size(); ++i) {
        out << (i > 0 ? ",\n" : "") << core::render_record_member(records[i]);
    }
    out << "\n  }" << outline.substr(at + 2) << "\n";
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("MCD_QA_WINDOWED", "1", 1);
    const int count = argc > 1 ? std::atoi(argv[1]) : 20000;
    const int archives = argc > 2 ? std::atoi(argv[2]) : 5;
    const fs::path data = fs::temp_directory_path() / ("mcd-bench-archives-" + std::to_string(::getpid()));
    fs::remove_all(data);
    fs::create_directories(data / "folder-runs" / "history");
    setenv("MCD_DATA_DIR", data.c_str(), 1);
    unsetenv("VT_API_KEY");
    QApplication app(argc, argv);

    testing::SampleOptions options;
    options.count = count;
    const auto records = testing::sample_folder_records(testing::built_in_report(), options);
    const core::FolderRunStore store;
    const fs::path root = data / "Projekt";
    const std::string key = store.key_for(root);
    for (int i = 0; i < archives; ++i) {
        char run_id[32];
        char started[48];
        std::snprintf(run_id, sizeof run_id, "202612%02d-100000", i + 1);
        std::snprintf(started, sizeof started, "2026-12-%02dT10:00:00+01:00", i + 1);
        write_records_first(store.base_dir() / "history" / (key + "-" + run_id + ".json"), root.string(),
                            run_id, started, records);
    }
    write_records_first(store.state_path(root), root.string(), "20261220-100000", "2026-12-20T10:00:00+01:00",
                        records);
    const double file_mib = static_cast<double>(fs::file_size(store.state_path(root))) / 1048576.0;
    std::printf("saved: a newest run and %d archives of %d records each (%.0f MiB a file), records first\n",
                archives, count, file_mib);

    QElapsedTimer timer;
    timer.start();
    std::size_t headers = 0;
    // The reference: each header found by reading its file to the end, one file after another.
    const auto whole_file_header = [](const fs::path& file) {
        core::Json header = core::Json::object();
        bool broken = false;
        support::JsonObjectVisitor visitor = support::header_visitor(header, broken);
        visitor.item = [](std::string_view, std::string_view, std::string_view) { return true; };
        return support::visit_json_object_file(file, visitor) == support::JsonVisit::complete && !broken &&
               header.contains("summary");
    };
    headers += whole_file_header(store.state_path(root)) ? 1U : 0U;
    for (const auto& entry : fs::directory_iterator(store.base_dir() / "history")) {
        headers += whole_file_header(entry.path()) ? 1U : 0U;
    }
    const double reference_ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;

    QuietDialogs dialogs;
    timer.restart();
    MainWindowOptions window_options;
    window_options.dialogs = &dialogs;
    MainWindow window(std::move(window_options));
    window.show();
    QApplication::processEvents();
    const double visible_ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    std::printf(
        "window shown after %.0f ms (goal: 1500 ms); reference: the %zu headers found by reading the "
        "files to their ends %.0f ms (ratio %.2f)\n",
        visible_ms, headers, reference_ms, visible_ms / std::max(reference_ms, 0.001));
    window.close_window();
    fs::remove_all(data);
    return 0;
}
