#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/vendor/submission_pack.h"
#include "gui/rows/row_map.h"

namespace mcd::gui {

class CommandContext;

inline constexpr const char* PACK_TITLE = "Meldepaket";
inline constexpr const char* PACK_RUNNING = "Meldepaket wird geschrieben";
inline constexpr const char* STATUS_PAGE_TITLE = "Statusseite";
// The status page the window saves, in the data folder, in both forms.
inline constexpr const char* STATUS_PAGE_NAME = "Meldestatus";

// The submission packs and the status page from the followed reports' view: the pack of the selected
// detection (with the detections of the same file that share its vendor's engine) is written on the
// worker, after the file at its known place proved to be the same content; the status page of all
// followed files goes into the data folder as Markdown and HTML.
class PackCommands {
  public:
    explicit PackCommands(CommandContext& context);

    void prepare_pack(const std::optional<RowMap>& row);
    void save_status_page();

    // The last packs written (tests read them).
    const std::vector<core::SubmissionPack>& last_packs() const { return last_packs_; }

  private:
    void pack_done(std::vector<core::SubmissionPack> packs);

    CommandContext& context_;
    std::vector<core::SubmissionPack> last_packs_;
};

}  // namespace mcd::gui
