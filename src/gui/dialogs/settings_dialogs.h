#pragma once

#include <QDialog>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

namespace mcd::core {
struct AppSettings;
class SettingsStore;
}  // namespace mcd::core

namespace mcd::gui {

class Dialogs;

// What the website cache dialog needs from the window.
struct CacheDialogContext {
    core::AppSettings& settings;
    const core::SettingsStore& store;
    Dialogs& dialogs;
    std::function<bool()> busy;                            // a job is running
    std::function<void(const std::string&)> add_activity;  // an activity line
};

// The limits the dialog accepts; absent when a field is no whole number or out of range.
struct CacheLimits {
    int max_gib = 0;
    int max_age_days = 0;
};
std::optional<CacheLimits> parse_cache_limits(const std::string& gib_text, const std::string& days_text);

// The cache folder a chosen folder stands for: itself when it already is a cache folder ("website-cache",
// "MerliconDesk-WebsiteCache", any letter case), else a "MerliconDesk-WebsiteCache" folder inside it.
std::filesystem::path cache_folder_for_choice(const std::filesystem::path& chosen);

// "Webseiten-Cache verwalten": the cache folder, size and age limits, clearing the cache.
class CacheSettingsDialog : public QDialog {
    Q_OBJECT

  public:
    CacheSettingsDialog(QWidget* parent, CacheDialogContext context);

    QLineEdit* path_field() const { return path_; }
    QLineEdit* size_field() const { return size_; }
    QLineEdit* age_field() const { return age_; }
    QLabel* status_label() const { return status_; }

    // The buttons' actions.
    void browse();
    void use_default();
    void save();
    void clear_cache();

    // The folder the path field stands for (the default folder when it is empty).
    std::filesystem::path cache_folder() const;
    void update_status();

  private:
    QPushButton* add_button(const QString& text, const char* object_name);

    CacheDialogContext context_;
    QLineEdit* path_;
    QLineEdit* size_;
    QLineEdit* age_;
    QLabel* status_;
};

}  // namespace mcd::gui
