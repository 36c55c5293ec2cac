#include "gui/commands/scan_commands.h"

#include "gui/commands/placeholder.h"
#include "gui/main_window.h"

namespace mcd::gui {

void ScanCommands::load_last_folder() {}

std::string ScanCommands::restore_saved_reports() {
    return {};
}

void ScanCommands::choose_folder() {
    tell_coming_soon(window_.dialogs(), "Ordner wählen");
}

void ScanCommands::select_recent_folder(const std::string& /*value*/) {
    tell_coming_soon(window_.dialogs(), "Ordner wählen");
}

std::vector<std::string> ScanCommands::recent_folders() {
    return window_.settings().recent_folders;
}

void ScanCommands::start_folder_run(bool /*upload_unknown*/) {
    tell_coming_soon(window_.dialogs(), "Ordnerlauf");
}

void ScanCommands::start_website_scan(bool /*upload_unknown*/,
                                      const std::optional<std::string>& /*base_url*/) {
    tell_coming_soon(window_.dialogs(), "Webseiten-Scan");
}

void ScanCommands::start_windows_scan() {
    tell_coming_soon(window_.dialogs(), "Windows-Anwendungen prüfen");
}

void ScanCommands::show_folder_result(const RowMap& /*row*/) {
    tell_coming_soon(window_.dialogs(), "Ordnerlauf");
}

void ScanCommands::show_website_result(const RowMap& /*row*/) {
    tell_coming_soon(window_.dialogs(), "Webseiten-Scan");
}

void ScanCommands::open_upload_review(const std::string& /*source*/, const std::string& /*website_url*/) {
    tell_coming_soon(window_.dialogs(), "Uploads prüfen");
}

void ScanCommands::open_folder_run_data() {
    tell_coming_soon(window_.dialogs(), "Bekannte Berichte und Laufverlauf");
}

void ScanCommands::open_website_run_data() {
    tell_coming_soon(window_.dialogs(), "Webseitenläufe");
}

void ScanCommands::open_backup_candidates() {
    tell_coming_soon(window_.dialogs(), "Sicherungs- und Versions-EXE");
}

}  // namespace mcd::gui
