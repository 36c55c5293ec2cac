#include "gui/commands/folder_run_commands.h"
#include "gui/commands/run_forecast.h"

#include <QPointer>

#include <algorithm>
#include <memory>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "core/folder_workflow/run_store.h"
#include "core/folder_workflow/runner.h"
#include "core/folder_workflow/runner_options.h"
#include "core/release_gate/settings_gate.h"
#include "core/service/vt_client.h"
#include "core/support/text.h"
#include "core/support/time_text.h"
#include "core/tracking/early_baseline.h"
#include "gui/commands/command_context.h"
#include "gui/commands/current_file.h"
#include "gui/commands/folder_run_steps.h"
#include "gui/commands/run_change_marks.h"
#include "gui/commands/run_summaries.h"
#include "gui/commands/windows_scope.h"
#include "gui/dialogs/dialogs.h"
#include "gui/dialogs/info_dialogs.h"
#include "gui/dialogs/scan_dialogs.h"
#include "gui/rows/row_keys.h"
#include "gui/state/work_controller.h"
#include "gui/widgets/sortable_table.h"

namespace mcd::gui {

namespace fs = std::filesystem;

namespace {

// A folder run's result with the verdict of the settings' release policy ("" without one).
struct FinishedFolderRun {
    core::FolderRunResult result;
    std::string release_verdict;
    core::RunChanges changes;  // since the previous completed run of the folder
};

using RunList = std::vector<core::FolderRunRow>;

bool is_folder(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

}  // namespace

FolderRunCommands::FolderRunCommands(CommandContext& context)
    : context_(context), reads_([&context](const std::string& message) { context.add_activity(message); }) {}

void FolderRunCommands::load_last_folder() {
    core::AppSettings& settings = context_.settings;
    if (!settings.last_folder.empty()) {
        const fs::path folder = support::utf8_to_path(settings.last_folder);
        if (is_folder(folder)) {
            context_.state.selected_folder = folder;
        } else {
            settings.last_folder.clear();
            try {
                context_.settings_store.save(settings);
            } catch (const std::exception&) {
                // Forgetting it again at the next start is just as good.
            }
        }
    }
    check_recent_folders();
}

void FolderRunCommands::choose_folder() {
    if (context_.work.busy()) {
        return;  // the entries are disabled during a run; a queued click changes nothing either
    }
    PathChoice choice{"Ordner mit eigenen EXE-Dateien auswählen", {}, {}};
    const auto& selected = context_.state.selected_folder;
    choice.start = selected && is_folder(*selected) ? *selected : context_.dialog_start();
    if (const auto folder = context_.dialogs.choose_folder(choice, context_.parent())) {
        context_.remember_dialog_folder(*folder, false);  // saved with the selected folder
        set_selected_folder(*folder);
    }
}

void FolderRunCommands::select_recent_folder(const std::string& value) {
    if (context_.work.busy()) {
        return;
    }
    const fs::path folder = support::utf8_to_path(value);
    if (!is_folder(folder)) {
        context_.dialogs.warning("Ordner nicht verfügbar",
                                 "Der gemerkte Ordner ist nicht mehr verfügbar:\n" + value,
                                 context_.parent());
        return;
    }
    set_selected_folder(folder);
}

void FolderRunCommands::take_folder(const fs::path& folder) {
    set_selected_folder(folder);
    context_.navigation.switch_view("folder");
}

void FolderRunCommands::set_selected_folder(const fs::path& folder) {
    AppState& state = context_.state;
    state.selected_folder = folder;
    context_.work.pump().clear_folder_records();
    state.folder_summary = "Ordner gewählt; Lauf noch nicht gestartet";
    state.folder_state_path.reset();
    state.unfinished_folder_run.reset();
    core::AppSettings& settings = context_.settings;
    settings.remember_folder(support::path_to_utf8(folder), 100);
    try {
        context_.settings_store.save(settings);
    } catch (const std::exception& error) {
        context_.add_activity(fmt::format("Ordner konnte nicht gemerkt werden: {}", error.what()));
    }
    context_.add_activity("Ordner gewählt: " + support::path_to_utf8(folder));
    plan_upload_forecast(folder);
    show_saved_run(folder);
    if (!windows_scope_of(folder)) {
        // A folder of one's own: the view's start button starts folder runs again.
        context_.navigation.set_folder_run_kind(FOLDER_RUN_KIND);
    }
    context_.navigation.refresh_views();
}

void FolderRunCommands::show_saved_run(const fs::path& folder) {
    if (windows_scope_of(folder)) {
        return;
    }
    struct SavedRun {
        std::optional<core::FolderRunRow> header;
        std::optional<std::vector<core::FolderFileResult>> records;
    };
    const unsigned generation = ++saved_run_generation_;
    reads_.run(
        [folder](std::stop_token) {
            // Only reads: choosing a folder creates nothing in the data folder.
            const core::FolderRunStore store(fs::path(), 30, nullptr, false);
            SavedRun saved{store.run_header(folder), std::nullopt};
            if (saved.header) {
                saved.records = store.load_run_records(saved.header->path);
            }
            return saved;
        },
        [this, folder, generation](SavedRun saved) {
            AppState& state = context_.state;
            // Shown only while the folder is still the chosen one and no run has begun since.
            if (generation != saved_run_generation_ || context_.work.busy() ||
                state.selected_folder != folder || !saved.header || !saved.records ||
                saved.records->empty()) {
                return;
            }
            context_.work.pump().replace_folder_records(std::move(*saved.records));
            state.folder_state_path = saved.header->path;
            state.folder_summary = saved_folder_summary(*saved.header, state.folder_records);
            if (!folder_run_finished(*saved.header)) {
                state.unfinished_folder_run =
                    AppState::UnfinishedFolderRun{folder, saved.header->allow_upload};
            }
            context_.add_activity("Letzter Lauf dieses Ordners lokal geladen; keine VirusTotal-Anfrage.");
            context_.navigation.refresh_views();
        },
        [] {});
}

std::optional<fs::path> FolderRunCommands::require_folder() {
    if (!context_.state.selected_folder) {
        choose_folder();
    }
    return context_.state.selected_folder;
}

std::vector<std::string> FolderRunCommands::recent_folders() {
    if (context_.settings.recent_folders != recent_checked_from_) {
        check_recent_folders();
    }
    return recent_checked_;
}

void FolderRunCommands::check_recent_folders() {
    recent_checked_from_ = context_.settings.recent_folders;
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
            context_.navigation.refresh_record_view(RecordView::folder);
        },
        [this] { recent_check_running_ = false; });
}

