#pragma once

#include <QDialog>

#include <string>

class QLabel;
class QPlainTextEdit;

namespace mcd::gui {

class Dialogs;

// A size as "0 Byte", "1023 Byte", "1.50 KiB" … "8.00 GiB"; negatives count as 0, TiB is the largest unit.
std::string format_bytes(double value);

// Texts of the "Hilfe" menu.
std::string help_text();
std::string privacy_text();

// A modal, read-only text over the window, 720 × 520, with "Schließen"; with `link` a line with the maker's
// website that opens it in the browser.
class TextDialog : public QDialog {
    Q_OBJECT

  public:
    TextDialog(QWidget* parent, Dialogs& dialogs, const std::string& title, const std::string& body,
               bool link = false);

    QPlainTextEdit* text_area() const { return text_; }
    // Null without `link`.
    QLabel* link_label() const { return link_; }
    // What a click on the website line does.
    void open_link();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    Dialogs& dialogs_;
    QPlainTextEdit* text_;
    QLabel* link_ = nullptr;
};

// Opens the read-only text dialog over `parent` (modal, without a nested event loop; it deletes itself
// when closed) and returns it.
QDialog* open_text_dialog(QWidget* parent, Dialogs& dialogs, const std::string& title,
                          const std::string& body, bool link = false);

}  // namespace mcd::gui
