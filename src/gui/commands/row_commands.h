#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "gui/actions/table_actions.h"

namespace mcd::gui {

class CommandContext;
class ReportActions;

// What the rows of a result table stand for: the engines of the current file, or the files of a folder
// (or Windows-application) run or of a website scan.
enum class RowSource { engines, folder, website };

// The row menu and the copy command of one result table: copies the file's SHA-256 or path, opens its
// folder or its VirusTotal page, and prepares the vendor reports for it (the file becomes the current one,
// as after a double-click). Opening failures are told to the user.
class RowCommands : public TableActions {
  public:
    RowCommands(CommandContext& context, ReportActions& reports, RowSource source);

    bool row_action_available(RowAction action, const RowMap& row) override;
    void row_action(RowAction action, const RowMap& row) override;
    void copy_text(const std::string& text) override;

  private:
    // The file a row stands for.
    struct Target {
        std::string sha256;
        std::optional<std::filesystem::path> path;
        std::string report_address;
        bool reported = false;
    };
    std::optional<Target> target_of(const RowMap& row) const;
    // Makes the row's file the current file; false when it has no report to prepare texts from.
    bool make_current(const RowMap& row);

    CommandContext& context_;
    ReportActions& reports_;
    RowSource source_;
};

}  // namespace mcd::gui
