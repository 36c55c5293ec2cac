#include "gui/commands/info_commands.h"

#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "core/setup/config.h"
#include "core/support/paths.h"
#include "core/support/text.h"
#include "core/website_workflow/cache_manager.h"
#include "gui/commands/command_context.h"
#include "gui/dialogs/about_dialog.h"
#include "gui/dialogs/dialogs.h"
#include "gui/dialogs/info_dialogs.h"
#include "gui/dialogs/settings_dialogs.h"
#include "gui/state/api_key.h"
#include "gui/state/work_controller.h"
#include "platform/environment.h"

namespace mcd::gui {

namespace fs = std::filesystem;

namespace {

std::string resolved_text(const fs::path& path) {
    std::error_code ec;
    const fs::path canonical = fs::canonical(path, ec);
    return support::path_to_utf8(ec ? support::make_absolute(path) : canonical);
}

}  // namespace

std::string InfoCommands::api_status_text() const {
    const AppState& state = context_.state;
    std::string text = state.api_status;
    if (!state.api_key_source.empty()) {
        text += "\nQuelle: " + state.api_key_source;
    }
    if (!api_key_usable(state)) {
        text += "\n\n" + client_missing_message(state);
    }
    return text + "\n\nDer Schlüssel wird nicht angezeigt oder in App-Protokolle geschrieben.";
}

void InfoCommands::show_api_status() {
    context_.dialogs.information("API-Schlüssel", api_status_text());
}

std::string InfoCommands::environment_text() const {
    const fs::path cache = core::website_cache_directory(context_.settings.website_cache_directory);
    const core::WebsiteCacheStats stats = core::website_cache_stats(cache);
    std::string text = core::is_packaged_build() ? "App-Laufmodus: EXE" : "App-Laufmodus: Entwicklung";
    text += "\nArbeitsverzeichnis: " + support::path_to_utf8(app_workdir_);
    text += "\nAusführungsdatei: " + support::path_to_utf8(platform::executable_path());
    text += "\nDatenverzeichnis: " + resolved_text(core::data_dir());
    text += "\nLog-Verzeichnis: " + resolved_text(core::logs_dir());
    text += "\nFallakten-Verzeichnis: " + resolved_text(core::cases_dir());
    text += "\nWebseiten-Cache: " + support::path_to_utf8(cache);
    text += fmt::format("\nWebseiten-Cachegröße: {} in {} EXE-Dateien",
                        format_bytes(static_cast<double>(stats.bytes)), stats.files);
    text += "\n\nHinweis: Diese Pfade sind für Logs, Daten und Verlauf dieser App-Instanz.";
    return text;
}

void InfoCommands::show_environment_status() {
    text_dialog("Umgebungsstatus", environment_text());
}

void InfoCommands::show_cache_settings() {
    CommandContext& context = context_;
    auto* dialog = new CacheSettingsDialog(
        context.parent(),
        CacheDialogContext{context.settings, context.settings_store, context.dialogs,
                           [&context] { return context.work.busy(); },
                           [&context](const std::string& line) { context.add_activity(line); }});
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

void InfoCommands::open_data_folder() {
    const fs::path folder = core::data_dir();
    if (!context_.dialogs.open_path(folder)) {
        context_.dialogs.error("Datenordner",
                               "Der Datenordner konnte nicht geöffnet werden:\n" + resolved_text(folder));
    }
}

void InfoCommands::show_help() {
    text_dialog("Hilfe", help_text());
}

void InfoCommands::show_privacy() {
    text_dialog("Datenschutz", privacy_text());
}

void InfoCommands::show_about() {
    auto* dialog = new AboutDialog(context_.parent(), context_.dialogs, logo_,
                                   fs::path(resolved_text(core::data_dir())));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

QDialog* InfoCommands::text_dialog(const std::string& title, const std::string& body, bool link) {
    return open_text_dialog(context_.parent(), context_.dialogs, title, body, link);
}

}  // namespace mcd::gui
