#pragma once

#include <QDialog>

#include <optional>
#include <string>

#include "core/vendor/report_texts.h"

class QLineEdit;
class QPlainTextEdit;

namespace mcd::gui {

// The details of an e-mail draft: product, recipient, download address and expected behaviour. Modal
// over the window; "Entwurf erzeugen" accepts, "Abbrechen" and the close button reject.
class MailDetailsDialog : public QDialog {
    Q_OBJECT

  public:
    MailDetailsDialog(QWidget* parent, const std::string& engine, const std::string& product);

    // The four fields, each trimmed of blanks and line breaks at both ends.
    core::MailDetails details() const;

    QLineEdit* product_field() const { return product_; }
    QLineEdit* recipient_field() const { return recipient_; }
    QLineEdit* download_field() const { return download_; }
    QPlainTextEdit* behavior_field() const { return behavior_; }

  private:
    QLineEdit* product_;
    QLineEdit* recipient_;
    QLineEdit* download_;
    QPlainTextEdit* behavior_;
};

// Shows the dialog and waits for it to close; nothing when the user cancelled.
std::optional<core::MailDetails> ask_mail_details(QWidget* parent, const core::LocalFileInfo* local_file,
                                                  const core::EngineResult& detection);

// The product name the dialog starts with: the file's name without its last extension.
std::string initial_product_name(const core::LocalFileInfo* local_file);

}  // namespace mcd::gui
