#include "gui/commands/row_commands.h"

#include <algorithm>

#include "core/support/text.h"
#include "gui/actions/report_actions.h"
#include "gui/commands/command_context.h"
#include "gui/commands/current_file.h"
#include "gui/commands/report_commands.h"
#include "gui/dialogs/dialogs.h"
#include "gui/rows/row_keys.h"
#include "gui/state/app_state.h"

namespace mcd::gui {

namespace fs = std::filesystem;

namespace {

const core::FolderFileResult* folder_record(const AppState& state, const RowMap& row) {
    const std::string key = row_record_key(row);
    const auto found =
        std::find_if(state.folder_records.begin(), state.folder_records.end(),
                     [&](const core::FolderFileResult& record) { return record.sha256() == key; });
    return key.empty() || found == state.folder_records.end() ? nullptr : &*found;
}

// A website row names its record by SHA-256, or by its address when the download failed.
const core::WebsiteFileResult* website_record(const AppState& state, const RowMap& row) {
    const std::string key = row_record_key(row);
    if (key.empty()) {
        return nullptr;
    }
    for (const auto& record : state.website_records) {
        if (!record.sha256().empty() && record.sha256() == key) {
            return &record;
        }
    }
    for (const auto& record : state.website_records) {
        if (record.sha256().empty() && record.source_url == key) {
            return &record;
        }
    }
    return nullptr;
}

}  // namespace

RowCommands::RowCommands(CommandContext& context, ReportActions& reports, RowSource source)
    : context_(context), reports_(reports), source_(source) {}

std::optional<RowCommands::Target> RowCommands::target_of(const RowMap& row) const {
    const AppState& state = context_.state;
    Target target;
    switch (source_) {
        case RowSource::engines:
            if (!state.local_file) {
                return std::nullopt;
            }
            target.sha256 = state.local_file->sha256;
            target.path = state.local_file->path;
            target.reported = state.report.has_value();
            target.report_address =
                safe_report_address(state.report ? state.report->permalink : "", target.sha256);
            break;
        case RowSource::folder: {
            const core::FolderFileResult* record = folder_record(state, row);
            if (record == nullptr) {
                return std::nullopt;
            }
            target.sha256 = record->sha256();
            target.path = record->local_file.path;
            target.reported = record->report.has_value();
            target.report_address =
                safe_report_address(record->report ? record->report->permalink : "", target.sha256);
            break;
        }
        case RowSource::website: {
            const core::WebsiteFileResult* record = website_record(state, row);
            if (record == nullptr) {
                return std::nullopt;
            }
            target.sha256 = record->sha256();
            if (record->local_file) {
                target.path = record->local_file->path;
            }
            target.reported = record->report.has_value();
            if (!target.sha256.empty()) {
                target.report_address = safe_report_address(record->report_url(), target.sha256);
            }
            break;
        }
    }
    if (target.path && target.path->empty()) {
        target.path.reset();
    }
    return target;
}

bool RowCommands::row_action_available(RowAction action, const RowMap& row) {
    const std::optional<Target> target = target_of(row);
    if (!target) {
        return false;
    }
    switch (action) {
        case RowAction::copy_sha256:
            return !target->sha256.empty();
        case RowAction::copy_path:
        case RowAction::open_folder:
            return target->path.has_value();
        case RowAction::open_report:
            return !target->report_address.empty();
        case RowAction::prepare_report:
            return target->reported && target->path.has_value();
    }
    return false;
}

void RowCommands::copy_text(const std::string& text) {
    context_.dialogs.set_clipboard_text(text);
}

bool RowCommands::make_current(const RowMap& row) {
    AppState& state = context_.state;
    if (source_ == RowSource::folder) {
        const core::FolderFileResult* record = folder_record(state, row);
        if (record == nullptr || !record->report) {
            return false;
        }
        const core::FolderFileResult copy = *record;
        set_current_file(state, &copy);
    } else if (source_ == RowSource::website) {
        const core::WebsiteFileResult* record = website_record(state, row);
        if (record == nullptr || !record->report || !record->local_file) {
            return false;
        }
        const core::WebsiteFileResult copy = *record;
        set_current_file(state, copy);
    }
    return true;
}

void RowCommands::row_action(RowAction action, const RowMap& row) {
    const std::optional<Target> target = target_of(row);
    if (!target || !row_action_available(action, row)) {
        return;
    }
    Dialogs& dialogs = context_.dialogs;
    switch (action) {
        case RowAction::copy_sha256:
            copy_text(target->sha256);
            context_.add_activity("SHA-256 in die Zwischenablage kopiert.");
            break;
        case RowAction::copy_path:
            copy_text(support::path_to_utf8(*target->path));
            context_.add_activity("Pfad in die Zwischenablage kopiert.");
            break;
        case RowAction::open_folder: {
            const fs::path folder = target->path->parent_path();
            if (!dialogs.open_path(folder)) {
                dialogs.error("Ordner öffnen",
                              "Der Ordner konnte nicht geöffnet werden:\n" + support::path_to_utf8(folder),
                              context_.parent());
            }
            break;
        }
        case RowAction::open_report:
            dialogs.open_page(target->report_address, "Der VirusTotal-Bericht", context_.parent());
            break;
        case RowAction::prepare_report:
            if (make_current(row)) {
                reports_.prepare_reports();
            }
            break;
    }
}

}  // namespace mcd::gui
