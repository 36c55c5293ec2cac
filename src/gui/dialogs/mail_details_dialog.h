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
    // `product` and `download_url` are the fields' first texts; the expected behaviour starts as an English
    // sentence with the product, since it goes into the English draft.
    MailDetailsDialog(QWidget* parent, const std::string& engine, const std::string& product,
                      const std::string& download_url = {});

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

// Shows the dialog and waits for it to close; nothing when the user cancelled. The product starts as
// `product_name` (the settings'), else the file's name; the download address as `download_url`.
std::optional<core::MailDetails> ask_mail_details(QWidget* parent, const core::LocalFileInfo* local_file,
                                                  const core::EngineResult& detection,
                                                  const std::string& product_name = {},
                                                  const std::string& download_url = {});

// The product name the dialog starts with: `product_name` when it is not blank, else the file's name
// without its last extension.
std::string initial_product_name(const core::LocalFileInfo* local_file, const std::string& product_name = {});

// The expected behaviour the dialog starts with, in English.
std::string initial_behavior(const std::string& product);

}  // namespace mcd::gui
