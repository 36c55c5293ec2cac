#include "gui/dialogs/api_key_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include <stdexcept>

#include "core/setup/config.h"
#include "core/setup/key_store.h"
#include "gui/dialogs/dialogs.h"
#include "gui/style/styles.h"
#include "gui/text.h"
#include "platform/credentials.h"

namespace mcd::gui {

namespace {

const char* const TITLE = "API-Schlüssel";

std::string store_name() {
    return platform::credential_store_name();
}

QLabel* wrapped(const QString& text, QWidget* parent, const char* object_name = nullptr) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (object_name != nullptr) {
        label->setObjectName(QString::fromUtf8(object_name));
    }
    return label;
}

}  // namespace

ApiKeyDialog::ApiKeyDialog(QWidget* parent, ApiKeyDialogContext context)
    : QDialog(parent), context_(std::move(context)) {
    setObjectName(QStringLiteral("apiKeyDialog"));
    setWindowTitle(QString::fromUtf8(TITLE));
    setModal(true);
    resize(720, 280);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(14, 14, 14, 14);
    grid->setColumnStretch(1, 1);

    grid->addWidget(
        wrapped(qs("Den persönlichen API-Schlüssel aus dem VirusTotal-Konto hier einfügen (64 "
                   "Hexadezimalziffern; Leerzeichen und Zeilenumbrüche werden entfernt). Er wird im " +
                   store_name() +
                   " des Systems gespeichert, nie in einer Datei, und nicht wieder angezeigt. Ein aus dem "
                   "Menü gestartetes Programm sieht keine in einer Shell gesetzten Umgebungsvariablen; "
                   "der Schlüssel im " +
                   store_name() + " gilt dagegen überall."),
                this),
        0, 0, 1, 2);
    auto* name = new QLabel(QStringLiteral("Neuer Schlüssel:"), this);
    grid->addWidget(name, 1, 0);
    key_ = new QLineEdit(this);
    key_->setObjectName(QStringLiteral("apiKeyField"));
    // What is pasted is not shown, and cannot be copied out of the field again.
    key_->setEchoMode(QLineEdit::Password);
    key_->setPlaceholderText(QStringLiteral("64 Hexadezimalziffern einfügen"));
    grid->addWidget(key_, 1, 1);
    status_ = wrapped({}, this, "apiKeyStatus");
    set_style(status_, Style::Meta);
    grid->addWidget(status_, 2, 0, 1, 2);
    check_ = wrapped({}, this, "apiKeyCheck");
    grid->addWidget(check_, 3, 0, 1, 2);
    grid->setRowStretch(4, 1);

    auto* buttons = new QHBoxLayout();
    const auto button = [&](const char* text, const char* object_name) {
        auto* made = new QPushButton(QString::fromUtf8(text), this);
        made->setObjectName(QString::fromUtf8(object_name));
        made->setAutoDefault(false);
        return made;
    };
    auto* save_button = button("Speichern", "apiKeySaveButton");
    set_style(save_button, Style::Primary);
    auto* remove_button = button("Gespeicherten Schlüssel entfernen", "apiKeyRemoveButton");
    test_ = button("Testen (1 Anfrage)", "apiKeyTestButton");
    auto* close_button = button("Schließen", "apiKeyCloseButton");
    buttons->addWidget(save_button);
    buttons->addWidget(test_);
    buttons->addWidget(remove_button);
    buttons->addStretch(1);
    buttons->addWidget(close_button);
    grid->addLayout(buttons, 5, 0, 1, 2);
    connect(save_button, &QPushButton::clicked, this, [this] { save(); });
    connect(remove_button, &QPushButton::clicked, this, [this] { remove(); });
    connect(test_, &QPushButton::clicked, this, [this] { test(); });
    connect(close_button, &QPushButton::clicked, this, &QDialog::accept);

    update_status();
    key_->setFocus();
}

