#include "gui/dialogs/release_gate_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <chrono>
#include <filesystem>

#include "core/release_gate/settings_gate.h"
#include "core/setup/settings.h"
#include "core/support/paths.h"
#include "core/support/text.h"
#include "gui/dialogs/dialogs.h"
#include "gui/style/styles.h"
#include "gui/text.h"

namespace mcd::gui {

namespace {

const char* const TITLE = "Freigaberegeln";

std::string trimmed(const QLineEdit* field) {
    return to_utf8(field->text().trimmed());
}

}  // namespace

ReleaseGateDialog::ReleaseGateDialog(QWidget* parent, core::AppSettings& settings,
                                     const core::SettingsStore& store, Dialogs& dialogs)
    : QDialog(parent), settings_(settings), store_(store), dialogs_(dialogs) {
    setObjectName(QStringLiteral("releaseGateDialog"));
    setWindowTitle(QString::fromUtf8(TITLE));
    setModal(true);
    resize(680, 220);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(14, 14, 14, 14);
    grid->setColumnStretch(1, 1);

    auto* note = new QLabel(
        QStringLiteral(
            "Nach jedem Ordnerlauf und Webseiten-Scan zeigt die Zusammenfassung, ob der Stand freigegeben "
            "werden kann. Regeln, durch Kommas getrennt: any (jede Erkennung), engines:N (mindestens N "
            "Engines), percent:P (mindestens P % der Engines), major (ein großer Hersteller), new (neu "
            "seit dem vorigen Lauf), unknown (unbekannt und nicht hochgeladen). Ohne Regeln gibt es kein "
            "Urteil. Die Freigabeliste ist dieselbe JSON-Datei wie für --allow."),
        this);
    note->setTextFormat(Qt::PlainText);
    note->setWordWrap(true);
    grid->addWidget(note, 0, 0, 1, 3);

    rules_ = new QLineEdit(qs(settings.release_fail_on), this);
    rules_->setObjectName(QStringLiteral("releaseRulesField"));
    rules_->setPlaceholderText(QStringLiteral("zum Beispiel major,engines:3"));
    allow_ = new QLineEdit(qs(settings.release_allow_file), this);
    allow_->setObjectName(QStringLiteral("releaseAllowField"));
    allow_->setPlaceholderText(QStringLiteral("keine"));
    auto* rules_label = new QLabel(QStringLiteral("Regeln:"), this);
    rules_label->setBuddy(rules_);
    auto* allow_label = new QLabel(QStringLiteral("Freigabeliste (optional):"), this);
    allow_label->setBuddy(allow_);
    auto* browse = new QPushButton(QStringLiteral("Datei wählen…"), this);
    browse->setObjectName(QStringLiteral("releaseAllowBrowse"));
    grid->addWidget(rules_label, 1, 0);
    grid->addWidget(rules_, 1, 1, 1, 2);
    grid->addWidget(allow_label, 2, 0);
    grid->addWidget(allow_, 2, 1);
    grid->addWidget(browse, 2, 2);
    grid->setRowStretch(3, 1);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto* save_button = new QPushButton(QStringLiteral("Speichern"), this);
    save_button->setObjectName(QStringLiteral("releaseSaveButton"));
    set_style(save_button, Style::Primary);
    save_button->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    cancel->setObjectName(QStringLiteral("releaseCancelButton"));
    buttons->addWidget(save_button);
    buttons->addSpacing(8);
    buttons->addWidget(cancel);
    grid->addLayout(buttons, 4, 0, 1, 3);
    connect(browse, &QPushButton::clicked, this, [this] {
        const std::string typed = trimmed(allow_);
        PathChoice choice{
            TITLE, typed.empty() ? std::filesystem::path() : support::utf8_to_path(typed).parent_path(),
            "JSON-Dateien (*.json);;Alle Dateien (*)"};
        if (const auto chosen = dialogs_.choose_file(choice, this)) {
            allow_->setText(qs(support::path_to_utf8(*chosen)));
        }
    });
    connect(save_button, &QPushButton::clicked, this, [this] { save(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    rules_->setFocus();
}

void ReleaseGateDialog::save() {
    core::AppSettings changed = settings_;
    changed.release_fail_on = trimmed(rules_);
    const std::string allow = trimmed(allow_);
    // The runs read the list from wherever the program was started: the setting keeps the full path.
    changed.release_allow_file =
        allow.empty() ? std::string()
                      : support::path_to_utf8(support::make_absolute(support::utf8_to_path(allow)));
    if (changed.release_fail_on.empty() && !changed.release_allow_file.empty()) {
        dialogs_.warning(TITLE, "Eine Freigabeliste wirkt nur zusammen mit Regeln: bitte Regeln angeben.",
                         this);
        return;
    }
    try {
        core::settings_gate_policy(changed, std::chrono::system_clock::now());
    } catch (const core::GateConfigError& error) {
        dialogs_.warning(TITLE, error.what(), this);
        return;
    }
    try {
        store_.save(changed);
    } catch (const std::filesystem::filesystem_error& error) {
        dialogs_.error("Einstellung nicht gespeichert", error.what(), this);
        return;
    }
    settings_ = changed;
    accept();
}

}  // namespace mcd::gui
