#include "gui/dialogs/author_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <filesystem>

#include "core/setup/settings.h"
#include "core/support/text.h"
#include "gui/dialogs/dialogs.h"
#include "gui/style/styles.h"
#include "gui/text.h"

namespace mcd::gui {

namespace {

const char* const TITLE = "Absender und Produkt";

QLineEdit* field(const std::string& text, const char* object_name, QWidget* parent) {
    auto* made = new QLineEdit(qs(text), parent);
    made->setObjectName(QString::fromUtf8(object_name));
    return made;
}

std::string trimmed(const QLineEdit* field) {
    return to_utf8(field->text().trimmed());
}

}  // namespace

AuthorDialog::AuthorDialog(QWidget* parent, core::AppSettings& settings, const core::SettingsStore& store,
                           Dialogs& dialogs, bool required)
    : QDialog(parent), settings_(settings), store_(store), dialogs_(dialogs), required_(required) {
    setObjectName(QStringLiteral("authorDialog"));
    setWindowTitle(QString::fromUtf8(TITLE));
    setModal(true);
    resize(680, 290);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(14, 14, 14, 14);
    grid->setColumnStretch(1, 1);

    auto* note = new QLabel(
        required
            ? QStringLiteral("Bevor der erste Meldetext entsteht: Mit welchem Namen und welcher Firma sollen "
                             "die Texte und E-Mail-Entwürfe an die Hersteller unterschrieben werden? Die "
                             "Angaben werden in den Einstellungen gespeichert und lassen sich unter "
                             "„Extras → Absender und Produkt…“ ändern.")
            : QStringLiteral("Mit diesen Angaben werden die Meldetexte und E-Mail-Entwürfe an die Hersteller "
                             "unterschrieben. Ohne Produktname gilt der Dateiname."),
        this);
    note->setTextFormat(Qt::PlainText);
    note->setWordWrap(true);
    grid->addWidget(note, 0, 0, 1, 2);

    name_ = field(settings.author_name, "authorNameField", this);
    company_ = field(settings.author_company, "authorCompanyField", this);
    email_ = field(settings.author_email, "authorEmailField", this);
    product_ = field(settings.product_name, "productNameField", this);
    download_ = field(settings.product_download_url, "productDownloadField", this);
    const std::pair<const char*, QLineEdit*> rows[] = {
        {"Name:", name_},
        {"Firma:", company_},
        {"E-Mail-Adresse (optional):", email_},
        {"Produktname (optional):", product_},
        {"Download-Adresse (optional):", download_},
    };
    int row = 1;
    for (const auto& [label, edit] : rows) {
        auto* name = new QLabel(QString::fromUtf8(label), this);
        name->setTextFormat(Qt::PlainText);
        grid->addWidget(name, row, 0);
        grid->addWidget(edit, row, 1);
        ++row;
    }
    grid->setRowStretch(row, 1);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto* save_button = new QPushButton(QStringLiteral("Speichern"), this);
    save_button->setObjectName(QStringLiteral("authorSaveButton"));
    set_style(save_button, Style::Primary);
    save_button->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    cancel->setObjectName(QStringLiteral("authorCancelButton"));
    buttons->addWidget(save_button);
    buttons->addSpacing(8);
    buttons->addWidget(cancel);
    grid->addLayout(buttons, row + 1, 0, 1, 2);
    connect(save_button, &QPushButton::clicked, this, [this] { save(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    name_->setFocus();
}

void AuthorDialog::save() {
    if (required_ && trimmed(name_).empty() && trimmed(company_).empty()) {
        dialogs_.warning(TITLE, "Bitte einen Namen oder eine Firma angeben.", this);
        return;
    }
    settings_.author_name = trimmed(name_);
    settings_.author_company = trimmed(company_);
    settings_.author_email = trimmed(email_);
    settings_.product_name = trimmed(product_);
    settings_.product_download_url = trimmed(download_);
    try {
        store_.save(settings_);
    } catch (const std::filesystem::filesystem_error& error) {
        // The values stay in effect for this program run.
        dialogs_.error("Einstellung nicht gespeichert", error.what(), this);
        return;
    }
    accept();
}

}  // namespace mcd::gui
