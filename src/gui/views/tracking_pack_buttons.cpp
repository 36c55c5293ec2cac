#include "gui/views/tracking_pack_buttons.h"

#include <QPushButton>

#include "gui/commands/pack_commands.h"
#include "gui/views/tracking_view.h"
#include "gui/views/view_parts.h"
#include "gui/widgets/sortable_table.h"

namespace mcd::gui {

void add_pack_buttons(TrackingView& view, PackCommands& packs) {
    view.add_action(action_button(
        QStringLiteral("Meldepaket"), &view, "packButton",
        [&view, &packs] { packs.prepare_pack(view.table()->selected_row()); },
        QStringLiteral("Für die gewählte Erkennung die Probe als ZIP mit dem Kennwort des Herstellers, den "
                       "Entwurf, die Formularwerte und eine Anleitung in prepared-reports schreiben.")));
    view.add_action(action_button(
        QStringLiteral("Status"), &view, "statusPageButton", [&packs] { packs.save_status_page(); },
        QStringLiteral(
            "Statusseite: den Stand aller verfolgten Dateien als Meldestatus.md und Meldestatus.html in den "
            "Datenordner schreiben; ein zweites Speichern ersetzt nur den eigenen Block.")));
}

}  // namespace mcd::gui
