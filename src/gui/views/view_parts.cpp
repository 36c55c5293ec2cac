#include "gui/views/view_parts.h"

#include <QLabel>
#include <QPushButton>

#include <utility>

#include "gui/main_window_crash.h"
#include "gui/widgets/tool_tip.h"

namespace mcd::gui {

QLabel* styled_label(const QString& text, QWidget* parent, Style style, const char* object_name,
                     int wrap_width) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    if (object_name != nullptr) {
        label->setObjectName(QString::fromLatin1(object_name));
    }
    set_style(label, style);
    if (wrap_width > 0) {
        label->setWordWrap(true);
        label->setMaximumWidth(wrap_width);
    }
    return label;
}

QLabel* plain_label(const QString& text, QWidget* parent, const char* object_name) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    if (object_name != nullptr) {
        label->setObjectName(QString::fromLatin1(object_name));
    }
    return label;
}

QPushButton* action_button(const QString& text, QWidget* parent, const char* object_name,
                           std::function<void()> action, const QString& tip, Style style) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(object_name));
    set_style(button, style);
    QObject::connect(button, &QPushButton::clicked, button, guarded(std::move(action), "einer Schaltfläche"));
    if (!tip.isEmpty()) {
        new ToolTip(button, tip);
    }
    return button;
}

}  // namespace mcd::gui
