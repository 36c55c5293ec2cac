#include "gui/style/styles.h"

#include <QApplication>
#include <QFont>
#include <QStyle>
#include <QWidget>

namespace mcd::gui {

namespace {

constexpr const char* STYLE_PROPERTY = "mcdStyle";
constexpr const char* FONT_FACE = "Tahoma";

struct StyleRule {
    Style style;
    const char* name;
    const char* widget;  // the widget class the rule applies to
    const char* body;
};

// Paddings are horizontal × vertical as the names' rules give them.
constexpr StyleRule RULES[] = {
    {Style::Button, "TButton", "QPushButton", "padding: 6px 10px; font-size: 10pt;"},
    {Style::Primary, "Primary.TButton", "QPushButton",
     "padding: 8px 16px; font-weight: bold; font-size: 11pt;"},
    {Style::Nav, "Nav.TButton", "QAbstractButton", "padding: 4px 7px; font-weight: bold; font-size: 9pt;"},
    {Style::NavSelected, "NavSelected.TButton", "QAbstractButton",
     "padding: 4px 7px; font-weight: bold; font-size: 9pt; color: #0b4ea2;"},
    {Style::Toolbar, "Toolbar.TButton", "QAbstractButton", "padding: 4px 8px; font-size: 9pt;"},
    {Style::Hero, "Hero.TLabel", "QLabel", "font-weight: bold; font-size: 18pt;"},
    {Style::HeroSmall, "HeroSmall.TLabel", "QLabel", "font-weight: bold; font-size: 12pt;"},
    {Style::Summary, "Summary.TLabel", "QLabel", "font-weight: bold; font-size: 12pt;"},
    {Style::Section, "Section.TLabel", "QLabel", "font-weight: bold; font-size: 11pt;"},
    {Style::FieldName, "FieldName.TLabel", "QLabel", "font-weight: bold; font-size: 10pt;"},
    {Style::Meta, "Meta.TLabel", "QLabel", "color: #3d4755;"},
    {Style::Good, "Good.TLabel", "QLabel", "color: #1b7f24; font-weight: bold; font-size: 10pt;"},
    {Style::Warning, "Warning.TLabel", "QLabel", "color: #a63f00; font-weight: bold; font-size: 10pt;"},
    {Style::Info, "Info.TLabel", "QLabel", "color: #244f8f;"},
    {Style::Safety, "Safety.TLabel", "QLabel", "color: #183f80; font-weight: bold; font-size: 10pt;"},
    {Style::Rail, "Rail.TFrame", "QFrame", "background: #e6f0fb;"},
    {Style::RailLabel, "Rail.TLabel", "QLabel", "background: #e6f0fb;"},
    {Style::RailTitle, "RailTitle.TLabel", "QLabel",
     "background: #e6f0fb; font-weight: bold; font-size: 14pt;"},
    {Style::RailSub, "RailSub.TLabel", "QLabel", "background: #e6f0fb; color: #5f6874;"},
    {Style::StepNumber, "StepNumber.TLabel", "QLabel",
     "background: #174eaa; color: #ffffff; font-weight: bold; font-size: 13pt; padding: 6px;"},
    {Style::StepNumberInactive, "StepNumberInactive.TLabel", "QLabel",
     "background: #f7f7f7; color: #202020; font-size: 13pt; padding: 6px; border: 1px solid #202020;"},
    {Style::Step, "Step.TLabel", "QLabel", "background: #e6f0fb; font-weight: bold; font-size: 11pt;"},
    {Style::Checklist, "Checklist.TLabel", "QLabel",
     "background: #eef5fd; font-weight: bold; font-size: 10pt; border: 2px groove #b8c4d2;"},
};

// The keyboard focus is always plain to see: a dark blue frame around the focused control (buttons get
// it as their focus rectangle, fields and tables as their border).
constexpr const char* FOCUS_RULES =
    "*:focus { outline: 2px solid #0b4ea2; }\n"
    "QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QAbstractItemView:focus "
    "{ border: 2px solid #0b4ea2; }\n"
    "QComboBox:focus { border: 2px solid #0b4ea2; border-radius: 2px; padding: 1px 6px; }\n"
    "QCheckBox:focus, QRadioButton:focus { border: 1px solid transparent; }\n";

}  // namespace

const char* style_name(Style style) {
    for (const StyleRule& rule : RULES) {
        if (rule.style == style) {
            return rule.name;
        }
    }
    return "";
}

void set_style(QWidget* widget, Style style) {
    widget->setProperty(STYLE_PROPERTY, QString::fromLatin1(style_name(style)));
    // A property change alone does not re-evaluate the selectors.
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

bool has_style(const QWidget* widget, Style style) {
    return widget->property(STYLE_PROPERTY).toString() == QLatin1String(style_name(style));
}

QString application_style_sheet() {
    QString sheet;
    for (const StyleRule& rule : RULES) {
        if (rule.style == Style::Button) {
            sheet += QStringLiteral("QPushButton { %1 }\n").arg(QLatin1String(rule.body));  // every button
        }
        sheet += QStringLiteral("%1[%2=\"%3\"] { %4 }\n")
                     .arg(QLatin1String(rule.widget), QLatin1String(STYLE_PROPERTY), QLatin1String(rule.name),
                          QLatin1String(rule.body));
    }
    sheet += QLatin1String(FOCUS_RULES);
    return sheet;
}

void install_styles(QApplication& app) {
    QFont font(QString::fromLatin1(FONT_FACE), 10);
    font.setStyleHint(QFont::SansSerif);
    app.setFont(font);
    app.setStyleSheet(application_style_sheet());
}

QFont results_font() {
    QFont font(QString::fromLatin1(FONT_FACE), 10);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

QFont results_heading_font() {
    QFont font(QString::fromLatin1(FONT_FACE), 9, QFont::Bold);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

}  // namespace mcd::gui