bool ApiKeyDialog::idle() {
    if (context_.busy()) {
        context_.dialogs.warning(
            TITLE,
            "Während eines laufenden Vorgangs kann der API-Schlüssel nicht geändert oder "
            "getestet werden.",
            this);
        return false;
    }
    return true;
}

void ApiKeyDialog::update_status() {
    const core::ApiKeyLookup lookup = core::lookup_api_key();
    std::string text;
    if (!lookup.key) {
        text = "Kein API-Schlüssel gefunden (weder in der Umgebung noch im " + store_name() + ").";
        if (!lookup.store_problem.empty()) {
            text += "\n" + lookup.store_problem;
        }
    } else if (lookup.key->source == platform::credential_source()) {
        text = "Gespeichert im " + store_name() + ": " + core::masked_api_key(lookup.key->value);
    } else {
        text = "In Verwendung: " + core::masked_api_key(lookup.key->value) + " aus " + lookup.key->source +
               "; die Umgebungsvariable hat Vorrang vor dem " + store_name() + ".";
    }
    if (lookup.key && !core::api_key_looks_valid(lookup.key->value)) {
        text += "\n" + std::string(core::API_KEY_FORM_PROBLEM);
    }
    status_->setText(qs(text));
}

void ApiKeyDialog::save() {
    const std::string key = core::normalized_api_key(to_utf8(key_->text()));
    if (key.empty()) {
        context_.dialogs.information(TITLE, "Bitte zuerst den API-Schlüssel in das Feld einfügen.", this);
        return;
    }
    if (!core::api_key_looks_valid(key)) {
        context_.dialogs.error(TITLE, std::string(core::API_KEY_FORM_PROBLEM), this);
        return;
    }
    if (!idle()) {
        return;
    }
    try {
        core::store_api_key(key);
    } catch (const platform::CredentialError& error) {
        context_.dialogs.error(TITLE, error.what(), this);
        return;
    }
    key_->clear();
    context_.add_activity("API-Schlüssel im " + store_name() + " gespeichert.");
    context_.key_changed();
    update_status();
    check_->clear();
}

void ApiKeyDialog::remove() {
    if (!idle()) {
        return;
    }
    if (!context_.dialogs.ask_yes_no(
            TITLE, "Den gespeicherten API-Schlüssel aus dem " + store_name() + " entfernen?", true, this)) {
        return;
    }
    bool removed = false;
    try {
        removed = core::remove_stored_api_key();
    } catch (const platform::CredentialError& error) {
        context_.dialogs.error(TITLE, error.what(), this);
        return;
    }
    if (!removed) {
        context_.dialogs.information(TITLE, "Im " + store_name() + " war kein API-Schlüssel gespeichert.",
                                     this);
        return;
    }
    context_.add_activity("API-Schlüssel aus dem " + store_name() + " entfernt.");
    context_.key_changed();
    update_status();
    check_->clear();
}

void ApiKeyDialog::test() {
    const std::string key = core::normalized_api_key(to_utf8(key_->text()));
    if (!key.empty() && !core::api_key_looks_valid(key)) {
        context_.dialogs.error(TITLE, std::string(core::API_KEY_FORM_PROBLEM), this);
        return;
    }
    if (!idle()) {
        return;
    }
    QPointer<ApiKeyDialog> self(this);
    const bool started = context_.check(key, [self](const core::KeyCheck& result) {
        if (self.isNull()) {
            return;
        }
        self->test_->setEnabled(true);
        std::string shown = result.message;
        for (const std::string& line : result.details) {
            shown += '\n';
            shown += line;
        }
        self->check_->setText(qs(shown));
        set_style(self->check_,
                  result.outcome == core::KeyCheckOutcome::accepted ? Style::Good : Style::Warning);
    });
    if (started) {
        test_->setEnabled(false);
        check_->setText(QStringLiteral("Test läuft: eine Anfrage an VirusTotal …"));
        set_style(check_, Style::Meta);
    }
}

}  // namespace mcd::gui