void FolderRunCommands::start_folder_run(bool upload_unknown) {
    run_folder(upload_unknown, std::nullopt);
}

void FolderRunCommands::resume_folder_run() {
    const auto& unfinished = context_.state.unfinished_folder_run;
    if (!unfinished || context_.work.busy()) {
        return;
    }
    if (context_.state.selected_folder != unfinished->root) {
        set_selected_folder(unfinished->root);
    }
    // "Fortsetzen" is the answer to the resume question; the upload choice is the run's own, and an
    // upload is still confirmed before it starts.
    run_folder(unfinished->allow_upload, true);
}

void FolderRunCommands::run_folder(bool upload_unknown, std::optional<bool> resume_answer) {
    const auto folder = require_folder();
    if (!folder || !folder_run_allowed(*folder)) {
        return;
    }
    core::VirusTotalClient* client = context_.idle_client();
    if (client == nullptr) {
        return;
    }
    core::FolderRunnerOptions options = core::folder_runner_options(context_.settings);
    options.progress = context_.work.progress_callback();
    const auto plan = WorkController::plan_requests(*client);
    options.on_forecast = forecast_progress(options.progress, "query", 24, plan);
    options.on_record = context_.work.folder_record_callback();
    const auto store = options.store;
    const std::optional<bool> resume =
        resume_answer ? resume_answer
                      : ask_resume(context_, *store, *folder, "Unterbrochener Ordnerlauf",
                                   "Für diesen Ordner gibt es einen unvollständigen Lauf.");
    if (!resume || (upload_unknown && !folder_upload_confirmed(*folder))) {
        return;
    }
    show_folder_run_starting(context_, FOLDER_PREPARING, FOLDER_RUN_KIND);
    // Unfinished until its result arrives: a stop or a failure leaves it to "Fortsetzen".
    context_.state.unfinished_folder_run = AppState::UnfinishedFolderRun{*folder, upload_unknown};
    ++saved_run_generation_;  // a saved run still being read for the view is not shown over this one
    WorkController& work = context_.work;
    work.set_stop_notice(SAVED_STOP_NOTICE);
    work.set_stopped_status(FOLDER_STOPPED_STATUS);
    work.set_job_view(JOB_VIEW_FOLDER);
    context_.state.folder_new = {};
    work.set_request_plan(plan);
    work.start_worker(
        "Ordnerlauf läuft",
        [client, options, store, tracker = context_.tracker, root = *folder, upload_unknown, resume = *resume,
         settings = context_.settings, clock = &work.clock()](std::stop_token stop) mutable {
            // The previous run is read for the comparison while this one walks and hashes.
            core::EarlyBaseline baseline;
            options.on_history_settled = baseline.on_history_settled(store);
            core::FolderRunner runner(*client, options);
            FinishedFolderRun finished{runner.run(root, upload_unknown, stop, 1800, resume), {}, {}};
            // Reads the previous run and the followed reports, so it is decided here and not on the
            // window's thread.
            finished.release_verdict =
                core::folder_release_verdict(settings, finished.result, *options.store, clock->now());
            finished.changes = folder_changes_after_run(finished.result, baseline, *store, *tracker);
            return finished;
        },
        [this, root = *folder](FinishedFolderRun finished) {
            const std::string line = take_folder_changes(context_.state, finished.changes, root);
            folder_run_done(std::move(finished.result), finished.release_verdict, line);
        });
}

