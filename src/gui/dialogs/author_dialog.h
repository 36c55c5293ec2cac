#pragma once

#include <QDialog>

#include <string>

class QLabel;
class QLineEdit;

namespace mcd::core {
struct AppSettings;
class SettingsStore;
}  // namespace mcd::core

namespace mcd::gui {

class Dialogs;

// "Absender und Produkt": who signs the vendor reports and what product they are about (settings.json).
// With `required` the dialog comes before the first text and asks for a name or a company at least.
class AuthorDialog : public QDialog {
    Q_OBJECT

  public:
    AuthorDialog(QWidget* parent, core::AppSettings& settings, const core::SettingsStore& store,
                 Dialogs& dialogs, bool required);

    QLineEdit* name_field() const { return name_; }
    QLineEdit* company_field() const { return company_; }
    QLineEdit* email_field() const { return email_; }
    QLineEdit* product_field() const { return product_; }
    QLineEdit* download_field() const { return download_; }

    // Takes the fields into the settings and saves them; the dialog stays open when that fails or, when
    // required, name and company are both empty.
    void save();

  private:
    core::AppSettings& settings_;
    const core::SettingsStore& store_;
    Dialogs& dialogs_;
    bool required_;
    QLineEdit* name_;
    QLineEdit* company_;
    QLineEdit* email_;
    QLineEdit* product_;
    QLineEdit* download_;
};

}  // namespace mcd::gui
