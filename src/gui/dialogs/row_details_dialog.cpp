#include "gui/dialogs/row_details_dialog.h"

#include <QFont>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/text.h"

namespace mcd::gui {

namespace {

struct DetailLine {
    const char* key;
    const char* label;
};

constexpr DetailLine DETAIL_LINES[] = {
    {"engine", "Hersteller"},      {"result", "Erkennung"},  {"category_de", "Kategorie"},
    {"version", "Engine-Version"}, {"update", "Datenstand"}, {"status", "Status"},
};

}  // namespace

std::string row_details_text(const RowMap& row) {
    std::string text;
    for (const DetailLine& line : DETAIL_LINES) {
        const auto found = row.find(line.key);
        if (found == row.end()) {
            continue;
        }
        text +=
            std::string(line.label) + ":\n" + (found->second.empty() ? EMPTY_MARK : found->second) + "\n\n";
    }
    return text;
}

RowDetailsDialog::RowDetailsDialog(QWidget* parent, const RowMap& row) : QDialog(parent) {
    setObjectName(QStringLiteral("rowDetailsDialog"));
    setWindowTitle(QStringLiteral("Vollständige Ergebnisdetails"));
    setModal(true);
    resize(720, 430);
    auto* layout = new QVBoxLayout(this);
    text_ = new QPlainTextEdit(this);
    text_->setObjectName(QStringLiteral("rowDetailsText"));
    text_->setReadOnly(true);
    text_->setWordWrapMode(QTextOption::WordWrap);
    text_->setFont(QFont(QStringLiteral("Tahoma"), 10));
    text_->document()->setDocumentMargin(12);
    text_->setPlainText(qs(row_details_text(row)));
    layout->addWidget(text_, 1);
    auto* close = new QPushButton(QStringLiteral("Schließen"), this);
    close->setObjectName(QStringLiteral("closeButton"));
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace mcd::gui
