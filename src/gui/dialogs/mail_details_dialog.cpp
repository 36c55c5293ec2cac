#include "gui/dialogs/mail_details_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "core/support/text.h"
#include "gui/style/styles.h"
#include "gui/text.h"

namespace mcd::gui {

namespace {

std::string trimmed(const QString& text) {
    return to_utf8(text.trimmed());
}

QLabel* field_name(const char* text, QWidget* parent) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace

std::string initial_product_name(const core::LocalFileInfo* local_file, const std::string& product_name) {
    if (std::string product = support::trim(product_name); !product.empty()) {
        return product;
    }
    if (local_file == nullptr) {
        return {};
    }
    return support::path_to_utf8(local_file->path.filename().stem());
}

std::string initial_behavior(const std::string& product) {
    return product + " performs only the user-initiated function described in its documentation.";
}

MailDetailsDialog::MailDetailsDialog(QWidget* parent, const std::string& engine, const std::string& product,
                                     const std::string& download_url)
    : QDialog(parent) {
    setObjectName(QStringLiteral("mailDetailsDialog"));
    setWindowTitle(qs("E-Mail-Entwurf für " + engine));
    setModal(true);
    resize(760, 560);
    auto* grid = new QGridLayout(this);
    grid->setColumnStretch(1, 1);

    auto* note = new QLabel(
        QStringLiteral("Die App erzeugt eine ungesendete EML-Datei. Trage nur eine offiziell bestätigte "
                       "Herstelleradresse ein. Leere Felder können später im Mailprogramm ergänzt werden."),
        this);
    note->setWordWrap(true);
    note->setMaximumWidth(710);
    grid->addWidget(note, 0, 0, 1, 2);

    product_ = new QLineEdit(qs(product), this);
    product_->setObjectName(QStringLiteral("productField"));
    recipient_ = new QLineEdit(this);
    recipient_->setObjectName(QStringLiteral("recipientField"));
    download_ = new QLineEdit(qs(download_url), this);
    download_->setObjectName(QStringLiteral("downloadField"));
    behavior_ = new QPlainTextEdit(this);
    behavior_->setObjectName(QStringLiteral("behaviorField"));
    behavior_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    behavior_->setWordWrapMode(QTextOption::WordWrap);
    behavior_->setMinimumHeight(behavior_->fontMetrics().lineSpacing() * 10 + 12);
    behavior_->setPlainText(qs(initial_behavior(product)));

    grid->addWidget(field_name("Produkt:", this), 1, 0);
    grid->addWidget(product_, 1, 1);
    grid->addWidget(field_name("Empfänger (optional):", this), 2, 0);
    grid->addWidget(recipient_, 2, 1);
    grid->addWidget(field_name("Download-Adresse (optional):", this), 3, 0);
    grid->addWidget(download_, 3, 1);
    grid->addWidget(field_name("Erwartetes Programmverhalten:", this), 4, 0, Qt::AlignTop);
    grid->addWidget(behavior_, 4, 1);
    grid->setRowStretch(4, 1);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto* create = new QPushButton(QStringLiteral("Entwurf erzeugen"), this);
    create->setObjectName(QStringLiteral("createDraftButton"));
    set_style(create, Style::Primary);
    create->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    cancel->setObjectName(QStringLiteral("cancelDraftButton"));
    buttons->addWidget(create);
    buttons->addWidget(cancel);
    grid->addLayout(buttons, 5, 0, 1, 2);
    connect(create, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

core::MailDetails MailDetailsDialog::details() const {
    core::MailDetails details;
    details.product_name = trimmed(product_->text());
    details.recipient = trimmed(recipient_->text());
    details.download_url = trimmed(download_->text());
    details.expected_behavior = trimmed(behavior_->toPlainText());
    return details;
}

std::optional<core::MailDetails> ask_mail_details(QWidget* parent, const core::LocalFileInfo* local_file,
                                                  const core::EngineResult& detection,
                                                  const std::string& product_name,
                                                  const std::string& download_url) {
    MailDetailsDialog dialog(parent, detection.engine, initial_product_name(local_file, product_name),
                             support::trim(download_url));
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.details();
}

}  // namespace mcd::gui
