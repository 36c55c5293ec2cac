// Choosing and remembering the folder, dropped folders and the Windows scope folders.

#include <QAction>

#include <fmt/format.h>

#include "core/setup/config.h"
#include "core/support/text.h"
#include "gui/commands/scan_commands.h"
#include "gui/dialogs/dialogs.h"
#include "gui/main_window.h"
#include "gui/views/folder_view.h"

namespace mcd::gui {

namespace fs = std::filesystem;

namespace {

bool is_folder(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

fs::path comparable(const fs::path& path) {
    std::error_code error;
    fs::path absolute = fs::absolute(path, error);
    return (error ? path : absolute).lexically_normal();
}

}  // namespace

fs::path ScanCommands::windows_runs_dir() {
    return core::data_dir() / "windows-runs";
}

std::optional<std::string> ScanCommands::windows_scope_of(const fs::path& folder) {
    const fs::path base = comparable(windows_runs_dir());
    fs::path candidate = comparable(folder);
    if (!candidate.has_filename()) {
        candidate = candidate.parent_path();
    }
    if (candidate == base) {
        return std::string();
    }
    for (fs::path parent = candidate; parent.has_relative_path(); parent = parent.parent_path()) {
        if (parent.parent_path() == base) {
            return support::path_to_utf8(parent.filename());
        }
        if (parent == parent.parent_path()) {
            break;
        }
    }
    return std::nullopt;
}

void ScanCommands::load_last_folder() {
    core::AppSettings& settings = window_.settings();
    if (!settings.last_folder.empty()) {
        const fs::path folder = support::utf8_to_path(settings.last_folder);
        if (is_folder(folder)) {
            window_.state().selected_folder = folder;
        } else {
            settings.last_folder.clear();
            try {
                window_.settings_store().save(settings);
            } catch (const std::exception&) {
                // Forgetting it again at the next start is just as good.
            }
        }
    }
    check_recent_folders();
}

void ScanCommands::choose_folder() {
    if (window_.work().busy()) {
        return;  // the entries are disabled during a run; a queued click changes nothing either
    }
    PathChoice choice{"Ordner mit eigenen EXE-Dateien auswählen", {}, {}};
    if (window_.state().selected_folder) {
        choice.start = *window_.state().selected_folder;
    }
    if (const auto folder = window_.dialogs().choose_folder(choice, &window_)) {
        set_selected_folder(*folder);
    }
}

void ScanCommands::select_recent_folder(const std::string& value) {
    if (window_.work().busy()) {
        return;
    }
    const fs::path folder = support::utf8_to_path(value);
    if (!is_folder(folder)) {
        window_.dialogs().warning("Ordner nicht verfügbar",
                                  "Der gemerkte Ordner ist nicht mehr verfügbar:\n" + value, &window_);
        return;
    }
    set_selected_folder(folder);
}

void ScanCommands::take_folder(const fs::path& folder) {
    set_selected_folder(folder);
    window_.switch_view("folder");
}

void ScanCommands::set_selected_folder(const fs::path& folder) {
    AppState& state = window_.state();
    state.selected_folder = folder;
    state.folder_records.clear();
    window_.work().pump().records_replaced();
    state.folder_summary = "Ordner gewählt; Lauf noch nicht gestartet";
    state.folder_state_path.reset();
    core::AppSettings& settings = window_.settings();
    settings.remember_folder(support::path_to_utf8(folder), 100);
    try {
        window_.settings_store().save(settings);
    } catch (const std::exception& error) {
        window_.add_activity(fmt::format("Ordner konnte nicht gemerkt werden: {}", error.what()));
    }
    window_.add_activity("Ordner gewählt: " + support::path_to_utf8(folder));
    if (FolderView* view = folder_view(); view != nullptr && !windows_scope_of(folder)) {
        // A folder of one's own: the view's start button starts folder runs again.
        view->set_run_kind(FolderView::FOLDER_RUN_KIND);
    }
    window_.refresh_views();
}

std::optional<fs::path> ScanCommands::require_folder() {
    if (!window_.state().selected_folder) {
        choose_folder();
    }
    return window_.state().selected_folder;
}

std::vector<std::string> ScanCommands::recent_folders() {
    if (window_.settings().recent_folders != recent_checked_from_) {
        check_recent_folders();
    }
    return recent_checked_;
}

void ScanCommands::check_recent_folders() {
    recent_checked_from_ = window_.settings().recent_folders;
    if (recent_check_running_) {
        return;  // the running check's answer starts another one when the list changed meanwhile
    }
    recent_check_running_ = true;
    reads_.run(
        [folders = recent_checked_from_](std::stop_token stop) {
            std::vector<std::string> existing;
            for (const std::string& folder : folders) {
                if (stop.stop_requested()) {
                    break;
                }
                if (is_folder(support::utf8_to_path(folder))) {
                    existing.push_back(folder);
                }
            }
            return std::make_pair(folders, existing);
        },
        [this](std::pair<std::vector<std::string>, std::vector<std::string>> checked) {
            recent_check_running_ = false;
            recent_checked_ = std::move(checked.second);
            if (checked.first != recent_checked_from_) {
                check_recent_folders();
            }
            window_.refresh_record_view(RecordView::folder);
        });
}

void ScanCommands::set_folder_run_controls_menu(bool running) {
    if (auto* choose = window_.findChild<QAction*>(QStringLiteral("actionChooseFolder"))) {
        choose->setEnabled(!running);
    }
}

}  // namespace mcd::gui
