#include "gui/dialogs/settings_dialogs.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <charconv>

#include <fmt/format.h>

#include "core/setup/config.h"
#include "core/setup/settings.h"
#include "core/support/text.h"
#include "core/website_workflow/cache_manager.h"
#include "gui/commands/user_file_error.h"
#include "gui/dialogs/dialogs.h"
#include "gui/dialogs/info_dialogs.h"
#include "gui/style/styles.h"
#include "gui/text.h"

namespace mcd::gui {

namespace fs = std::filesystem;

namespace {

constexpr int MIN_GIB = 1;
constexpr int MAX_GIB = 100;
constexpr int MIN_DAYS = 1;
constexpr int MAX_DAYS = 3650;

// A whole number with optional blanks around it and an optional sign, as typed.
std::optional<int> whole_number(const std::string& text) {
    std::string value = support::trim(text);
    if (!value.empty() && value.front() == '+') {
        value.erase(0, 1);
    }
    int number = 0;
    const char* end = value.data() + value.size();
    const auto [last, error] = std::from_chars(value.data(), end, number);
    if (value.empty() || error != std::errc() || last != end) {
        return std::nullopt;
    }
    return number;
}

QLineEdit* number_field(QWidget* parent, int value, const char* object_name) {
    auto* field = new QLineEdit(QString::number(value), parent);
    field->setObjectName(QString::fromLatin1(object_name));
    field->setFixedWidth(field->fontMetrics().averageCharWidth() * 8 + 16);
    return field;
}

}  // namespace

std::optional<CacheLimits> parse_cache_limits(const std::string& gib_text, const std::string& days_text) {
    const auto gib = whole_number(gib_text);
    const auto days = whole_number(days_text);
    if (!gib || !days || *gib < MIN_GIB || *gib > MAX_GIB || *days < MIN_DAYS || *days > MAX_DAYS) {
        return std::nullopt;
    }
    return CacheLimits{*gib, *days};
}

fs::path cache_folder_for_choice(const fs::path& chosen) {
    fs::path folder = chosen;
    if (!folder.has_filename() && folder.has_parent_path() && folder != folder.root_path()) {
        folder = folder.parent_path();  // "D:/Data/" names "Data"
    }
    const std::string name = support::casefold(support::path_to_utf8(folder.filename()));
    if (name == "website-cache" || name == "merlicondesk-websitecache") {
        return folder;
    }
    return folder / "MerliconDesk-WebsiteCache";
}

CacheSettingsDialog::CacheSettingsDialog(QWidget* parent, CacheDialogContext context)
    : QDialog(parent), context_(std::move(context)) {
    setObjectName(QStringLiteral("cacheSettingsDialog"));
    setWindowTitle(QStringLiteral("Webseiten-Cache verwalten"));
    setModal(true);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(14, 14, 14, 14);
    grid->setColumnStretch(1, 1);

    grid->addWidget(new QLabel(QStringLiteral("Cacheordner:"), this), 0, 0);
    path_ = new QLineEdit(qs(context_.settings.website_cache_directory), this);
    path_->setObjectName(QStringLiteral("cachePath"));
    path_->setMinimumWidth(path_->fontMetrics().averageCharWidth() * 72);
    grid->addWidget(path_, 0, 1);
    connect(add_button(QStringLiteral("Wählen…"), "cacheBrowse"), &QPushButton::clicked, this,
            &CacheSettingsDialog::browse);
    grid->addWidget(findChild<QPushButton*>(QStringLiteral("cacheBrowse")), 0, 2);
    connect(add_button(QStringLiteral("Standard"), "cacheDefault"), &QPushButton::clicked, this,
            &CacheSettingsDialog::use_default);
    grid->addWidget(findChild<QPushButton*>(QStringLiteral("cacheDefault")), 0, 3);

    const auto number_row = [&](int row, const QString& name, QLineEdit* field, const QString& unit) {
        grid->addWidget(new QLabel(name, this), row, 0);
        auto* cell = new QHBoxLayout;
        cell->addWidget(field);
        cell->addWidget(new QLabel(unit, this));
        cell->addStretch(1);
        grid->addLayout(cell, row, 1, 1, 3);
    };
    size_ = number_field(this, context_.settings.website_cache_max_gib, "cacheMaxGib");
    number_row(1, QStringLiteral("Maximale Größe:"), size_, QStringLiteral("GiB (1 bis 100)"));
    age_ = number_field(this, context_.settings.website_cache_max_age_days, "cacheMaxAge");
    number_row(2, QStringLiteral("Maximales Alter:"), age_, QStringLiteral("Tage (1 bis 3650)"));

    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("cacheStatus"));
    status_->setTextFormat(Qt::PlainText);
    set_style(status_, Style::Meta);
    grid->addWidget(status_, 3, 0, 1, 4, Qt::AlignLeft);

    auto* info = new QLabel(
        QStringLiteral("Abgelaufene und bei Platzbedarf die am längsten nicht genutzten Dateien werden vor "
                       "einem Webseiten-Scan entfernt. Ein Ordnerwechsel verschiebt vorhandene Dateien nicht "
                       "automatisch."),
        this);
    info->setWordWrap(true);
    // Wrapped at 760 px whatever the dialog's width, so its height is known in advance.
    info->setFixedWidth(760);
    info->setMinimumHeight(info->heightForWidth(760));
    set_style(info, Style::Info);
    grid->addWidget(info, 4, 0, 1, 4, Qt::AlignLeft);

