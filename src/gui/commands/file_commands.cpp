#include "gui/commands/file_commands.h"

#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <exception>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/service/errors.h"
#include "core/service/vt_client.h"
#include "core/setup/config.h"
#include "core/single_file/automatic_runner.h"
#include "core/single_file/hashing.h"
#include "core/support/logging.h"
#include "core/support/text.h"
#include "core/vendor/report_texts.h"
#include "gui/commands/command_context.h"
#include "gui/commands/user_file_error.h"
#include "gui/dialogs/dialogs.h"
#include "gui/main_window_crash.h"
#include "gui/state/api_key.h"
#include "gui/state/work_controller.h"

namespace mcd::gui {

namespace fs = std::filesystem;

namespace {

constexpr const char* FILE_FILTER = "Programme und Setups (*.exe *.msi *.zip *.7z);;Alle Dateien (*)";

constexpr const char* UPLOAD_QUESTION =
    "Falls VirusTotal die Datei noch nicht kennt, darf genau diese Datei im Automatiklauf hochgeladen "
    "werden.\n\nDer Upload macht die Datei VirusTotal und beteiligten Sicherheitsanbietern "
    "zugänglich.\n\nFortfahren?";

constexpr const char* FULL_AUTO_QUESTION =
    "Dieser Modus ist ausschließlich für eigene Dateien gedacht.\n\nIst eine ausgewählte Datei VirusTotal "
    "unbekannt, wird sie in künftigen Automatikläufen ohne erneute Einzelabfrage hochgeladen. Der Upload "
    "macht die Datei VirusTotal und beteiligten Sicherheitsanbietern zugänglich.\n\nDie Einstellung kann "
    "jederzeit wieder ausgeschaltet werden.\n\nVollautomatik jetzt aktivieren?";

constexpr const char* WINDOWS_UPLOAD_QUESTION =
    "Unbekannte EXE aus installierten Windows-Anwendungen werden bei einem Windows-Lauf ebenfalls zu "
    "VirusTotal hochgeladen. Das kann Drittanbieter-Dateien an VirusTotal und beteiligte "
    "Sicherheitsanbieter übertragen.\n\nDiese Option aktivieren?";

// What the report check hands from the worker to the window.
struct CheckResult {
    core::LocalFileInfo local_file;
    std::optional<core::FileReport> report;
};

std::string error_reason(const std::exception& error) {
    if (const auto* fs_error = dynamic_cast<const fs::filesystem_error*>(&error)) {
        return file_error_text(*fs_error);
    }
    return error.what();
}

}  // namespace

std::optional<fs::path> FileCommands::choose_file(const std::optional<std::string>& action_label) {
    PathChoice choice;
    choice.title = action_label ? *action_label + " – Datei auswählen" : "Eigene Datei auswählen";
    choice.filter = FILE_FILTER;
    choice.start = context_.dialog_start();
    const auto chosen = context_.dialogs.choose_file(choice, context_.parent());
    if (!chosen) {
        return std::nullopt;
    }
    context_.remember_dialog_folder(chosen->parent_path(), true);
    take_file(*chosen);
    return context_.state.selected_path;
}

void FileCommands::take_file(const fs::path& path) {
    AppState& state = context_.state;
    state.selected_path = path;
    state.local_file.reset();
    state.current_download_name.clear();
    state.report.reset();
    state.analysis_id.clear();
    state.uploaded = false;
    context_.add_activity("Datei gewählt: " + support::path_to_utf8(path.filename()));
    context_.navigation.refresh_views();
    check_report();
}

std::optional<fs::path> FileCommands::require_file(const std::string& action) {
    if (context_.state.selected_path) {
        return context_.state.selected_path;
    }
    return choose_file(action);
}

void FileCommands::check_report() {
    const auto path = require_file("Bericht prüfen");
    if (!path) {
        return;
    }
    core::VirusTotalClient* client = context_.idle_client();
    if (client == nullptr) {
        return;
    }
    auto progress = context_.work.progress_callback();
    context_.work.set_job_view(JOB_VIEW_FILE);
    context_.work.start_worker(
        "Bericht wird geprüft",
        [client, path = *path, progress](std::stop_token stop) {
            const core::PercentCallback on_percent = [&progress](int value) {
                progress("hash", fmt::format("SHA-256 wird lokal berechnet: {} %", value),
                         std::min(20, value / 5));
            };
            CheckResult result;
            result.local_file = core::inspect_local_file(path, stop, on_percent);
            try {
                result.report = client->get_file_report(result.local_file.sha256, stop);
            } catch (const VirusTotalNotFound&) {
                // unknown to the service: no report, and nothing is uploaded by a check
            }
            return result;
        },
        [this](CheckResult result) {
            AppState& state = context_.state;
            if (!state.local_file || state.local_file->sha256 != result.local_file.sha256) {
                state.uploaded = false;
            }
            remember_lookup(result.local_file.sha256, result.report.has_value());
            state.local_file = std::move(result.local_file);
            state.report = std::move(result.report);
            state.run_status = RUN_STATUS_READY;
            context_.work.set_progress(0);
            context_.add_activity(state.report ? "Bericht geladen: " + state.report_summary()
                                               : std::string(UNKNOWN_FILE_ACTIVITY));
            context_.navigation.refresh_views();
        });
}

void FileCommands::start_automatic(std::optional<bool> allow_upload, bool trusted_mode) {
    // Taken first, so that a start that stops early never leaves a yes for a later one.
    const bool confirmed = std::exchange(upload_confirmed_, false);
    const auto path = require_file("Neuanalyse");
    if (!path) {
        return;
    }
    core::VirusTotalClient* client = context_.idle_client();
    if (client == nullptr) {
        return;
    }
    bool allow = false;
    if (!allow_upload) {
        allow = context_.settings.automatic_upload_own_files;
        trusted_mode = allow;
    } else {
        allow = *allow_upload;
    }
    if (allow && trusted_mode) {
        if (!context_.settings.automatic_upload_own_files) {
            context_.dialogs.warning("Vollautomatik nicht aktiv",
                                     "Bitte aktivieren Sie den Vollautomatikmodus zuerst.",
                                     context_.parent());
            return;
        }
        context_.add_activity("Vollautomatik: Upload unbekannter eigener Dateien ist dauerhaft freigegeben.");
    } else if (allow && !confirmed) {
        if (!context_.dialogs.ask_consent(UPLOAD_QUESTION_TITLE, UPLOAD_QUESTION, context_.parent())) {
            return;
        }
    }
    context_.navigation.switch_view("automation");
    auto progress = context_.work.progress_callback();
    context_.work.set_job_view(JOB_VIEW_FILE);
    context_.work.start_worker(
        "Automatiklauf läuft",
        [client, path = *path, allow, progress, recent = take_recent_lookup()](std::stop_token stop) {
            core::AutomaticRunner runner(*client, nullptr, progress);
            return runner.run(path, allow, stop, 900, recent);
        },
        [this](core::AutomaticRunResult result) { apply_automatic(std::move(result)); });
}

void FileCommands::apply_automatic(core::AutomaticRunResult result) {
    AppState& state = context_.state;
    // The upload flag belongs to the file: a later reanalysis of the same file keeps it.
    const bool same_file = state.local_file && state.local_file->sha256 == result.local_file.sha256;
    state.uploaded = result.uploaded || (same_file && state.uploaded);
    state.local_file = result.local_file;
    state.report = result.report;
    state.analysis_id = result.analysis_id;
    const bool completed = result.status == "completed";
    state.run_status = completed ? "Abgeschlossen" : "Bestätigung nötig";
    context_.work.set_progress(100);
    context_.add_activity(result.message);
    if (completed && state.report) {
        std::vector<fs::path> written;
        const core::LocalFileInfo local = *state.local_file;
        const std::vector<core::EngineResult> detections = state.report->detections();
        const core::AppSettings& settings = context_.settings;
        const core::ReportAuthor author{settings.author_name, settings.author_company, settings.author_email};
        run_file_action(context_.dialogs, "Herstellertexte nicht gespeichert", context_.parent(), [&] {
            written = core::write_prepared_reports(local, detections, settings.product_name, author);
        });
        context_.add_activity(fmt::format("{} Herstellertexte lokal vorbereitet.", written.size()));
        if (!written.empty() && author.is_blank()) {
            // No question from inside a finished run: the texts carry the placeholder, and the user is told
            // where the sender belongs.
            context_.add_activity(
                "Die Herstellertexte sind mit „[Ihr Name]“ unterschrieben; Name und Firma unter „Extras → "
                "Absender und Produkt…“ eintragen.");
        }
        context_.navigation.switch_view("workbench");
    } else if (result.status == "needs_upload") {
        remember_lookup(result.local_file.sha256, false);
        context_.navigation.switch_view("automation");
        context_.navigation.refresh_views();
        if (context_.dialogs.ask_consent(UNKNOWN_FILE_TITLE,
                                         result.message + "\n\nJetzt einmalig hochladen und fortfahren?",
                                         context_.parent())) {
            // After the pump has finished the current event. The yes was the confirmation, and the answer
            // just read stands: the new run uploads without asking or looking the hash up again.
            upload_confirmed_ = true;
            QTimer::singleShot(50, context_.parent(),
                               guarded([this] { start_automatic(true, false); }, "dem Automatiklauf"));
        }
    }
    context_.navigation.refresh_views();
}

void FileCommands::remember_lookup(const std::string& sha256, bool known) {
    recent_lookup_ = core::RecentLookup{sha256, known};
    recent_lookup_at_ = std::chrono::steady_clock::now();
}

std::optional<core::RecentLookup> FileCommands::take_recent_lookup() {
    std::optional<core::RecentLookup> recent = std::exchange(recent_lookup_, std::nullopt);
    if (recent && std::chrono::steady_clock::now() - recent_lookup_at_ > std::chrono::minutes(1)) {
        recent.reset();
    }
    return recent;
}

bool FileCommands::save_settings(const std::string& prefix) {
    try {
        context_.settings_store.save(context_.settings);
        return true;
    } catch (const fs::filesystem_error& error) {
        const std::string reason = error_reason(error);
        support::log_warning("Einstellung nicht gespeichert: " + reason);
        context_.dialogs.error(SETTING_NOT_SAVED_TITLE, prefix + reason, context_.parent());
    } catch (const std::system_error& error) {
        const std::string reason = error_reason(error);
        support::log_warning("Einstellung nicht gespeichert: " + reason);
        context_.dialogs.error(SETTING_NOT_SAVED_TITLE, prefix + reason, context_.parent());
    }
    return false;
}

bool FileCommands::full_auto_upload_enabled() const {
    return context_.settings.automatic_upload_own_files;
}

bool FileCommands::set_full_auto_upload(bool enabled) {
    const bool previous = context_.settings.automatic_upload_own_files;
    if (enabled == previous) {
        return previous;
    }
    if (enabled && !context_.dialogs.ask_consent(FULL_AUTO_TITLE, FULL_AUTO_QUESTION, context_.parent())) {
        context_.navigation.sync_upload_menu_checks();
        return false;
    }
    context_.settings.automatic_upload_own_files = enabled;
    if (!save_settings("Die Einstellung konnte nicht gespeichert werden:\n")) {
        context_.settings.automatic_upload_own_files = previous;
        context_.navigation.sync_upload_menu_checks();
        context_.navigation.refresh_views();
        return previous;
    }
    context_.navigation.sync_upload_menu_checks();
    context_.add_activity(enabled ? "Vollautomatik für Uploads eigener Dateien aktiviert."
                                  : "Sicherer Upload-Modus aktiviert.");
    context_.navigation.refresh_views();
    return enabled;
}

void FileCommands::toggle_full_auto_from_menu(bool checked) {
    set_full_auto_upload(checked);
    context_.navigation.sync_upload_menu_checks();
}

void FileCommands::toggle_windows_upload_from_menu(bool checked) {
    const bool previous = context_.settings.automatic_upload_windows_files;
    if (checked == previous) {
        context_.navigation.sync_upload_menu_checks();
        return;
    }
    if (checked &&
        !context_.dialogs.ask_consent(WINDOWS_UPLOAD_TITLE, WINDOWS_UPLOAD_QUESTION, context_.parent())) {
        context_.navigation.sync_upload_menu_checks();
        return;
    }
    context_.settings.automatic_upload_windows_files = checked;
    if (!save_settings({})) {
        context_.settings.automatic_upload_windows_files = previous;
        context_.navigation.sync_upload_menu_checks();
        return;
    }
    context_.navigation.sync_upload_menu_checks();
    context_.add_activity(checked ? "Windows-Uploadmodus aktiviert." : "Windows-Uploadmodus deaktiviert.");
    context_.navigation.refresh_views();
}

}  // namespace mcd::gui
