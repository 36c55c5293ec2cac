// Vendor report commands and upload permissions in the window: clipboard, e-mail draft (read back with
// Python's mail parser), the mail dialog's capture, report addresses, row details and failed writes.

#include <QAction>
#include <QCheckBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>

#include <gmock/gmock.h>

#include "core/setup/config.h"
#include "core/vendor/contacts.h"
#include "core/vendor/report_texts.h"
#include "gui/commands/report_commands.h"
#include "gui/dialogs/mail_details_dialog.h"
#include "gui/dialogs/row_details_dialog.h"
#include "gui/views/automation_view.h"
#include "gui/views/case_view.h"
#include "gui/widgets/sortable_table.h"
#include "single_file/single_file_fixture.h"
#include "unit/core/support/python_mail_reader.h"

namespace mcd::gui::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;

core::EngineResult engine_of(const AppState& state, const std::string& name) {
    for (const auto& engine : state.report->engines) {
        if (engine.engine == name) {
            return engine;
        }
    }
    ADD_FAILURE() << "no engine " << name;
    return {};
}

// Selects the case table's row of that engine.
void select_engine(CaseView& view, const std::string& engine) {
    SortableTable* table = view.table();
    for (int row = 0; row < static_cast<int>(table->row_count()); ++row) {
        if (table->model()->row_at(row).at("engine") == engine) {
            table->tree()->selectionModel()->select(
                table->model()->index(row, 0),
                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            return;
        }
    }
    ADD_FAILURE() << "no row for " << engine;
}

TEST_F(SingleFileTest, TextKopierenPutsTheVendorTextOfTheSelectedOrFirstDetectionOnTheClipboard) {
    MainWindow& window = open_standin_window();
    choose_and_check(window, sample("flagged-tool.exe"));
    window.switch_view("case");
    auto* view = static_cast<CaseView*>(window.view("case"));
    auto* copy = view->findChild<QPushButton*>("copyTextButton");
    const AppState& state = window.state();

    // Nothing selected: the report's first detection; the preview keeps its hint. Without a sender in the
    // settings the window asks for one first (once), and the text is signed by it.
    const core::ReportAuthor sender{SCRIPTED_AUTHOR, "", ""};
    QTest::mouseClick(copy, Qt::LeftButton);
    EXPECT_EQ(author_questions, 1);
    const core::EngineResult first = state.report->detections().front();
    EXPECT_EQ(dialogs.clipboard, core::prepared_text(*state.local_file, first, "", sender));
    EXPECT_THAT(view->preview()->toPlainText().toStdString(), HasSubstr("Nach der Berichtprüfung"));

    select_engine(*view, "ESET-NOD32");
    EXPECT_THAT(view->preview()->toPlainText().toStdString(),
                HasSubstr("Erkennung: a variant of Win32/Packed.Generic.ABC"));
    EXPECT_THAT(view->preview()->toPlainText().toStdString(), EndsWith("Grüße\nErika Muster"));
    QTest::mouseClick(copy, Qt::LeftButton);
    EXPECT_EQ(author_questions, 1);
    EXPECT_EQ(dialogs.clipboard,
              core::prepared_text(*state.local_file, engine_of(state, "ESET-NOD32"), "", sender));
    EXPECT_THAT(state.activity.back(), EndsWith(" Meldetext für ESET-NOD32 kopiert."));
}

TEST_F(SingleFileTest, TheEmailDraftIsWrittenWithTheDetailsAndReadsBackInAMailParser) {
    MainWindow& window = open_standin_window();
    choose_and_check(window, sample("flagged-tool.exe"));
    const core::MailDetails details{"labor@vendor.example", "Flagged Tool", "Zeigt nur ein Fenster.",
                                    "https://downloads.example/flagged-tool.exe"};
    window.report_commands().set_mail_details_asker(
        [&](const core::LocalFileInfo& local, const core::EngineResult& detection) {
            EXPECT_EQ(local.sha256, FLAGGED_SHA);
            EXPECT_EQ(detection.engine, "Microsoft");
            return std::optional<core::MailDetails>(details);
        });
    window.report_commands().create_vendor_email_draft(RowMap{{"engine", "Microsoft"}});

    ASSERT_FALSE(dialogs.calls().empty());
    const auto& told = dialogs.calls().back();
    EXPECT_EQ(told.title, "E-Mail-Entwurf erzeugt");
    EXPECT_THAT(told.text, HasSubstr("Der Entwurf wurde im zugeordneten Mailprogramm geöffnet."));
    const fs::path draft = core::prepared_reports_dir() / FLAGGED_SHA / "Microsoft-E-Mail-Entwurf.eml";
    ASSERT_TRUE(fs::exists(draft));
    EXPECT_THAT(told.text, HasSubstr(draft.string()));

    const auto python = mcd::testing::find_python3();
    if (!python) {
        GTEST_SKIP() << mcd::testing::NO_PYTHON_MESSAGE;
    }
    const auto parsed = mcd::testing::read_draft_with_python(*python, draft);
    const core::EngineResult microsoft = engine_of(window.state(), "Microsoft");
    EXPECT_EQ(parsed["subject"],
              core::prepared_mail_subject(*window.state().local_file, microsoft, "Flagged Tool"));
    EXPECT_EQ(parsed["body"], core::prepared_mail_text(*window.state().local_file, microsoft, details,
                                                       {SCRIPTED_AUTHOR, "", ""}));
    ASSERT_EQ(parsed["to_addresses"].size(), 1u) << parsed.dump();
    EXPECT_EQ(parsed["to_addresses"][0]["addr_spec"], "labor@vendor.example");
    EXPECT_EQ(parsed["defects"], nlohmann::json::array());
    EXPECT_THAT(told.text, Not(HasSubstr("Keine gültige E-Mail-Adresse")));
}

// A recipient that is no address is left out of the draft, and the message after writing it says so.
TEST_F(SingleFileTest, AnUnusableRecipientIsLeftOutAndNamedInTheMessage) {
    MainWindow& window = open_standin_window();
    choose_and_check(window, sample("flagged-tool.exe"));
    core::MailDetails details;
    details.recipient = "vendor@example.com =?utf-8?q?Evil?=";
    window.report_commands().set_mail_details_asker(
        [&](const core::LocalFileInfo&, const core::EngineResult&) { return std::optional(details); });
    window.report_commands().create_vendor_email_draft(RowMap{{"engine", "Microsoft"}});

    ASSERT_FALSE(dialogs.calls().empty());
    EXPECT_THAT(dialogs.calls().back().text,
                HasSubstr("\n\nKeine gültige E-Mail-Adresse, im Entwurf weggelassen: „vendor@example.com "
                          "=?utf-8?q?Evil?=“.\n\n"));
    const fs::path draft = core::prepared_reports_dir() / FLAGGED_SHA / "Microsoft-E-Mail-Entwurf.eml";
    EXPECT_TRUE(mcd::testing::read_file(draft).starts_with("Subject: "));
}

TEST_F(SingleFileTest, TheDraftKeepsTheFileAndDetectionFromBeforeTheDialogWhenARunFinishesMeanwhile) {
    MainWindow& window = open_standin_window();
    choose_and_check(window, sample("flagged-tool.exe"));
    const core::LocalFileInfo flagged = *window.state().local_file;
    const std::string first_engine = window.state().report->detections().front().engine;
    // While the dialog is open, a report check of another file runs to its end through the pump.
    window.state().selected_path = sample("clean-tool.exe");
    window.file_commands().check_report();
    ASSERT_TRUE(window.work().busy());
    window.report_commands().set_mail_details_asker(
        [&](const core::LocalFileInfo& local, const core::EngineResult& detection) {
            EXPECT_EQ(local.sha256, flagged.sha256);
            EXPECT_EQ(detection.engine, first_engine);
            EXPECT_TRUE(wait_idle(window));
            EXPECT_NE(window.state().local_file->sha256, flagged.sha256);
            return std::optional<core::MailDetails>(core::MailDetails{});
        });
    window.report_commands().create_vendor_email_draft(std::nullopt);

    const fs::path draft =
        core::prepared_reports_dir() / FLAGGED_SHA / (first_engine + "-E-Mail-Entwurf.eml");
    ASSERT_TRUE(fs::exists(draft));
    const std::string bytes = mcd::testing::read_file(draft);
    EXPECT_THAT(bytes, HasSubstr(FLAGGED_SHA.substr(0, 12)));
    EXPECT_THAT(bytes, HasSubstr("flagged-tool"));
    EXPECT_FALSE(fs::exists(core::prepared_reports_dir() / window.state().local_file->sha256));
}

TEST_F(SingleFileTest, TheMailDialogStartsWithTheProductAndTrimsEveryField) {
    core::LocalFileInfo local;
    local.path = "/tmp/Bildwerkzeug.setup.exe";
    MailDetailsDialog dialog(nullptr, "Microsoft", initial_product_name(&local));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("E-Mail-Entwurf für Microsoft"));
    EXPECT_EQ(dialog.product_field()->text(), QStringLiteral("Bildwerkzeug.setup"));
    // The behaviour goes into the English draft, so it starts in English.
    EXPECT_EQ(dialog.behavior_field()->toPlainText().toStdString(),
              "Bildwerkzeug.setup performs only the user-initiated function described in its documentation.");
    EXPECT_EQ(initial_product_name(&local, "  Bildwerkzeug Pro "), "Bildwerkzeug Pro");
    EXPECT_EQ(
        MailDetailsDialog(nullptr, "Microsoft", "P", "https://x.example/p.exe").download_field()->text(),
        QStringLiteral("https://x.example/p.exe"));
    dialog.recipient_field()->setText(QStringLiteral("  a@b.example \n"));
    dialog.behavior_field()->setPlainText(QStringLiteral("\n Text \n\n"));
    dialog.product_field()->clear();
    const core::MailDetails details = dialog.details();
    EXPECT_EQ(details.recipient, "a@b.example");
    EXPECT_EQ(details.expected_behavior, "Text");
    EXPECT_EQ(details.product_name, "");
    EXPECT_EQ(details.download_url, "");
}

