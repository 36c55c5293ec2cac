#pragma once

#include <QString>

#include <functional>

#include "gui/style/styles.h"

class QLabel;
class QPushButton;
class QWidget;

namespace mcd::gui {

// Small builders the single-file views share.

// A plain-text label in a named style.
// A plain-text label in a named style; with a wrap width it breaks its lines at that width.
QLabel* styled_label(const QString& text, QWidget* parent, Style style, const char* object_name = nullptr,
                     int wrap_width = 0);

// A plain-text label without a named style.
QLabel* plain_label(const QString& text, QWidget* parent, const char* object_name = nullptr);

// A push button with an optional style, a tip (empty: none) and a click action guarded like every
// window callback.
QPushButton* action_button(const QString& text, QWidget* parent, const char* object_name,
                           std::function<void()> action, const QString& tip = {},
                           Style style = Style::Button);

}  // namespace mcd::gui
