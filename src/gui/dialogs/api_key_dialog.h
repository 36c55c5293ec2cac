#pragma once

#include <QDialog>

#include <functional>
#include <string>

#include "core/service/key_check.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace mcd::gui {

class Dialogs;

// What the key dialog needs from the window.
struct ApiKeyDialogContext {
    Dialogs& dialogs;
    std::function<bool()> busy;                            // a job is running
    std::function<void()> key_changed;                     // the window looks for its key again
    std::function<void(const std::string&)> add_activity;  // an activity line
    // Checks a key with one counted request on the worker and calls `done` on the window's thread; an
    // empty key checks the key the window uses. False when no check could start.
    std::function<bool(const std::string& key, std::function<void(const core::KeyCheck&)> done)> check;
};

// "API-Schlüssel": a pasted key is trimmed, checked for its form, stored in the system's secret store,
// removed from it, or tested with one request. The dialog never shows a key back: the field hides what is
// typed and is emptied after storing, and the status names at most the last four digits.
class ApiKeyDialog : public QDialog {
    Q_OBJECT

  public:
    ApiKeyDialog(QWidget* parent, ApiKeyDialogContext context);

    QLineEdit* key_field() const { return key_; }
    QLabel* status_label() const { return status_; }
    QLabel* check_label() const { return check_; }

    // The buttons' actions.
    void save();
    void remove();
    void test();
    // Where the key is found now, without the key.
    void update_status();

  private:
    // False (after telling the user) while a job runs.
    bool idle();

    ApiKeyDialogContext context_;
    QLineEdit* key_;
    QLabel* status_;
    QLabel* check_;
    QPushButton* test_;
};

}  // namespace mcd::gui
