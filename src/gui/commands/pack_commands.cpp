#include "gui/commands/pack_commands.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include <fmt/format.h>

#include "core/release_status/status_page.h"
#include "core/setup/config.h"
#include "core/single_file/hashing.h"
#include "core/support/clock.h"
#include "core/support/text.h"
#include "core/tracking/report_tracker.h"
#include "core/vendor/report_groups.h"
#include "gui/commands/command_context.h"
#include "gui/commands/tracking_commands.h"
#include "gui/dialogs/dialogs.h"
#include "gui/rows/row_keys.h"
#include "gui/state/work_controller.h"

namespace mcd::gui {

namespace fs = std::filesystem;

namespace {

std::string cell_of(const RowMap& row, const char* key) {
    const auto found = row.find(key);
    return found == row.end() ? std::string() : found->second;
}

// The detections of a file the tracker still sees, with the verdict it first read.
std::vector<core::EngineResult> open_detections(const core::TrackedFile& file) {
    std::vector<core::EngineResult> detections;
    for (const core::TrackedEntry& entry : file.entries) {
        if (entry.state() != core::EVENT_CLEARED) {
            detections.push_back({entry.engine, "malicious", entry.first_detection, "", "", ""});
        }
    }
    return detections;
}

// The file at the first of its known places that still holds the same content; a German error otherwise.
core::LocalFileInfo local_file_of(const core::TrackedFile& file) {
    for (const std::string& place : file.paths) {
        const fs::path path = support::utf8_to_path(place);
        std::error_code ec;
        if (!fs::is_regular_file(path, ec)) {
            continue;
        }
        if (core::sha256_file(path) != file.sha256) {
            continue;
        }
        core::LocalFileInfo local;
        local.path = path;
        local.sha256 = file.sha256;
        local.size = fs::file_size(path);
        return local;
    }
    throw std::runtime_error(
        "Die Datei " + (file.display_name.empty() ? file.sha256 : file.display_name) +
        " liegt an keinem bekannten Ort mehr mit demselben Inhalt; das Meldepaket braucht die "
        "Datei selbst.");
}

}  // namespace

PackCommands::PackCommands(CommandContext& context) : context_(context) {}

void PackCommands::prepare_pack(const std::optional<RowMap>& row) {
    if (!row) {
        context_.dialogs.information(PACK_TITLE, NO_ENTRY_MESSAGE, context_.parent());
        return;
    }
    if (context_.work.busy()) {
        context_.dialogs.information(PACK_TITLE, JOB_BUSY_MESSAGE, context_.parent());
        return;
    }
    const std::string sha256 = cell_of(*row, ROW_SHA256_FULL);
    const std::string engine = cell_of(*row, ROW_ENGINE);
    std::optional<core::TrackedFile> file;
    try {
        file = context_.tracker->file(sha256);
    } catch (const std::exception& error) {
        context_.dialogs.error(PACK_TITLE,
                               std::string("Die verfolgten Meldungen sind nicht lesbar: ") + error.what(),
                               context_.parent());
        return;
    }
    if (!file) {
        context_.dialogs.information(PACK_TITLE, NO_ENTRY_MESSAGE, context_.parent());
        return;
    }
    // The report of the selected engine names the detections of the same file that share its vendor.
    std::vector<core::EngineResult> detections;
    for (const core::ReportGroup& group :
         core::group_detections(open_detections(*file), *core::vendor_data())) {
        const auto engines = group.engines();
        if (std::find(engines.begin(), engines.end(), engine) != engines.end()) {
            detections = group.detections;
        }
    }
    if (detections.empty()) {
        context_.dialogs.information(PACK_TITLE,
                                     "Diese Erkennung ist bereinigt; ein Meldepaket ist nicht mehr nötig.",
                                     context_.parent());
        return;
    }
    core::PackOptions options;
    const core::AppSettings& settings = context_.settings;
    options.author = {settings.author_name, settings.author_company, settings.author_email};
    options.details.product_name = settings.product_name;
    options.details.download_url = settings.product_download_url;
    options.vendor_addresses = settings.vendor_addresses;
    // The tracker knows the engines it follows only; the guidance's count of clean engines stays unknown.
    options.context = core::DetectionContext{detections.size(), 0, "Nicht geprüft"};
    WorkController& work = context_.work;
    work.set_job_view(TRACKING_VIEW);
    work.start_worker(
        PACK_RUNNING,
        [file = *file, detections, options, &wall = work.clock()] {
            return core::write_submission_packs(local_file_of(file), detections, options, wall.now());
        },
        [this](std::vector<core::SubmissionPack> packs) { pack_done(std::move(packs)); });
}

void PackCommands::pack_done(std::vector<core::SubmissionPack> packs) {
    last_packs_ = std::move(packs);
    context_.state.run_status = "Meldepaket geschrieben";
    context_.work.set_progress(100);
    std::string text;
    for (const core::SubmissionPack& pack : last_packs_) {
        text += fmt::format("Meldepaket für {} ({}): {}\n", pack.group.vendor.display_name,
                            core::channel_label(pack.group.vendor.channel),
                            support::path_to_utf8(pack.guide.parent_path()));
        for (const fs::path& path : pack.files()) {
            text += "  " + support::path_to_utf8(path.filename()) + "\n";
        }
        for (const std::string& note : pack.notes) {
            text += "Zu tun: " + note + "\n";
        }
        if (!pack.guidance_titles.empty()) {
            std::string titles;
            for (const std::string& title : pack.guidance_titles) {
                titles += (titles.empty() ? "" : ", ") + title;
            }
            text += "Hinweise: " + titles + "\n";
        }
        context_.add_activity(fmt::format("Meldepaket für {} geschrieben: {}", pack.group.vendor.display_name,
                                          support::path_to_utf8(pack.guide)));
    }
    context_.navigation.refresh_views();
    context_.dialogs.information(PACK_TITLE, text, context_.parent());
}

void PackCommands::save_status_page() {
    core::StatusPageInput input;
    input.target = "Verfolgte Dateien";
    input.now = context_.work.clock().now();
    try {
        for (const core::TrackedFile& file : context_.tracker->files()) {
            core::GateFile gate;
            gate.sha256 = file.sha256;
            gate.places = {file.display_name.empty() ? file.sha256 : file.display_name};
            // The tracker's checks name only the engines it follows, not all that answered.
            gate.detections = open_detections(file);
            input.files.push_back(std::move(gate));
            input.entries.insert(input.entries.end(), file.entries.begin(), file.entries.end());
        }
        const fs::path folder = core::data_dir();
        const fs::path markdown = folder / (std::string(STATUS_PAGE_NAME) + ".md");
        const fs::path html = folder / (std::string(STATUS_PAGE_NAME) + ".html");
        core::write_status_page(markdown, input);
        core::write_status_page(html, input);
        context_.add_activity("Statusseite gespeichert: " + support::path_to_utf8(html));
        context_.dialogs.information(
            STATUS_PAGE_TITLE,
            "Die Statusseite steht in " + support::path_to_utf8(markdown) + " und " +
                support::path_to_utf8(html) +
                ". Ein zweites Speichern ersetzt dort nur den Block zwischen den Markierungen.",
            context_.parent());
    } catch (const std::exception& error) {
        context_.dialogs.error(STATUS_PAGE_TITLE,
                               std::string("Die Statusseite ließ sich nicht speichern: ") + error.what(),
                               context_.parent());
    }
}

}  // namespace mcd::gui
