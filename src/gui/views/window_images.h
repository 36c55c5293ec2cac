#pragma once

#include <QPixmap>

namespace mcd::gui {

// The program's pictures the views show: the 96 × 96 logo and the 32 × 32 window icon.
struct WindowImages {
    QPixmap logo;
    QPixmap icon;
};

}  // namespace mcd::gui
