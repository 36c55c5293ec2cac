#pragma once

#include <QComboBox>
#include <QString>

#include <functional>

#include "gui/style/styles.h"

class QGroupBox;
class QLabel;
class QLayout;
class QPushButton;
class QWidget;

namespace mcd::gui {

// Widgets the folder and website views share.
QPushButton* view_button(const QString& text, QWidget* parent, const QString& tip = {},
                         Style style = Style::Button);
// A labelled frame with the given padding.
QGroupBox* labelled_frame(const QString& title, int padding, QWidget* parent);

// A drop-down list that says when it is about to open.
class OpeningComboBox : public QComboBox {
  public:
    using QComboBox::QComboBox;
    std::function<void()> on_opening;
    void showPopup() override;
};

}  // namespace mcd::gui
