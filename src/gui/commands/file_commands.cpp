#include "gui/commands/file_commands.h"

#include "gui/commands/placeholder.h"
#include "gui/main_window.h"

namespace mcd::gui {

void FileCommands::choose_file() {
    tell_coming_soon(window_.dialogs(), "Datei wählen");
}

void FileCommands::check_report() {
    tell_coming_soon(window_.dialogs(), "Bericht prüfen");
}

void FileCommands::start_automatic(std::optional<bool> /*allow_upload*/, bool /*trusted_mode*/) {
    tell_coming_soon(window_.dialogs(), "Automatiklauf");
}

bool FileCommands::set_full_auto_upload(bool /*enabled*/) {
    tell_coming_soon(window_.dialogs(), "Vollautomatik");
    return window_.full_auto_upload_enabled();
}

void FileCommands::toggle_full_auto_from_menu(bool checked) {
    set_full_auto_upload(checked);
    window_.sync_upload_menu_checks();
}

void FileCommands::toggle_windows_upload_from_menu(bool /*checked*/) {
    tell_coming_soon(window_.dialogs(), "Windows-Uploads");
    window_.sync_upload_menu_checks();
}

void FileCommands::prepare_reports() {
    tell_coming_soon(window_.dialogs(), "Meldungen vorbereiten");
}

void FileCommands::open_report() {
    tell_coming_soon(window_.dialogs(), "Bericht öffnen");
}

void FileCommands::open_vendor_form(const std::optional<RowMap>& /*row*/) {
    tell_coming_soon(window_.dialogs(), "Herstellerformular");
}

void FileCommands::copy_vendor_text(const std::optional<RowMap>& /*row*/) {
    tell_coming_soon(window_.dialogs(), "Meldetext kopieren");
}

void FileCommands::create_vendor_email_draft(const std::optional<RowMap>& /*row*/) {
    tell_coming_soon(window_.dialogs(), "E-Mail-Entwurf");
}

void FileCommands::show_row_details(const RowMap& /*row*/) {
    tell_coming_soon(window_.dialogs(), "Details");
}

}  // namespace mcd::gui