bool FolderRunCommands::folder_run_allowed(const fs::path& folder) {
    if (!windows_scope_of(folder)) {
        return true;
    }
    // The state folder of a Windows scope holds no executables: walking it would save an empty run.
    context_.dialogs.warning(
        "Ordnerlauf",
        fmt::format("Dieser Ordner enthält nur die Laufstände der Windows-Prüfung:\n{}\n\nBitte mit „Ordner "
                    "wählen“ einen eigenen Ordner wählen oder die Windows-Prüfung erneut starten.",
                    support::path_to_utf8(folder)),
        context_.parent());
    return false;
}

bool FolderRunCommands::folder_upload_confirmed(const fs::path& folder) {
    std::string forecast;
    if (upload_forecast_ && upload_forecast_->folder == folder) {
        forecast =
            forecast_paragraph(upload_forecast_->forecast,
                               "Berechnet beim Wählen des Ordners um " + upload_forecast_->made_at +
                                   " Uhr; der Lauf nennt die Zahl vor der ersten Anfrage noch einmal.");
    } else {
        forecast =
            "Wie viele Anfragen der Lauf braucht, wird noch berechnet; der Lauf nennt es vor der "
            "ersten Anfrage.";
    }
    return context_.dialogs.ask_consent(
        "Ordner-Upload bestätigen",
        fmt::format("Es werden ausschließlich EXE-Dateien im folgenden Ordner und seinen echten Unterordnern "
                    "verarbeitet:\n\n{}\n\nZuerst wird jeder SHA-256 lokal berechnet und bei VirusTotal "
                    "abgefragt. Nur dort unbekannte Dateien werden hochgeladen. Verknüpfungen und "
                    "Verzeichnis-Junctions werden nicht verfolgt. Uploads können die Dateien VirusTotal und "
                    "beteiligten Sicherheitsanbietern zugänglich machen.\n\n{}\n\nDiesen Ordnerlauf jetzt "
                    "freigeben?",
                    support::path_to_utf8(folder), forecast));
}

std::optional<core::RequestForecast> FolderRunCommands::upload_forecast(const fs::path& folder) const {
    if (upload_forecast_ && upload_forecast_->folder == folder) {
        return upload_forecast_->forecast;
    }
    return std::nullopt;
}

