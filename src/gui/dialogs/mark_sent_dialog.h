#pragma once

#include <QDate>
#include <QDialog>

#include <string>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;

namespace mcd::gui {

// What the user says about a sent report.
struct SentDetails {
    QDate date;
    std::string channel;  // one of the tracker's channels
    std::string ticket;   // trimmed; may be empty
    std::string note;     // trimmed; may be empty
};

// "Als gesendet markieren": the day the report went out (today at most), the channel, an optional ticket
// number and note. Modal over the window; "Als gesendet markieren" accepts, "Abbrechen" rejects.
class MarkSentDialog : public QDialog {
    Q_OBJECT

  public:
    // `file` and `engine` name the detection; `today` is the last day the date field allows.
    MarkSentDialog(QWidget* parent, const std::string& file, const std::string& engine, QDate today);

    SentDetails details() const;

    QDateEdit* date_field() const { return date_; }
    QComboBox* channel_field() const { return channel_; }
    QLineEdit* ticket_field() const { return ticket_; }
    QLineEdit* note_field() const { return note_; }
    QPushButton* ok_button() const { return ok_; }

  private:
    QDateEdit* date_;
    QComboBox* channel_;
    QLineEdit* ticket_;
    QLineEdit* note_;
    QPushButton* ok_;
};

}  // namespace mcd::gui
