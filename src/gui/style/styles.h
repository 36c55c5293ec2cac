#pragma once

#include <QObject>

class QApplication;
class QFont;
class QWidget;

namespace mcd::gui {

// The window's named styles. A widget names its style with set_style; one application style sheet keyed
// by the widget's "mcdStyle" property gives the look, so views never set fonts or colours themselves.
enum class Style {
    Button,  // every push button
    Primary,
    Nav,
    NavSelected,
    Toolbar,
    Hero,
    HeroSmall,
    Summary,
    Section,
    FieldName,
    Meta,
    Good,
    Warning,  // something the user has to set right, never in the colour of success
    Info,
    Safety,
    Rail,  // a frame
    RailLabel,
    RailTitle,
    RailSub,
    StepNumber,
    StepNumberInactive,
    Step,
    Checklist,
};

// The property value of a style, e.g. "Primary.TButton".
const char* style_name(Style style);

// Names the widget's style and lets the style sheet take effect at once.
void set_style(QWidget* widget, Style style);

// Whether the widget carries that named style.
bool has_style(const QWidget* widget, Style style);

// The style sheet with every named style; install_styles puts it on the application together with the
// default font "Tahoma" 10 pt (DejaVu Sans stands in where Tahoma is missing).
QString application_style_sheet();
void install_styles(QApplication& app);

// Fonts of the result tables: cells 10 pt, headings 9 pt bold.
QFont results_font();
QFont results_heading_font();

// Row heights of every result table: 44 px while cells wrap, 24 px while they are shortened.
inline constexpr int WRAPPED_ROW_HEIGHT = 44;
inline constexpr int SHORT_ROW_HEIGHT = 24;

}  // namespace mcd::gui