TEST_F(SingleFileTest, ReportAddressesFromStoredDataAreOpenedOnlyOnTheReportSite) {
    const std::string base = core::vt_report_base();
    const std::string sha = FLAGGED_SHA;
    const std::string built = base + "/" + sha;
    struct Case {
        std::string stored;
        std::string sha;
        std::string opened;
    };
    const std::vector<Case> cases = {
        {base + "/" + sha + "/detection", sha, base + "/" + sha + "/detection"},
        {"", sha, built},
        {"http://" + base.substr(std::string("https://").size()) + "/" + sha, sha, built},
        {"https://evil.example/gui/file/" + sha, sha, built},
        {"javascript:alert(1)", sha, built},
        {"file:///etc/passwd", sha, built},
        {base + "/../../phish", sha, built},
        {"https://user@" + base.substr(std::string("https://").size()) + "/" + sha, sha, built},
        {"https://evil.example/x", "not-a-hash", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(safe_report_address(c.stored, c.sha), c.opened) << c.stored;
    }

    MainWindow& window = open_window();
    window.report_commands().open_report();
    EXPECT_EQ(dialogs.calls().back().text, "Bitte zuerst eine Datei prüfen.");
    core::FileReport report;
    report.sha256 = sha;
    report.permalink = "https://evil.example/" + sha;
    window.state().report = report;
    window.report_commands().open_report();
    EXPECT_EQ(dialogs.calls().back().kind, "url");
    EXPECT_EQ(dialogs.calls().back().text, built);
}

TEST_F(SingleFileTest, RowDetailsListTheKeysTheRowHoldsWithADashForEmptyValues) {
    EXPECT_EQ(row_details_text(
                  {{"engine", "Avira"}, {"result", ""}, {"category_de", "Unauffällig"}, {"status", "x"}}),
              "Hersteller:\nAvira\n\nErkennung:\n–\n\nKategorie:\nUnauffällig\n\nStatus:\nx\n\n");
    MainWindow& window = open_window();
    QDialog* dialog = window.report_commands().show_row_details({{"engine", "Avira"}, {"version", "8"}});
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Vollständige Ergebnisdetails"));
    EXPECT_EQ(static_cast<RowDetailsDialog*>(dialog)->text_area()->toPlainText(),
              QStringLiteral("Hersteller:\nAvira\n\nEngine-Version:\n8\n\n"));
    dialog->close();
}

TEST_F(SingleFileTest, AFailedTextWriteIsShownAndTheWindowStays) {
    MainWindow& window = open_standin_window();
    choose_and_check(window, sample("flagged-tool.exe"));
    // The file's text folder cannot be made: a plain file stands in its place.
    const fs::path blocked = core::prepared_reports_dir() / FLAGGED_SHA;
    fs::remove_all(blocked);
    mcd::testing::write_file(blocked, "kein Ordner");
    window.report_commands().prepare_reports();
    fs::remove(blocked);

    ASSERT_FALSE(dialogs.calls().empty());
    EXPECT_EQ(dialogs.calls().back().kind, "error");
    EXPECT_EQ(dialogs.calls().back().title, "Meldetexte nicht gespeichert");
    EXPECT_THAT(dialogs.calls().back().text, HasSubstr(FLAGGED_SHA));
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.closing());
}

