#pragma once

namespace mcd::gui {

class PackCommands;
class TrackingView;

// The followed reports' view's buttons for the submission pack of the selected detection and for the
// status page ("packButton", "statusPageButton").
void add_pack_buttons(TrackingView& view, PackCommands& packs);

}  // namespace mcd::gui
