// The sender and product of the vendor texts in the window: asked before the first text when the settings
// name none, kept in settings.json, and the only name the texts and drafts carry.

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <gmock/gmock.h>

#include "core/setup/settings.h"
#include "core/vendor/report_texts.h"
#include "gui/commands/report_commands.h"
#include "gui/dialogs/author_dialog.h"
#include "gui/dialogs/mail_details_dialog.h"
#include "single_file/single_file_fixture.h"
#include "unit/core/support/python_mail_reader.h"

namespace mcd::gui::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;

// Runs `act` on the modal dialog of that type as soon as it is open (the command waits in its loop).
template <typename Dialog, typename Act>
void when_open(Act act) {
    auto* timer = new QTimer();
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            act(*dialog);
        }
    });
    timer->start();
}

TEST_F(SingleFileTest, WithoutASenderTheWindowAsksBeforeTheFirstTextAndACancelWritesNothing) {
    MainWindow& window = open_standin_window();
    choose_and_check(window, sample("flagged-tool.exe"));
    const fs::path folder = core::prepared_reports_dir() / FLAGGED_SHA;

    int asked = 0;
    window.report_commands().set_author_asker([&] {
        ++asked;
        return false;
    });
    window.report_commands().prepare_reports();
    window.report_commands().copy_vendor_text(std::nullopt);
    window.report_commands().create_vendor_email_draft(std::nullopt);
    EXPECT_EQ(asked, 3);
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(dialogs.clipboard.empty());

    // The answer goes into the settings; after it nobody is asked again.
    window.report_commands().set_author_asker([&] {
        ++asked;
        window.settings().author_name = "Jana Roth";
        window.settings().author_company = "Roth Softwarebau";
        return true;
    });
    window.report_commands().prepare_reports();
    window.report_commands().copy_vendor_text(std::nullopt);
    EXPECT_EQ(asked, 4);
    const std::string text = mcd::testing::read_file(folder / "Microsoft.txt");
    EXPECT_THAT(text, HasSubstr("\nHerausgeber: Roth Softwarebau\n"));
    EXPECT_THAT(text, EndsWith("Grüße\nJana Roth\nRoth Softwarebau\n"));
    for (const std::string& written : {text, dialogs.clipboard}) {
        EXPECT_THAT(written, Not(HasSubstr("Tidewright")));
        EXPECT_THAT(written, Not(HasSubstr("Ansel")));
    }
}

// With the settings' sender and product: no question, the mail dialog starts with the product, the download
// address and an English behaviour, and the draft a mail parser reads is English throughout.
TEST_F(SingleFileTest, TheDraftOfTheRealMailDialogIsSignedByTheSettingsSenderAndEnglishThroughout) {
    core::AppSettings settings;
    settings.author_name = "Jana Roth";
    settings.author_company = "Roth Softwarebau";
    settings.author_email = "jana@roth.example";
    settings.product_name = "Bildwerkzeug";
    settings.product_download_url = "https://roth.example/bildwerkzeug.exe";
    save_settings(settings);
    MainWindow& window = open_standin_window();
    choose_and_check(window, sample("flagged-tool.exe"));

    std::string product;
    std::string download;
    std::string behavior;
    when_open<MailDetailsDialog>([&](MailDetailsDialog& dialog) {
        product = dialog.product_field()->text().toStdString();
        download = dialog.download_field()->text().toStdString();
        behavior = dialog.behavior_field()->toPlainText().toStdString();
        dialog.findChild<QPushButton*>("createDraftButton")->click();
    });
    window.report_commands().create_vendor_email_draft(RowMap{{"engine", "Microsoft"}});
    EXPECT_EQ(author_questions, 0);
    EXPECT_EQ(product, "Bildwerkzeug");
    EXPECT_EQ(download, "https://roth.example/bildwerkzeug.exe");
    EXPECT_EQ(behavior,
              "Bildwerkzeug performs only the user-initiated function described in its documentation.");

    const fs::path draft = core::prepared_reports_dir() / FLAGGED_SHA / "Microsoft-E-Mail-Entwurf.eml";
    ASSERT_TRUE(fs::exists(draft));
    const auto python = mcd::testing::find_python3();
    if (!python) {
        GTEST_SKIP() << mcd::testing::NO_PYTHON_MESSAGE;
    }
    const auto parsed = mcd::testing::read_draft_with_python(*python, draft);
    const std::string body = parsed["body"].get<std::string>();
    for (const char* german : {"Nicht verfügbar", "Gültig", "Nicht signiert", "führt", "Ihr Name"}) {
        EXPECT_THAT(body, Not(HasSubstr(german)));
    }
    EXPECT_THAT(body, HasSubstr("\nProduct: Bildwerkzeug\n"));
    EXPECT_THAT(body, HasSubstr("\nPublisher: Roth Softwarebau\n"));
    EXPECT_THAT(body, HasSubstr("\nOfficial download URL: https://roth.example/bildwerkzeug.exe\n"));
    EXPECT_THAT(body, EndsWith("regards\nJana Roth\nRoth Softwarebau\njana@roth.example\n"));
    EXPECT_EQ(parsed["defects"], nlohmann::json::array());

    // "Meldungen vorbereiten" names the settings' product too.
    window.report_commands().prepare_reports();
    EXPECT_THAT(mcd::testing::read_file(core::prepared_reports_dir() / FLAGGED_SHA / "Microsoft.txt"),
                HasSubstr("\nProdukt: Bildwerkzeug\n"));
}

TEST_F(SingleFileTest, TheSenderDialogKeepsItsFieldsInTheSettingsAndWantsANameOrACompany) {
    MainWindow& window = open_window();
    window.findChild<QAction*>("actionAuthorSettings")->trigger();
    auto* dialog = window.findChild<AuthorDialog*>("authorDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Absender und Produkt"));
    dialog->name_field()->setText(QStringLiteral("  Jana Roth "));
    dialog->company_field()->setText(QStringLiteral("Roth Softwarebau"));
    dialog->email_field()->setText(QStringLiteral("jana@roth.example"));
    dialog->product_field()->setText(QStringLiteral("Bildwerkzeug"));
    dialog->download_field()->setText(QStringLiteral("https://roth.example/b.exe"));
    dialog->findChild<QPushButton*>("authorSaveButton")->click();
    EXPECT_FALSE(dialog->isVisible());
    const core::AppSettings saved = saved_settings();
    EXPECT_EQ(saved.author_name, "Jana Roth");
    EXPECT_EQ(saved.author_company, "Roth Softwarebau");
    EXPECT_EQ(saved.author_email, "jana@roth.example");
    EXPECT_EQ(saved.product_name, "Bildwerkzeug");
    EXPECT_EQ(saved.product_download_url, "https://roth.example/b.exe");
    EXPECT_EQ(window.settings(), saved);

    // Asked before the first text, it wants a name or a company and stays open without one.
    core::AppSettings blank;
    const core::SettingsStore store(settings_path());
    AuthorDialog required(&window, blank, store, dialogs, true);
    required.show();
    required.findChild<QPushButton*>("authorSaveButton")->click();
    ASSERT_FALSE(dialogs.calls().empty());
    EXPECT_EQ(dialogs.calls().back().kind, "warning");
    EXPECT_EQ(dialogs.calls().back().text, "Bitte einen Namen oder eine Firma angeben.");
    EXPECT_TRUE(required.isVisible());
    EXPECT_EQ(required.result(), QDialog::Rejected);
}

}  // namespace
}  // namespace mcd::gui::testing