TEST_F(SingleFileTest, PermissionTogglesRollBackWhenTheSettingsCannotBeSaved) {
    // The settings file's folder is a plain file, so every save fails whoever runs the test.
    mcd::testing::write_file(dir / "blocker", "x");
    MainWindowOptions options;
    options.dialogs = &dialogs;
    options.settings_path = dir / "blocker" / "settings.json";
    options.identity_path = dir / "installation-id.txt";
    owned_window = std::make_unique<MainWindow>(std::move(options));
    MainWindow& window = *owned_window;
    window.show();
    window.switch_view("automation");
    auto* automation = static_cast<AutomationView*>(window.view("automation"));

    dialogs.answer(Answer::Yes, FULL_AUTO_TITLE);
    QTest::mouseClick(automation->full_radio(), Qt::LeftButton);
    EXPECT_FALSE(window.file_commands().full_auto_upload_enabled());
    EXPECT_FALSE(window.settings().automatic_upload_own_files);
    EXPECT_TRUE(automation->safe_radio()->isChecked());
    EXPECT_FALSE(automation->full_mode());
    EXPECT_FALSE(window.findChild<QAction*>("actionFullAuto")->isChecked());
    ASSERT_EQ(dialogs.calls().back().kind, "error");
    EXPECT_EQ(dialogs.calls().back().title, SETTING_NOT_SAVED_TITLE);
    EXPECT_THAT(dialogs.calls().back().text, HasSubstr("Die Einstellung konnte nicht gespeichert werden:\n"));

    dialogs.answer(Answer::Yes, WINDOWS_UPLOAD_TITLE);
    window.findChild<QAction*>("actionWindowsUpload")->trigger();
    EXPECT_FALSE(window.settings().automatic_upload_windows_files);
    EXPECT_FALSE(window.settings().automatic_upload_windows_files);
    EXPECT_FALSE(window.findChild<QAction*>("actionWindowsUpload")->isChecked());
    EXPECT_EQ(dialogs.calls().back().title, SETTING_NOT_SAVED_TITLE);

    // Declining asks once and changes nothing; the case view's box stays ticked.
    window.switch_view("case");
    auto* case_view = static_cast<CaseView*>(window.view("case"));
    dialogs.answer(Answer::No, FULL_AUTO_TITLE);
    QTest::mouseClick(case_view->ask_upload_box(), Qt::LeftButton);
    EXPECT_TRUE(case_view->ask_upload_box()->isChecked());
    EXPECT_FALSE(window.file_commands().full_auto_upload_enabled());
}

