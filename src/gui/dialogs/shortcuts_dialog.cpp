#include "gui/dialogs/shortcuts_dialog.h"

#include <algorithm>

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "gui/style/styles.h"

namespace mcd::gui {

ShortcutsDialog::ShortcutsDialog(QWidget* parent, const std::vector<ShortcutEntry>& entries)
    : QDialog(parent) {
    setObjectName(QStringLiteral("shortcutsDialog"));
    setWindowTitle(QStringLiteral("Tastenkürzel"));
    auto* column = new QVBoxLayout(this);
    auto* area = new QScrollArea(this);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* page = new QWidget(area);
    auto* grid = new QGridLayout(page);
    grid->setHorizontalSpacing(18);
    grid->setVerticalSpacing(4);
    grid->setColumnStretch(1, 1);
    int row = 0;
    for (const ShortcutEntry& entry : entries) {
        if (entry.keys.isEmpty()) {
            auto* heading = new QLabel(entry.meaning, page);
            heading->setTextFormat(Qt::PlainText);
            set_style(heading, Style::Section);
            heading->setContentsMargins(0, row == 0 ? 0 : 8, 0, 2);
            grid->addWidget(heading, row++, 0, 1, 2);
            continue;
        }
        auto* keys = new QLabel(entry.keys, page);
        keys->setTextFormat(Qt::PlainText);
        keys->setObjectName(QStringLiteral("shortcutKeys"));
        set_style(keys, Style::FieldName);
        auto* meaning = new QLabel(entry.meaning, page);
        meaning->setTextFormat(Qt::PlainText);
        grid->addWidget(keys, row, 0, Qt::AlignLeft | Qt::AlignTop);
        grid->addWidget(meaning, row++, 1);
        keys_.append(entry.keys);
    }
    grid->setRowStretch(row, 1);
    area->setWidget(page);
    // As wide as the longest line, so that nothing is cut or wrapped; only the height may scroll.
    area->setMinimumWidth(page->sizeHint().width() + area->verticalScrollBar()->sizeHint().width() + 4);
    column->addWidget(area, 1);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* close = buttons->addButton(QStringLiteral("Schließen"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("closeButton"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    column->addWidget(buttons);
    resize(sizeHint().width(), std::min(page->sizeHint().height() + 80, 600));
}

QStringList ShortcutsDialog::listed_keys() const {
    return keys_;
}

}  // namespace mcd::gui
