#include "gui/views/view_parts.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

#include "gui/main_window_crash.h"
#include "gui/widgets/detection_matrix.h"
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
    QComboBox::showPopup();
}

ResultsSection add_results_section(QGridLayout* grid, int row, QWidget* parent, ResultsSectionParts parts) {
    ResultsSection section;
    // A heading and the summary as plain text in the window's text colour: the summary is what the run
    // found, and a grey framed box made it look like a switched-off field.
    auto* summary_box = new QWidget(parent);
    summary_box->setObjectName(QStringLiteral("summaryBox"));
    auto* summary_layout = new QVBoxLayout(summary_box);
    summary_layout->setContentsMargins(0, 4, 0, 6);
    summary_layout->setSpacing(2);
    summary_layout->addWidget(styled_label(QStringLiteral("Zusammenfassung"), summary_box, Style::FieldName));
    section.summary = plain_label(parts.summary, summary_box, parts.summary_name);
    section.summary->setWordWrap(true);
    section.summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    summary_layout->addWidget(section.summary);
    grid->addWidget(summary_box, row++, 0);
    auto* hint = styled_label(parts.activation_hint, parent, Style::Safety);
    hint->setWordWrap(true);
    grid->addWidget(hint, row++, 0);
    if (parts.bar != nullptr) {
        grid->addWidget(parts.bar, row++, 0);
    }
    section.table = new SortableTable(parent, parts.columns, std::move(parts.table));
    section.table->setObjectName(QString::fromLatin1(parts.table_name));
    grid->addWidget(section.table, row, 0);
    grid->setRowStretch(row++, 1);
    section.matrix = new DetectionMatrix(parent);
    section.matrix->setContentsMargins(0, 6, 0, 10);
    grid->addWidget(section.matrix, row, 0);
    return section;
}

}  // namespace mcd::gui
