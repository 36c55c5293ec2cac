#include "gui/dialogs/mark_sent_dialog.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "core/tracking/tracked_entry.h"
#include "gui/text.h"

namespace mcd::gui {

namespace {

QLabel* field_name(const char* text, QWidget* parent, QWidget* buddy) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setTextFormat(Qt::PlainText);
    label->setBuddy(buddy);
    return label;
}

}  // namespace

MarkSentDialog::MarkSentDialog(QWidget* parent, const std::string& file, const std::string& engine,
                               QDate today)
    : QDialog(parent) {
    setObjectName(QStringLiteral("markSentDialog"));
    setWindowTitle(qs("Als gesendet markieren – " + engine));
    setModal(true);
    auto* grid = new QGridLayout(this);
    grid->setColumnStretch(1, 1);

    auto* intro = new QLabel(qs("Meldung zu " + file + " an " + engine +
                                ". Die App hat nichts versendet; hier wird nur festgehalten, wann und wie "
                                "du sie abgeschickt hast. Die Nachprüfungen zählen ab diesem Tag."),
                             this);
    intro->setTextFormat(Qt::PlainText);
    intro->setWordWrap(true);
    intro->setMinimumWidth(420);
    intro->setMaximumWidth(560);
    grid->addWidget(intro, 0, 0, 1, 2);

    date_ = new QDateEdit(today, this);
    date_->setObjectName(QStringLiteral("sentDateField"));
    date_->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    date_->setCalendarPopup(true);
    date_->setMaximumDate(today);
    channel_ = new QComboBox(this);
    channel_->setObjectName(QStringLiteral("sentChannelField"));
    for (const std::string_view channel : core::SEND_CHANNELS) {
        channel_->addItem(qs(std::string(channel)));
    }
    ticket_ = new QLineEdit(this);
    ticket_->setObjectName(QStringLiteral("sentTicketField"));
    ticket_->setPlaceholderText(QStringLiteral("z. B. aus der Antwort des Herstellers"));
    note_ = new QLineEdit(this);
    note_->setObjectName(QStringLiteral("sentNoteField"));

    grid->addWidget(field_name("&Gesendet am:", this, date_), 1, 0);
    grid->addWidget(date_, 1, 1, Qt::AlignLeft);
    grid->addWidget(field_name("&Weg:", this, channel_), 2, 0);
    grid->addWidget(channel_, 2, 1, Qt::AlignLeft);
    grid->addWidget(field_name("&Ticketnummer (optional):", this, ticket_), 3, 0);
    grid->addWidget(ticket_, 3, 1);
    grid->addWidget(field_name("&Notiz (optional):", this, note_), 4, 0);
    grid->addWidget(note_, 4, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    ok_ = new QPushButton(QStringLiteral("Als gesendet &markieren"), this);
    ok_->setObjectName(QStringLiteral("markSentOkButton"));
    ok_->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    cancel->setObjectName(QStringLiteral("markSentCancelButton"));
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(ok_);
    buttons->addWidget(cancel);
    grid->addLayout(buttons, 5, 0, 1, 2);
}

SentDetails MarkSentDialog::details() const {
    return {date_->date(), to_utf8(channel_->currentText()), to_utf8(ticket_->text().trimmed()),
            to_utf8(note_->text().trimmed())};
}

}  // namespace mcd::gui