void FolderRunCommands::plan_upload_forecast(const fs::path& folder) {
    const core::VirusTotalClient* client = context_.client();
    if (client == nullptr || windows_scope_of(folder)) {
        return;
    }
    // A client of its own that only lends pacing, limit and today's count: the plan sends nothing.
    const core::VirusTotalClientOptions counting = counting_client_options(*client, context_.work.clock());
    const int history = context_.settings.max_reports_per_subject;
    const unsigned generation = ++plan_generation_;
    reads_.run(
        [folder, counting, history](std::stop_token stop) {
            core::VirusTotalClient counter(std::string(), counting);
            core::FolderRunnerOptions options;
            options.clock = counting.clock;
            options.store =
                std::make_shared<core::FolderRunStore>(fs::path(), history, counting.clock, false);
            core::FolderRunner runner(counter, std::move(options));
            return runner.plan(folder, true, stop).forecast;
        },
        [this, folder, generation](core::RequestForecast forecast) {
            if (generation == plan_generation_) {
                upload_forecast_ = PlannedForecast{
                    folder, std::move(forecast), support::format_local(context_.work.clock().now(), "%H:%M")};
            }
        },
        [] {});
}

void FolderRunCommands::folder_run_done(core::FolderRunResult result, const std::string& release_verdict,
                                        const std::string& changes_line) {
    context_.state.unfinished_folder_run.reset();
    const std::string summary =
        with_release_verdict(with_release_verdict(result.message(), changes_line), release_verdict);
    take_folder_run_result(context_, result, summary, "Ordnerlauf abgeschlossen");
    if (!take_first_reported(context_.state, context_.state.folder_records)) {
        set_current_file(context_.state, nullptr);
    }
    announce_run_result(context_, "Ordnerlauf abgeschlossen", summary);
}

void FolderRunCommands::show_folder_result(const RowMap& row) {
    const std::string key = row_record_key(row);
    AppState& state = context_.state;
    const auto found =
        std::find_if(state.folder_records.begin(), state.folder_records.end(),
                     [&](const core::FolderFileResult& record) { return record.sha256() == key; });
    if (found == state.folder_records.end()) {
        return;
    }
    const core::FolderFileResult record = *found;
    set_current_file(state, &record);
    if (record.report) {
        context_.add_activity("Ordnerergebnis geöffnet: " +
                              support::path_to_utf8(record.local_file.path.filename()));
        context_.navigation.switch_view("workbench");
    } else {
        std::string text = record.status_label() + "\n\n" + support::path_to_utf8(record.local_file.path);
        if (!record.error.empty()) {
            text += "\n\n" + record.error;
        }
        context_.dialogs.information("Ordnerergebnis", text, context_.parent());
    }
    context_.navigation.refresh_views();
}

void FolderRunCommands::open_folder_run_data() {
    auto runs = std::make_shared<RunList>();
    QPointer<TableDialog> dialog = open_run_history_dialog(
        context_.parent(), [this, runs](const RowMap& row) { show_run_details_of(*runs, row); });
    reads_.run([](std::stop_token) { return core::FolderRunStore().list_run_headers(); },
               [dialog, runs](RunList headers) {
                   *runs = std::move(headers);
                   if (dialog) {
                       dialog->table()->set_rows(run_history_rows(*runs));
                   }
               });
}

void FolderRunCommands::show_run_details_of(const std::vector<core::FolderRunRow>& runs, const RowMap& row) {
    const auto wanted = row.find(ROW_STATE_PATH);
    if (wanted == row.end()) {
        return;
    }
    const auto run = std::find_if(runs.begin(), runs.end(), [&](const core::FolderRunRow& candidate) {
        return support::path_to_utf8(candidate.path) == wanted->second;
    });
    if (run == runs.end()) {
        return;
    }
    // The number of saved records needs the records themselves: read off the window's thread.
    reads_.run(
        [path = run->path](std::stop_token) {
            const auto records = core::FolderRunStore().load_run_records(path);
            return records ? records->size() : std::size_t{0};
        },
        [this, header = *run](std::size_t unique_hashes) {
            open_text_dialog(context_.parent(), context_.dialogs, "Laufzusammenfassung",
                             run_details_text(header, unique_hashes));
        });
}

void FolderRunCommands::open_backup_candidates() {
    QPointer<TableDialog> dialog = open_backup_dialog(context_.parent());
    reads_.run([](std::stop_token) { return backup_candidate_rows(core::FolderRunStore().list_runs()); },
               [dialog](RowList rows) {
                   if (dialog) {
                       dialog->table()->set_rows(std::move(rows));
                   }
               });
}

}  // namespace mcd::gui
