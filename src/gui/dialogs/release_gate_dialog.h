#pragma once

#include <QDialog>

class QLineEdit;

namespace mcd::core {
struct AppSettings;
class SettingsStore;
}  // namespace mcd::core

namespace mcd::gui {

class Dialogs;

// "Freigaberegeln": the release policy that folder runs and website scans of the window are judged by
// (the rules of --fail-on and an allow file, in settings.json). Each finished run then shows its verdict
// line ("Freigabe: erteilt" or "Freigabe: verweigert – …").
class ReleaseGateDialog : public QDialog {
    Q_OBJECT

  public:
    ReleaseGateDialog(QWidget* parent, core::AppSettings& settings, const core::SettingsStore& store,
                      Dialogs& dialogs);

    QLineEdit* rules_field() const { return rules_; }
    QLineEdit* allow_field() const { return allow_; }

    // Checks the rules and the allow file, takes them into the settings and saves them; the dialog stays
    // open with a warning when they cannot be used or the save fails.
    void save();

  private:
    core::AppSettings& settings_;
    const core::SettingsStore& store_;
    Dialogs& dialogs_;
    QLineEdit* rules_;
    QLineEdit* allow_;
};

}  // namespace mcd::gui
