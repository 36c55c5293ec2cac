/*
 * Builds styled buttons and padded group boxes, each handed to a Qt parent, and lets a combo box
 * run a callback before its list opens.
 */
#include "gui/views/scan_view_parts.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/widgets/tool_tip.h"

namespace mcd::gui {

QPushButton* view_button(const QString& text, QWidget* parent, const QString& tip, Style style) {
    auto* button = new QPushButton(text, parent);
    set_style(button, style);
    if (!tip.isEmpty()) {
        new ToolTip(button, tip);
    }
    return button;
}

QGroupBox* labelled_frame(const QString& title, int padding, QWidget* parent) {
    auto* frame = new QGroupBox(title, parent);
    frame->setContentsMargins(padding, padding, padding, padding);
    return frame;
}

void OpeningComboBox::showPopup() {
    if (on_opening) {
        on_opening();
    }
    // Comes after the callback, so entries the callback changes are in the list that opens.
    QComboBox::showPopup();
}

}  // namespace mcd::gui