    auto* buttons = new QHBoxLayout;
    QPushButton* clear = add_button(QStringLiteral("Cache leeren"), "cacheClear");
    connect(clear, &QPushButton::clicked, this, &CacheSettingsDialog::clear_cache);
    buttons->addWidget(clear);
    buttons->addStretch(1);
    QPushButton* cancel = add_button(QStringLiteral("Abbrechen"), "cacheCancel");
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    buttons->addSpacing(8);
    QPushButton* save_button = add_button(QStringLiteral("Speichern"), "cacheSave");
    save_button->setAutoDefault(false);
    connect(save_button, &QPushButton::clicked, this, &CacheSettingsDialog::save);
    buttons->addWidget(save_button);
    grid->addLayout(buttons, 5, 0, 1, 4);

    // Resizable in width only.
    grid->setSizeConstraint(QLayout::SetMinimumSize);
    setMaximumHeight(sizeHint().height());
    update_status();
    path_->setFocus();
}

QPushButton* CacheSettingsDialog::add_button(const QString& text, const char* object_name) {
    auto* button = new QPushButton(text, this);
    button->setObjectName(QString::fromLatin1(object_name));
    button->setAutoDefault(false);
    return button;
}

fs::path CacheSettingsDialog::cache_folder() const {
    return core::website_cache_directory(to_utf8(path_->text()));
}

void CacheSettingsDialog::update_status() {
    const fs::path folder = cache_folder();
    const core::WebsiteCacheStats stats = core::website_cache_stats(folder);
    status_->setText(qs(fmt::format("Aktueller Bestand: {} in {} EXE-Dateien\nTatsächlicher Pfad: {}",
                                    format_bytes(static_cast<double>(stats.bytes)), stats.files,
                                    support::path_to_utf8(folder))));
}

void CacheSettingsDialog::browse() {
    const fs::path parent = cache_folder().parent_path();
    std::error_code ec;
    PathChoice choice;
    choice.title = "Übergeordneten Ordner für den Webseiten-Cache wählen";
    choice.start = !parent.empty() && fs::is_directory(parent, ec) ? parent : core::data_dir();
    const auto chosen = context_.dialogs.choose_folder(choice, this);
    if (!chosen) {
        return;
    }
    path_->setText(qs(support::path_to_utf8(cache_folder_for_choice(*chosen))));
    update_status();
}

void CacheSettingsDialog::use_default() {
    path_->clear();
    update_status();
}

void CacheSettingsDialog::save() {
    const auto limits = parse_cache_limits(to_utf8(size_->text()), to_utf8(age_->text()));
    if (!limits) {
        context_.dialogs.error("Ungültige Cacheeinstellung",
                               "Bitte 1 bis 100 GiB und 1 bis 3650 Tage eingeben.", this);
        return;
    }
    context_.settings.website_cache_directory = support::trim(to_utf8(path_->text()));
    context_.settings.website_cache_max_gib = limits->max_gib;
    context_.settings.website_cache_max_age_days = limits->max_age_days;
    const bool saved = run_file_action(context_.dialogs, "Einstellung nicht gespeichert", this,
                                       [&] { context_.store.save(context_.settings); });
    if (!saved) {
        return;
    }
    context_.add_activity("Webseiten-Cacheeinstellungen gespeichert.");
    accept();
}

void CacheSettingsDialog::clear_cache() {
    if (context_.busy()) {
        context_.dialogs.warning("Cache wird verwendet",
                                 "Während eines laufenden Vorgangs kann der Cache nicht geleert werden.",
                                 this);
        return;
    }
    const fs::path folder = cache_folder();
    const core::WebsiteCacheStats stats = core::website_cache_stats(folder);
    if (stats.files == 0) {
        context_.dialogs.information("Webseiten-Cache", "Der Cache ist bereits leer.", this);
        return;
    }
    const std::string question =
        fmt::format("{} EXE-Dateien mit {} aus\n{}\n\nwirklich aus dem Cache entfernen?", stats.files,
                    format_bytes(static_cast<double>(stats.bytes)), support::path_to_utf8(folder));
    if (!context_.dialogs.ask_consent("Webseiten-Cache leeren", question, this)) {
        return;
    }
    core::WebsiteCacheClearResult result;
    if (!run_file_action(context_.dialogs, "Webseiten-Cache nicht geleert", this,
                         [&] { result = core::clear_website_cache(folder); })) {
        update_status();
        return;
    }
    update_status();
    context_.add_activity(fmt::format("Webseiten-Cache geleert: {} Dateien, {}.", result.files_removed,
                                      format_bytes(static_cast<double>(result.bytes_before))));
    context_.dialogs.information(
        "Webseiten-Cache geleert",
        fmt::format("{} Cachedateien wurden entfernt. Fremde Dateien blieben erhalten.",
                    result.files_removed),
        this);
}

}  // namespace mcd::gui