TEST_F(SingleFileTest, ThePermissionIsSavedAtOnceAndFollowedByTheViewsAndTheMenu) {
    MainWindow& window = open_window();
    window.switch_view("automation");
    auto* automation = static_cast<AutomationView*>(window.view("automation"));
    dialogs.answer(Answer::Yes, FULL_AUTO_TITLE);
    window.findChild<QAction*>("actionFullAuto")->trigger();
    EXPECT_TRUE(window.file_commands().full_auto_upload_enabled());
    EXPECT_TRUE(saved_settings().automatic_upload_own_files);
    EXPECT_TRUE(automation->full_radio()->isChecked());
    EXPECT_THAT(automation->mode_note()->text().toStdString(),
                HasSubstr("automatisch an VirusTotal übertragen"));
    // Switching off asks nothing.
    QTest::mouseClick(automation->safe_radio(), Qt::LeftButton);
    EXPECT_FALSE(window.file_commands().full_auto_upload_enabled());
    EXPECT_FALSE(saved_settings().automatic_upload_own_files);
    EXPECT_FALSE(window.findChild<QAction*>("actionFullAuto")->isChecked());
}

}  // namespace
}  // namespace mcd::gui::testing

namespace mcd::gui::testing {
namespace {

TEST_F(SingleFileTest, PagesThatNoBrowserOpensAreReportedWithTheirAddressAsSelectableText) {
    MainWindow& window = open_standin_window();
    choose_and_check(window, sample("flagged-tool.exe"));
    window.switch_view("case");
    auto* view = static_cast<CaseView*>(window.view("case"));
    const AppState& state = window.state();

    // The addresses the case view offers to open are there as text to select.
    const std::string report_address = window.report_commands().report_address();
    ASSERT_FALSE(report_address.empty());
    EXPECT_EQ(view->evidence("report")->text().toStdString(), report_address);
    EXPECT_TRUE(view->evidence("report")->textInteractionFlags() & Qt::TextSelectableByMouse);
    select_engine(*view, "ESET-NOD32");
    const core::VendorContact contact = core::contact_for("ESET-NOD32");
    EXPECT_EQ(view->vendor_page_label()->text().toStdString(), "Kontaktseite: " + contact.url);
    EXPECT_TRUE(view->vendor_page_label()->textInteractionFlags() & Qt::TextSelectableByMouse);

    // No browser: the vendor page is not reported as opened, and its address is in the message.
    dialogs.desktop_opens = false;
    window.report_commands().open_vendor_form(view->table()->selected_row());
    const ScriptedDialogs::Call& told = dialogs.calls().back();
    EXPECT_EQ(told.kind, "error");
    EXPECT_EQ(told.title, PAGE_NOT_OPENED_TITLE);
    EXPECT_THAT(told.text,
                HasSubstr("Die Kontaktseite für " + contact.display_name + " konnte nicht geöffnet"));
    EXPECT_THAT(told.text, EndsWith("\n" + contact.url));
    EXPECT_THAT(state.activity.back(), HasSubstr("konnte nicht geöffnet werden"));
    EXPECT_THAT(state.activity.back(), Not(HasSubstr("geöffnet; kein Versand")));

    window.report_commands().open_report();
    EXPECT_EQ(dialogs.calls().back().title, PAGE_NOT_OPENED_TITLE);
    EXPECT_THAT(dialogs.calls().back().text, HasSubstr("Der VirusTotal-Bericht konnte nicht geöffnet"));
    EXPECT_THAT(dialogs.calls().back().text, EndsWith("\n" + report_address));

    // With a browser the page opens and nothing is shown.
    dialogs.desktop_opens = true;
    const std::size_t calls = dialogs.calls().size();
    window.report_commands().open_vendor_form(view->table()->selected_row());
    ASSERT_GT(dialogs.calls().size(), calls);
    EXPECT_EQ(dialogs.calls().back().kind, "url");
    EXPECT_THAT(state.activity.back(), EndsWith("geöffnet; kein Versand."));
}

}  // namespace
}  // namespace mcd::gui::testing
