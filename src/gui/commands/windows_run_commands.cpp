#include "gui/commands/windows_run_commands.h"
#include "gui/commands/run_forecast.h"

#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/folder_workflow/runner.h"
#include "core/folder_workflow/runner_options.h"
#include "core/folder_workflow/windows_applications.h"
#include "core/support/text.h"
#include "gui/actions/folder_run_actions.h"
#include "gui/commands/command_context.h"
#include "gui/commands/folder_run_steps.h"
#include "gui/commands/run_summaries.h"
#include "gui/commands/windows_scope.h"
#include "gui/dialogs/dialogs.h"
#include "gui/state/work_controller.h"

namespace mcd::gui {

namespace fs = std::filesystem;

namespace {

constexpr const char* WINDOWS_ONLY_NOTICE =
    "Die installierten Windows-Anwendungen lassen sich nur unter Windows ermitteln. Einen Programmordner "
    "prüfst du hier mit „Ordner wählen…“ und „Ordnerlauf starten“.";

}  // namespace

void WindowsRunCommands::start_windows_scan() {
    if (!core::WINDOWS_APPLICATIONS_AVAILABLE) {
        context_.dialogs.information("Windows-Anwendungen prüfen", WINDOWS_ONLY_NOTICE);
        return;
    }
    if (context_.require_client() == nullptr) {
        return;
    }
    if (context_.work.busy()) {
        context_.navigation.switch_view("folder");
        return;
    }
    const Answer answer = context_.dialogs.ask_yes_no_cancel(
        "Windows-Anwendungen prüfen",
        std::string(
            "Was soll geprüft werden?\n\nJa: Alle üblichen Programmordner (kann lange dauern)\nNein: "
            "Registrierte Anwendungsprogramme (Voreinstellung)\nAbbrechen: nichts starten\n\nUnbekannte "
            "Dateien werden ") +
            (context_.settings.automatic_upload_windows_files
                 ? "gemäß der aktivierten Windows-Uploadoption hochgeladen."
                 : "nicht hochgeladen; die Option steht unter Extras bereit."),
        Answer::No);
    if (answer == Answer::Cancel) {
        return;
    }
    start_windows_scope(answer == Answer::Yes ? SCOPE_ALL_PROGRAMS : SCOPE_APPLICATIONS);
}

void WindowsRunCommands::start_windows_scope(const std::string& scope) {
    core::VirusTotalClient* client = context_.idle_client();
    if (client == nullptr) {
        return;
    }
    const fs::path state_folder = windows_runs_dir() / support::utf8_to_path(scope);
    fs::create_directories(state_folder);
    core::FolderRunnerOptions options = core::folder_runner_options(context_.settings);
    options.progress = context_.work.progress_callback();
    const auto plan = WorkController::plan_requests(*client);
    options.on_forecast = forecast_progress(options.progress, "query", 24, plan);
    options.on_record = context_.work.folder_record_callback();
    const auto store = options.store;
    const std::optional<bool> resume =
        ask_resume(context_, *store, state_folder, "Unterbrochene Windows-Prüfung",
                   "Für diesen Windows-Prüfumfang gibt es einen unvollständigen Lauf.");
    if (!resume) {
        return;
    }
    context_.state.selected_folder = state_folder;
    show_folder_run_starting(context_, WINDOWS_PREPARING, WINDOWS_RUN_KIND);
    WorkController& work = context_.work;
    const bool allow_upload = context_.settings.automatic_upload_windows_files;
    work.set_stop_notice(SAVED_STOP_NOTICE);
    work.set_stopped_status(WINDOWS_STOPPED_STATUS);
    work.set_job_view(JOB_VIEW_FOLDER);
    work.set_request_plan(plan);
    work.start_worker(
        "Windows-Prüfung läuft",
        [client, options, state_folder, scope, allow_upload, resume = *resume](std::stop_token stop) mutable {
            options.progress("windows", "Installierte Windows-Anwendungen werden ermittelt.", 1);
            std::vector<fs::path> paths = scope == SCOPE_ALL_PROGRAMS
                                              ? core::all_program_executables(stop)
                                              : core::installed_application_executables(stop);
            options.progress(
                "windows",
                fmt::format("{} Programm-EXE gefunden; eindeutige Hashes werden bestimmt.", paths.size()), 8);
            core::FolderRunner runner(*client, std::move(options));
            return runner.run(state_folder, allow_upload, stop, 1800, resume, std::move(paths));
        },
        [this](core::FolderRunResult result) {
            const std::string summary = "Windows-Anwendungen: " + result.message();
            take_folder_run_result(context_, result, summary, "Windows-Prüfung abgeschlossen");
            announce_run_result(context_, "Windows-Prüfung abgeschlossen", summary);
        });
}

}  // namespace mcd::gui
