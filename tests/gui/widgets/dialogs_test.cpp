#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "gui/dialogs/qt_dialogs.h"
#include "support/scripted_dialogs.h"

namespace mcd::gui {
namespace {

using testing::ScriptedDialogs;

TEST(ScriptedDialogs, AnswersInOrderAndRecordsEverything) {
    ScriptedDialogs dialogs;
    dialogs.answer(Answer::Yes, "Ordner-Upload bestätigen");
    dialogs.choose(std::filesystem::path("/projekt"), "Ordner mit eigenen EXE-Dateien auswählen");
    dialogs.answer(Answer::Cancel);
    EXPECT_TRUE(dialogs.ask_yes_no("Ordner-Upload bestätigen", "Hochladen?", true));
    EXPECT_EQ(dialogs.choose_folder({"Ordner mit eigenen EXE-Dateien auswählen", {}, {}}, nullptr),
              std::filesystem::path("/projekt"));
    EXPECT_EQ(dialogs.ask_yes_no_cancel("Unterbrochener Ordnerlauf", "Fortsetzen?", Answer::No),
              Answer::Cancel);
    dialogs.warning("Ordner nicht verfügbar", "Weg");
    dialogs.set_clipboard_text("Text");
    EXPECT_EQ(dialogs.pending_answers(), 0u);
    ASSERT_EQ(dialogs.calls().size(), 5u);
    EXPECT_TRUE(dialogs.calls()[0].question.warning);
    EXPECT_EQ(dialogs.calls()[2].question.default_answer, Answer::No);
    EXPECT_EQ(dialogs.calls()[3].kind, "warning");
    EXPECT_EQ(dialogs.clipboard, "Text");
}

TEST(ScriptedDialogs, UnexpectedOrWrongQuestionsFailTheTest) {
    ScriptedDialogs dialogs;
    EXPECT_NONFATAL_FAILURE({ EXPECT_EQ(dialogs.ask_yes_no_cancel("Frage", "?"), Answer::Cancel); },
                            "Unexpected question: Frage");
    dialogs.answer(Answer::Yes, "Erwartet");
    EXPECT_NONFATAL_FAILURE(dialogs.ask_yes_no("Anders", "?"), "where \"Erwartet\" was expected");
    dialogs.choose(std::nullopt);
    EXPECT_NONFATAL_FAILURE(dialogs.ask_yes_no("Frage", "?"), "Unexpected question");
    EXPECT_EQ(dialogs.choose_file({"Datei wählen", {}, {}}, nullptr), std::nullopt);
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedDialogs leftover;
            leftover.answer(Answer::No, "Nie gestellt");
        },
        "never asked for: Nie gestellt");
}

// Answers the next message box from inside its own event loop and reports what it looked like.
struct BoxReport {
    QString yes, no, cancel, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButton default_button = QMessageBox::NoButton;
    Qt::TextFormat format = Qt::AutoText;
    Qt::TextInteractionFlags interaction = Qt::NoTextInteraction;
};

void answer_box_with(QMessageBox::StandardButton button, BoxReport& report) {
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, button, &report] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            return;
        }
        poll->stop();
        poll->deleteLater();
        const auto text_of = [box](QMessageBox::StandardButton which) {
            QAbstractButton* b = box->button(which);
            return b == nullptr ? QString() : b->text().remove(QLatin1Char('&'));
        };
        report = {text_of(QMessageBox::Yes),
                  text_of(QMessageBox::No),
                  text_of(QMessageBox::Cancel),
                  box->text(),
                  box->icon(),
                  box->standardButton(box->defaultButton()),
                  box->textFormat(),
                  box->textInteractionFlags()};
        box->button(button)->click();
    });
    poll->start(10);
}

TEST(QtDialogs, GermanButtonsWarningIconDefaultButtonAndPlainText) {
    QtDialogs dialogs;
    BoxReport report;
    answer_box_with(QMessageBox::No, report);
    const Answer answer = dialogs.ask_yes_no_cancel("Windows-Anwendungen prüfen",
                                                    "<b>Was</b> soll geprüft werden?", Answer::No, true);
    EXPECT_EQ(answer, Answer::No);
    EXPECT_EQ(report.yes, "Ja");
    EXPECT_EQ(report.no, "Nein");
    EXPECT_EQ(report.cancel, "Abbrechen");
    EXPECT_EQ(report.icon, QMessageBox::Warning);
    EXPECT_EQ(report.default_button, QMessageBox::No);
    EXPECT_EQ(report.format, Qt::PlainText);
    EXPECT_EQ(report.text, "<b>Was</b> soll geprüft werden?");

    answer_box_with(QMessageBox::Yes, report);
    EXPECT_TRUE(dialogs.ask_yes_no("Upload-Bestätigung", "Hochladen?"));
    EXPECT_EQ(report.icon, QMessageBox::Question);
    EXPECT_EQ(report.cancel, "");
    EXPECT_EQ(report.default_button, QMessageBox::Yes);

    // A question whose yes uploads: Enter alone answers no.
    answer_box_with(QMessageBox::Yes, report);
    EXPECT_TRUE(dialogs.ask_consent("Ordner-Upload bestätigen", "Hochladen?"));
    EXPECT_EQ(report.icon, QMessageBox::Warning);
    EXPECT_EQ(report.default_button, QMessageBox::No);

    answer_box_with(QMessageBox::Ok, report);
    dialogs.error("Merlicon-Desk", "Datei <x>.exe fehlt");
    EXPECT_EQ(report.icon, QMessageBox::Critical);
    EXPECT_EQ(report.format, Qt::PlainText);
    // A message's text (an address, a path) can be selected and copied.
    EXPECT_TRUE(report.interaction & Qt::TextSelectableByMouse);
}

}  // namespace
}  // namespace mcd::gui
