#include "gui/commands/upload_review_commands.h"

#include <optional>

#include "core/support/text.h"
#include "gui/actions/folder_run_actions.h"
#include "gui/actions/website_scan_actions.h"
#include "gui/commands/command_context.h"
#include "gui/commands/windows_run_commands.h"
#include "gui/commands/windows_scope.h"
#include "gui/dialogs/scan_dialogs.h"
#include "gui/rows/row_keys.h"

namespace mcd::gui {

namespace {

std::string name_or_default(const std::string& name) {
    return name.empty() ? std::string("Datei") : name;
}

RowList review_rows(const AppState& state, bool folder) {
    RowList rows;
    if (folder) {
        for (const auto& record : state.folder_records) {
            if (record.status == "unknown") {
                rows.push_back(
                    {{ROW_FILE, name_or_default(support::path_to_utf8(record.local_file.path.filename()))},
                     {ROW_SHA256, record.sha256()},
                     {ROW_SHA256_FULL, record.sha256()},
                     {ROW_SOURCE, support::path_to_utf8(record.local_file.path)}});
            }
        }
        return rows;
    }
    for (const auto& record : state.website_records) {
        if (record.status == "unknown") {
            rows.push_back({{ROW_FILE, name_or_default(record.file_name())},
                            {ROW_SHA256, record.sha256()},
                            {ROW_SHA256_FULL, record.sha256().empty() ? record.source_url : record.sha256()},
                            {ROW_SOURCE, record.local_file ? support::path_to_utf8(record.local_file->path)
                                                           : record.source_url}});
        }
    }
    return rows;
}

}  // namespace

void UploadReviewCommands::open_upload_review(const std::string& source, const std::string& website_url) {
    const bool folder = source == REVIEW_FOLDER;
    open_upload_review_dialog(context_.parent(), review_rows(context_.state, folder),
                              [this, folder, website_url] {
                                  if (!folder) {
                                      websites_.start_website_scan(true, website_url);
                                      return;
                                  }
                                  const auto& selected = context_.state.selected_folder;
                                  const auto scope = selected ? windows_scope_of(*selected) : std::nullopt;
                                  if (scope && !scope->empty()) {
                                      // The records are those of a Windows check: continue it as one, with
                                      // its own upload option.
                                      windows_.start_windows_scope(*scope);
                                  } else {
                                      folders_.start_folder_run(true);
                                  }
                              });
}

}  // namespace mcd::gui
