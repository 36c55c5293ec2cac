/*
 * Starts the folder, website and Windows checks and opens single results from them. Each start
 * checks the client and that no other work is busy, asks its questions, and only then clears the
 * old records, sets a preparing text, disables the controls and hands a callback to the
 * WorkController. That callback runs on the worker with copied values; the completion callback
 * writes records, summary and state path into AppState and refreshes the views. run_ended() comes
 * before the completion callback and releases the controls. Folder and Windows checks share the
 * folder records, summary and view.
 */
#include "gui/commands/scan_commands.h"

#include <fmt/format.h>

#include <memory>

#include "core/folder_workflow/runner.h"
#include "core/folder_workflow/windows_applications.h"
#include "core/support/text.h"
#include "core/website_workflow/cache_manager.h"
#include "core/website_workflow/runner.h"
#include "core/website_workflow/url_rules.h"
#include "gui/dialogs/dialogs.h"
#include "gui/main_window.h"
#include "gui/state/api_key.h"
#include "gui/views/folder_view.h"
#include "gui/views/website_view.h"

namespace mcd::gui {

namespace fs = std::filesystem;

namespace {

// These texts are also markers: run_ended() compares the summaries with them to see whether a run
// ended without a result. The folder and Windows texts must stay different, because that
// comparison also tells which of the two was running.
constexpr const char* FOLDER_PREPARING = "Ordnerlauf wird vorbereitet";
constexpr const char* WINDOWS_PREPARING = "Windows-Anwendungen werden vorbereitet";
constexpr const char* WEBSITE_PREPARING = "Webseiten-Scan wird vorbereitet";
// 64 bits wide, so that the cache limit computed from it does not overflow: 5 GiB are 5368709120
// bytes, more than 32 bits can hold.
constexpr std::uint64_t GIB = 1073741824ULL;

// Appended to both resume questions. The wording has to match how the answers are read there: Yes
// sets resume, No clears it, and Cancel returns before anything has changed.
const char* RESUME_CHOICES =
    "\n\nJa: an der gespeicherten Stelle fortsetzen\nNein: neuen Lauf beginnen (der alte Lauf bleibt im "
    "Verlauf)"
    "\nAbbrechen: nichts starten";

// The current file of the window: the record's file, report and analysis, or nothing.
template <typename Record>
void set_current_file(AppState& state, const Record* record) {
    // All four fields are cleared together, so that no report or analysis of an earlier file stays
    // beside an empty selection.
    if (record == nullptr) {
        state.local_file.reset();
        state.report.reset();
        state.analysis_id.clear();
        state.selected_path.reset();
        return;
    }
    state.local_file = record->local_file;
    // Reads the path through the optional that the line above has just filled, so these two lines
    // must keep their order.
    state.selected_path = state.local_file->path;
    state.report = record->report;
    state.analysis_id = record->analysis_id;
}

// Prefers sha256_full and falls back to sha256 when it is missing or empty; with neither, the key
// is empty. For website rows the key may be an address instead of a hash, which
// show_website_result() allows for.
std::string row_key(const RowMap& row) {
    for (const char* key : {"sha256_full", "sha256"}) {
        if (const auto found = row.find(key); found != row.end() && !found->second.empty()) {
            return found->second;
        }
    }
    return {};
}

}  // namespace

ScanCommands::ScanCommands(MainWindow& window) : window_(window) {}

ScanCommands::~ScanCommands() = default;

// The cast gives null when the window has no such view or it is of another type, so callers test
// the pointer first.
FolderView* ScanCommands::folder_view() const {
    return dynamic_cast<FolderView*>(window_.view("folder"));
}

WebsiteView* ScanCommands::website_view() const {
    return dynamic_cast<WebsiteView*>(window_.view("website"));
}

// Tells the user itself when there is no client, so callers just return on null. The worker
// callbacks keep this raw pointer, so the client has to outlive a run in progress.
core::VirusTotalClient* ScanCommands::require_client() {
    core::VirusTotalClient* client = window_.client();
    if (client == nullptr) {
        window_.dialogs().error("Merlicon-Desk", CLIENT_MISSING_MESSAGE, &window_);
    }
    return client;
}

// The kind is passed only at a start and set before the running state. At the end run_ended()
// leaves it out, and the view keeps the kind of the last run.
void ScanCommands::set_folder_run_controls(bool running, const std::optional<std::string>& run_kind) {
    if (FolderView* view = folder_view()) {
        if (run_kind) {
            view->set_run_kind(*run_kind);
        }
        view->set_folder_running(running);
    }
    window_.folder_run_action()->setEnabled(!running);
    set_folder_run_controls_menu(running);
}

void ScanCommands::set_website_run_controls(bool running) {
    if (WebsiteView* view = website_view()) {
        view->set_website_running(running);
    }
    window_.website_run_action()->setEnabled(!running);
}

// Releases the controls of both kinds without asking which one ran. That is enough because each
// start refuses while work is busy, so no second run can still need them disabled.
void ScanCommands::run_ended() {
    set_folder_run_controls(false);
    set_website_run_controls(false);
    // A successful run replaces the summary right after this; a failed one would keep its preparing text.
    AppState& state = window_.state();
    if (state.folder_summary == FOLDER_PREPARING || state.folder_summary == WINDOWS_PREPARING) {
        // The arguments are evaluated before the assignment, so the summary can still tell the two
        // kinds apart here. With 12 records held after a stopped folder run, the text begins
        // "Ordnerlauf unterbrochen (12 Dateien bisher)".
        state.folder_summary = fmt::format(
            "{} unterbrochen ({} Dateien bisher); ein neuer Start bietet an, an der "
            "gespeicherten Stelle fortzusetzen.",
            state.folder_summary == WINDOWS_PREPARING ? "Windows-Prüfung" : "Ordnerlauf",
            state.folder_records.size());
    }
    // Worded differently from the folder text because a website scan has no resume: a new one
    // starts over, and only the download cache saves work.
    if (state.website_summary == WEBSITE_PREPARING) {
        state.website_summary = fmt::format(
            "Webseiten-Scan unterbrochen ({} Dateien bisher); ein neuer Scan beginnt "
            "von vorn und nutzt den Download-Cache.",
            state.website_records.size());
    }
}

// All checks and questions come before the first change to the state, so a refusal or a cancel
// leaves the previous records and summary on screen. When work is already busy it returns without
// a message.
void ScanCommands::start_folder_run(bool upload_unknown) {
    const auto folder = require_folder();
    if (!folder || !folder_run_allowed(*folder)) {
        return;
    }
    core::VirusTotalClient* client = require_client();
    if (client == nullptr || window_.work().busy()) {
        return;
    }
    // Shared, because the same store answers the question about an unfinished run here and is then
    // used by the runner on the worker.
    auto store =
        std::make_shared<core::FolderRunStore>(fs::path{}, window_.settings().max_reports_per_subject);
    // Stays true when there is no unfinished run and nothing is asked; only the answer No turns it
    // off and begins a new run.
    bool resume = true;
    if (store->has_incomplete_run(*folder)) {
        const Answer answer = window_.dialogs().ask_yes_no_cancel(
            "Unterbrochener Ordnerlauf",
            std::string("Für diesen Ordner gibt es einen unvollständigen Lauf.") + RESUME_CHOICES);
        if (answer == Answer::Cancel) {
            return;
        }
        resume = answer == Answer::Yes;
    }
    if (upload_unknown && !folder_upload_confirmed(*folder)) {
        return;
    }
    AppState& state = window_.state();
    state.folder_records.clear();
    // Each time this code clears or replaces a record list, it tells the pump right afterwards.
    // New code that swaps a list has to do the same.
    window_.work().pump().records_replaced();
    state.folder_summary = FOLDER_PREPARING;
    set_folder_run_controls(true, FolderView::FOLDER_RUN_KIND);
    window_.switch_view("folder");
    WorkController& work = window_.work();
    // The worker callback holds copies and no pointer to this object, so it does not touch the
    // window or AppState. Progress and records leave it through the two callbacks fetched here,
    // and the end result goes to folder_run_done().
    work.start_worker(
        "Ordnerlauf läuft",
        [client, store, root = *folder, upload_unknown, resume, progress = work.progress_callback(),
         on_record = work.folder_record_callback()](std::stop_token stop) {
            core::FolderRunnerOptions options;
            options.store = store;
            options.progress = progress;
            options.on_record = on_record;
            core::FolderRunner runner(*client, std::move(options));
            return runner.run(root, upload_unknown, stop, 1800, resume);
        },
        [this](core::FolderRunResult result) { folder_run_done(std::move(result)); });
}

// A folder that belongs to no Windows scope passes without a message.
bool ScanCommands::folder_run_allowed(const fs::path& folder) {
    if (!windows_scope_of(folder)) {
        return true;
    }
    // The state folder of a Windows scope holds no executables: walking it would save an empty run.
    window_.dialogs().warning(
        "Ordnerlauf",
        fmt::format("Dieser Ordner enthält nur die Laufstände der Windows-Prüfung:\n{}\n\nBitte mit „Ordner "
                    "wählen“ einen eigenen Ordner wählen oder die Windows-Prüfung erneut starten.",
                    support::path_to_utf8(folder)),
        &window_);
    return false;
}

bool ScanCommands::folder_upload_confirmed(const fs::path& folder) {
    return window_.dialogs().ask_yes_no(
        "Ordner-Upload bestätigen",
        fmt::format("Es werden ausschließlich EXE-Dateien im folgenden Ordner und seinen echten Unterordnern "
                    "verarbeitet:\n\n{}\n\nZuerst wird jeder SHA-256 lokal berechnet und bei VirusTotal "
                    "abgefragt. Nur dort unbekannte Dateien werden hochgeladen. Verknüpfungen und "
                    "Verzeichnis-Junctions werden nicht verfolgt. Uploads können die Dateien VirusTotal und "
                    "beteiligten Sicherheitsanbietern zugänglich machen.\n\nDiesen Ordnerlauf jetzt "
                    "freigeben?",
                    support::path_to_utf8(folder)),
        true);
}

void ScanCommands::folder_run_done(core::FolderRunResult result) {
    AppState& done = window_.state();
    done.folder_records = std::move(result.records);
    window_.work().pump().records_replaced();
    done.folder_summary = result.message();
    done.folder_state_path = result.state_path;
    done.run_status = "Ordnerlauf abgeschlossen";
    done.progress = 100;
    // The first record with a report becomes the window's current file. If no record has one, the
    // pointer stays null and set_current_file() clears the current file. The pointer leads into
    // folder_records, which must not change before that call.
    const core::FolderFileResult* current = nullptr;
    for (const auto& record : done.folder_records) {
        if (record.report) {
            current = &record;
            break;
        }
    }
    set_current_file(done, current);
    window_.add_activity(done.folder_summary);
    window_.refresh_views();
    // Comes last, so that the refreshed views already show the result behind the message.
    window_.dialogs().information("Ordnerlauf abgeschlossen", done.folder_summary, &window_);
}

void ScanCommands::start_website_scan(bool upload_unknown, const std::optional<std::string>& base_url) {
    core::VirusTotalClient* client = require_client();
    if (client == nullptr || window_.work().busy()) {
        return;
    }
    // A missing and an empty address both mean the default website. Trimming comes before the
    // scheme check, so pasted spaces around an address do no harm.
    const std::string target =
        support::trim(base_url && !base_url->empty() ? *base_url : core::default_website_url());
    if (!target.starts_with("https://") && !target.starts_with("http://")) {
        window_.dialogs().error("Webseiten-Scan",
                                "Bitte eine vollständige Adresse mit https:// oder http:// eingeben.",
                                &window_);
        return;
    }
    // The question is asked only for a run with upload; without it the scan starts directly.
    if (upload_unknown &&
        !window_.dialogs().ask_yes_no(
            "Webseiten-Upload bestätigen",
            fmt::format(
                "Es werden EXE-Links unter dieser Startadresse geprüft:\n\n{}\n\nAlle Dateien werden lokal "
                "heruntergeladen (Cache) und zuerst per Hash bei VirusTotal abgefragt. Nur dort unbekannte "
                "Dateien werden hochgeladen.\n\nDiesen Webseiten-Scan jetzt freigeben?",
                target),
            true)) {
        return;
    }
    AppState& state = window_.state();
    state.website_records.clear();
    window_.work().pump().records_replaced();
    state.website_summary = WEBSITE_PREPARING;
    set_website_run_controls(true);
    window_.switch_view("website");
    const core::AppSettings& settings = window_.settings();
    core::WebsiteScanRunnerOptions options;
    options.progress = window_.work().progress_callback();
    options.on_record = window_.work().website_record_callback();
    options.store = std::make_shared<core::WebsiteScanStore>(fs::path{}, settings.max_reports_per_subject);
    options.cache_dir = core::website_cache_directory(settings.website_cache_directory);
    // The setting is raised to at least 0 before the cast, because a negative number would turn
    // into a huge unsigned one. A setting of 2 gives 2147483648 bytes, and -1 gives 0.
    options.cache_max_bytes = static_cast<std::uint64_t>(std::max(settings.website_cache_max_gib, 0)) * GIB;
    options.cache_max_age_days = settings.website_cache_max_age_days;
    window_.work().start_worker(
        "Webseiten-Scan läuft",
        [client, options = std::move(options), target, upload_unknown](std::stop_token stop) mutable {
            // Built here, so that its cache pruning runs on the worker too.
            core::WebsiteScanRunner runner(*client, std::move(options));
            return runner.run(target, upload_unknown, stop);
        },
        [this, target](core::WebsiteRunResult result) {
            AppState& done = window_.state();
            done.website_records = std::move(result.records);
            window_.work().pump().records_replaced();
            done.website_summary = result.message();
            done.website_state_path = result.state_path;
            // Keeps the address actually scanned, trimmed or taken from the default, rather than
            // the text passed in.
            done.website_url = target;
            done.run_status = "Webseiten-Scan abgeschlossen";
            done.progress = 100;
            window_.add_activity(done.website_summary);
            window_.refresh_views();
            window_.dialogs().information("Webseiten-Scan abgeschlossen", done.website_summary, &window_);
        });
}

void ScanCommands::start_windows_scan() {
    // Checked before the question, so that the user does not choose a scope for a check that
    // cannot start. start_windows_scope() checks again, because the upload review calls it
    // directly.
    if (require_client() == nullptr) {
        return;
    }
    if (window_.work().busy()) {
        // Folder and Windows checks report in this view, so the user is taken there instead of
        // being asked.
        window_.switch_view("folder");
        return;
    }
    const Answer answer = window_.dialogs().ask_yes_no_cancel(
        "Windows-Anwendungen prüfen",
        std::string(
            "Was soll geprüft werden?\n\nJa: Alle üblichen Programmordner (kann lange dauern)\nNein: "
            "Registrierte Anwendungsprogramme (Voreinstellung)\nAbbrechen: nichts starten\n\nUnbekannte "
            "Dateien werden ") +
            (window_.windows_upload_enabled() ? "gemäß der aktivierten Windows-Uploadoption hochgeladen."
                                              : "nicht hochgeladen; die Option steht unter Extras bereit."),
        Answer::No);
    // Yes takes all program folders, while No is the preset answer and takes the registered
    // applications. Only Cancel starts nothing.
    if (answer == Answer::Cancel) {
        return;
    }
    start_windows_scope(answer == Answer::Yes ? SCOPE_ALL_PROGRAMS : SCOPE_APPLICATIONS);
}

void ScanCommands::start_windows_scope(const std::string& scope) {
    core::VirusTotalClient* client = require_client();
    if (client == nullptr || window_.work().busy()) {
        return;
    }
    // Each scope has a folder of its own that stands in for a scanned folder. The store looks up
    // unfinished runs by it, so one scope's unfinished run is not offered for the other.
    const fs::path state_folder = windows_runs_dir() / support::utf8_to_path(scope);
    fs::create_directories(state_folder);
    auto store =
        std::make_shared<core::FolderRunStore>(fs::path{}, window_.settings().max_reports_per_subject);
    bool resume = true;
    if (store->has_incomplete_run(state_folder)) {
        const Answer answer = window_.dialogs().ask_yes_no_cancel(
            "Unterbrochene Windows-Prüfung",
            std::string("Für diesen Windows-Prüfumfang gibt es einen unvollständigen Lauf.") +
                RESUME_CHOICES);
        if (answer == Answer::Cancel) {
            return;
        }
        resume = answer == Answer::Yes;
    }
    AppState& state = window_.state();
    // Lets open_upload_review() recognise the scope later and continue as a Windows check. It also
    // means that a plain folder run is refused until the user picks a folder of their own.
    state.selected_folder = state_folder;
    state.folder_records.clear();
    window_.work().pump().records_replaced();
    state.folder_summary = WINDOWS_PREPARING;
    set_folder_run_controls(true, FolderView::WINDOWS_RUN_KIND);
    window_.switch_view("folder");
    WorkController& work = window_.work();
    // Read once before the start, so switching the option during the check does not affect it. No
    // upload question follows, unlike in start_folder_run(): the option decides.
    const bool allow_upload = window_.windows_upload_enabled();
    work.start_worker(
        "Windows-Prüfung läuft",
        [client, store, state_folder, scope, allow_upload, resume, progress = work.progress_callback(),
         on_record = work.folder_record_callback()](std::stop_token stop) {
            progress("windows", "Installierte Windows-Anwendungen werden ermittelt.", 1);
            // The search for programs can take long, so it runs on the worker and gets the stop
            // token.
            std::vector<fs::path> paths = scope == SCOPE_ALL_PROGRAMS
                                              ? core::all_program_executables(stop)
                                              : core::installed_application_executables(stop);
            progress(
                "windows",
                fmt::format("{} Programm-EXE gefunden; eindeutige Hashes werden bestimmt.", paths.size()), 8);
            core::FolderRunnerOptions options;
            options.store = store;
            options.progress = progress;
            options.on_record = on_record;
            core::FolderRunner runner(*client, std::move(options));
            // The runner gets the list of programs explicitly; the state folder serves only as the
            // subject the run is saved under.
            return runner.run(state_folder, allow_upload, stop, 1800, resume, std::move(paths));
        },
        [this](core::FolderRunResult result) {
            AppState& done = window_.state();
            done.folder_records = std::move(result.records);
            window_.work().pump().records_replaced();
            done.folder_state_path = result.state_path;
            // Replaces the preparing text. Unlike folder_run_done(), this completion leaves the
            // window's current file as it was.
            done.folder_summary = "Windows-Anwendungen: " + result.message();
            done.run_status = "Windows-Prüfung abgeschlossen";
            done.progress = 100;
            window_.add_activity(done.folder_summary);
            window_.refresh_views();
            window_.dialogs().information("Windows-Prüfung abgeschlossen", done.folder_summary, &window_);
        });
}

void ScanCommands::show_folder_result(const RowMap& row) {
    const std::string key = row_key(row);
    AppState& state = window_.state();
    // Matches by hash, so of several identical files the first in the list is shown, whichever
    // path the row names.
    const auto found =
        std::find_if(state.folder_records.begin(), state.folder_records.end(),
                     [&](const core::FolderFileResult& record) { return record.sha256() == key; });
    if (found == state.folder_records.end()) {
        return;
    }
    // A copy, so that the calls below do not depend on folder_records staying unchanged.
    const core::FolderFileResult record = *found;
    set_current_file(state, &record);
    // The record is already the current file in both cases. One with a report opens in the
    // workbench; one without shows its status, path and any error in a message.
    if (record.report) {
        window_.add_activity("Ordnerergebnis geöffnet: " +
                             support::path_to_utf8(record.local_file.path.filename()));
        window_.switch_view("workbench");
    } else {
        std::string text = record.status_label() + "\n\n" + support::path_to_utf8(record.local_file.path);
        if (!record.error.empty()) {
            text += "\n\n" + record.error;
        }
        window_.dialogs().information("Ordnerergebnis", text, &window_);
    }
    window_.refresh_views();
}

void ScanCommands::show_website_result(const RowMap& row) {
    const std::string key = row_key(row);
    const auto& records = window_.state().website_records;
    const core::WebsiteFileResult* record = nullptr;
    // Tries the hash first and the source address second, since a record without a hash can only
    // be found by its address. The empty checks keep a row without a key from matching a record
    // that has no hash.
    if (!key.empty()) {
        for (const auto& candidate : records) {
            if (!candidate.sha256().empty() && candidate.sha256() == key) {
                record = &candidate;
                break;
            }
        }
    }
    if (record == nullptr) {
        for (const auto& candidate : records) {
            if (candidate.source_url == key) {
                record = &candidate;
                break;
            }
        }
    }
    if (record == nullptr) {
        return;
    }
    Dialogs& dialogs = window_.dialogs();
    // A report wins over the status, so a "clean" record with a report opens its page, and the
    // status branches see only records without one. The error text comes after them, and the plain
    // status label is left for the rest.
    if (record->report) {
        dialogs.open_url(record->report_url());
        window_.add_activity("Website-Bericht geöffnet: " + record->file_name());
    } else if (record->status == "clean") {
        dialogs.information("Website-Eintrag", record->file_name() + "\n\n" + record->status_label(),
                            &window_);
    } else if (record->status == "unknown") {
        dialogs.information("Website-Eintrag",
                            record->file_name() + "\n\nNoch kein Virustotal-Bericht vorhanden.", &window_);
    } else if (!record->error.empty()) {
        dialogs.error("Website-Eintrag", record->file_name() + "\n\n" + record->error, &window_);
    } else {
        dialogs.information("Website-Eintrag", record->status_label(), &window_);
    }
}

}  // namespace mcd::gui
