// The followed reports' view of the real window, on a report history played through the stand-in: every
// state with its days, the timeline, recording a sending through the dialog, and "Jetzt nachprüfen".

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>

#include <gmock/gmock.h>

#include <atomic>
#include <thread>

#include "core/tracking/report_tracker.h"
#include "gui/dialogs/mark_sent_dialog.h"
#include "gui/text.h"
#include "gui/widgets/scrollable_view.h"
#include "gui/widgets/tracking_timeline.h"
#include "scans/tracking_fixture.h"
#include "support/layout_faults.h"

namespace mcd::gui::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

std::string day_text(support::TimePoint moment) {
    return support::format_local(moment, "%d.%m.%Y");
}

TEST_F(TrackingWindowTest, TheHistoryShowsEveryStateWithItsDaysAndEachFilesTimeline) {
    const support::TimePoint day0 = clock.now();
    play_history();
    MainWindow& window = open_tracking_window();
    TrackingView& view = tracking_view(window);
    EXPECT_EQ(text_of(window.status_label()), "Ansicht: Meldungen verfolgen");

    struct Expected {
        std::string file;
        std::string engine;
        std::string state;
    };
    // Waiting in vain and detected again first, what is done last.
    const std::vector<Expected> expected = {
        {"tool.exe", "Microsoft", "keine Reaktion"}, {"setup.exe", "Sophos", "erneut erkannt"},
        {"updater.exe", "BitDefender", "erkannt"},   {"setup.exe", "Kaspersky", "vorbereitet"},
        {"updater.exe", "ESET", "gesendet"},         {"tool.exe", "Avast", "bereinigt"},
    };
    ASSERT_EQ(view.table()->row_count(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const RowMap& row = view.table()->model()->row_at(static_cast<int>(i));
        EXPECT_EQ(row.at("file"), expected[i].file) << i;
        EXPECT_EQ(row.at("engine"), expected[i].engine) << i;
        EXPECT_EQ(row.at("state"), expected[i].state) << i;
    }
    // Avast cleared tool.exe in the analysis of day 5, 08:00, read at the day-7 recheck: 5.2 days after
    // the report of day 0, 03:00.
    const RowMap avast = row_of(window, "tool.exe", "Avast");
    EXPECT_EQ(avast.at("days_cleared"), "5,2 Tage");
    EXPECT_EQ(avast.at("days_sent"), "–");
    EXPECT_EQ(avast.at("sent"), day_text(day0) + " · Formular");
    const RowMap microsoft = row_of(window, "tool.exe", "Microsoft");
    EXPECT_EQ(microsoft.at("sent"), day_text(day0) + " · E-Mail · Ticket MS-20270107-4711");
    EXPECT_EQ(microsoft.at("days_sent"), "15 Tage");  // 14 days and 23 hours
    EXPECT_EQ(microsoft.at("days_cleared"), "–");
    EXPECT_EQ(microsoft.at("category"), "malicious");
    EXPECT_EQ(row_of(window, "updater.exe", "ESET").at("sent"),
              day_text(day0 + std::chrono::hours(12 * 24)) + " · Portal · Ticket ESET-88231");
    EXPECT_EQ(row_of(window, "setup.exe", "Kaspersky").at("days_sent"), "–");

    EXPECT_EQ(text_of(view.summary_label()),
              "6 verfolgte Funde in 3 Dateien · keine Reaktion: 1 · erneut erkannt: 1 · erkannt: 1 · "
              "vorbereitet: 1 · gesendet: 1 · bereinigt: 1");
    EXPECT_THAT(text_of(view.clearing_label()),
                HasSubstr("Tage bis zur Bereinigung (Median): Avast 5,2 (1)."));
    EXPECT_THAT(text_of(view.clearing_label()), HasSubstr("Nächste Nachprüfung fällig am "));

    // The timeline of tool.exe: one column per analysed day, Avast clean from day 5 on.
    select(window, "tool.exe", "Avast");
    EXPECT_EQ(text_of(view.timeline_title()), "Verlauf: tool.exe (Antworten je Tag und Engine)");
    TrackingTimeline* timeline = view.timeline();
    ASSERT_EQ(timeline->columnCount(), 4);
    ASSERT_EQ(timeline->rowCount(), 2);
    const std::vector<std::string> days = {
        day_text(day0 - std::chrono::hours(2)), day_text(day0 + std::chrono::hours(24 + 6)),
        day_text(day0 + std::chrono::hours(5 * 24 + 8)), day_text(day0 + std::chrono::hours(14 * 24 + 1))};
    std::vector<std::string> avast_marks;
    std::vector<std::string> microsoft_marks;
    for (const std::string& day : days) {
        avast_marks.push_back(timeline->mark_at("Avast", qs(day)).toStdString());
        microsoft_marks.push_back(timeline->mark_at("Microsoft", qs(day)).toStdString());
    }
    EXPECT_THAT(avast_marks, ElementsAre("erkannt", "erkannt", "sauber", "sauber"));
    EXPECT_THAT(microsoft_marks, ElementsAre("erkannt", "erkannt", "erkannt", "erkannt"));

    // With every state and the timeline shown, the view fits the smallest and a large window: nothing
    // scrolls sideways, nothing is cut, the timeline shows all its rows.
    for (const QSize size : {QSize(1080, 720), QSize(1600, 1000)}) {
        window.resize(size);
        for (int i = 0; i < 5; ++i) {
            QApplication::processEvents();
        }
        EXPECT_EQ(window.scroll()->horizontalScrollBar()->maximum(), 0) << size.width();
        // The form, the table and the timeline get at least what they need (the page would scroll
        // otherwise).
        EXPECT_GE(view.height(), view.minimumSizeHint().height()) << size.width();
        EXPECT_GE(view.timeline()->height(), view.timeline()->sizeHint().height()) << size.width();
        const std::vector<std::string> misfits = layout_faults(&view);
        EXPECT_TRUE(misfits.empty()) << size.width() << fault_text(misfits);
    }
}

TEST_F(TrackingWindowTest, MarkingASendingThroughTheDialogChangesTheStateAndTheSavedFile) {
    play_history();
    MainWindow& window = open_tracking_window();
    TrackingView& view = tracking_view(window);

    // Without a selected row the user is told to choose one.
    view.table()->tree()->clearSelection();
    QTest::mouseClick(view.mark_sent_button(), Qt::LeftButton);
    ASSERT_NE(last_call("information"), nullptr);
    EXPECT_EQ(last_call("information")->text, NO_ENTRY_MESSAGE);

    select(window, "updater.exe", "BitDefender");
    QTest::mouseClick(view.mark_sent_button(), Qt::LeftButton);
    MarkSentDialog* dialog = window.tracking().open_dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    const QDate today = dialog->date_field()->date();
    EXPECT_EQ(dialog->date_field()->maximumDate(), today);
    EXPECT_EQ(today.toString(Qt::ISODate).toStdString(), support::format_local(clock.now(), "%Y-%m-%d"));
    // A cancelled dialog records nothing.
    dialog->findChild<QPushButton*>("markSentCancelButton")->click();
    QApplication::processEvents();
    EXPECT_EQ(row_of(window, "updater.exe", "BitDefender").at("state"), "erkannt");

    QTest::mouseClick(view.mark_sent_button(), Qt::LeftButton);
    dialog = window.tracking().open_dialog();
    ASSERT_NE(dialog, nullptr);
    dialog->date_field()->setDate(today.addDays(-2));
    dialog->channel_field()->setCurrentText(QStringLiteral("Formular"));
    dialog->ticket_field()->setText(QStringLiteral("  BD-7731 "));
    dialog->note_field()->setText(QStringLiteral("Über das Formular mit Anhang"));
    QTest::mouseClick(dialog->ok_button(), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(window.tracking().open_dialog(), nullptr);

    const RowMap row = row_of(window, "updater.exe", "BitDefender");
    EXPECT_EQ(row.at("state"), "gesendet");
    EXPECT_EQ(row.at("days_sent"), "2 Tage");
    EXPECT_EQ(row.at("sent"),
              day_text(clock.now() - std::chrono::hours(48)) + " · Formular · Ticket BD-7731");

    // The saved file, read afresh.
    core::ReportTracker saved(tracking_file(), &clock);
    const auto file = saved.file(HISTORY_UPDATER.sha256);
    ASSERT_TRUE(file);
    const auto entry =
        std::find_if(file->entries.begin(), file->entries.end(),
                     [](const core::TrackedEntry& item) { return item.engine == "BitDefender"; });
    ASSERT_NE(entry, file->entries.end());
    ASSERT_NE(entry->last_sent(), nullptr);
    EXPECT_EQ(entry->state(), "gesendet");
    EXPECT_EQ(entry->last_sent()->channel, "Formular");
    EXPECT_EQ(entry->last_sent()->ticket, "BD-7731");
    EXPECT_EQ(entry->last_sent()->note, "Über das Formular mit Anhang");
    EXPECT_EQ(support::parse_iso(entry->last_sent()->at), clock.now() - std::chrono::hours(48));
    // The recheck counts from the day it was sent: due one day later, which is already past.
    EXPECT_EQ(saved.due_rechecks().size(), 1u);
}

TEST_F(TrackingWindowTest, JetztNachpruefenSendsExactlyTheDueRequestsAndShowsWhatCleared) {
    const support::TimePoint day0 = clock.now();
    play_history();
    {
        // The Kaspersky report on setup.exe went out on day 7; the user records it only now.
        core::ReportTracker tracker(tracking_file(), &clock);
        tracker.mark_sent(HISTORY_SETUP.sha256, "Kaspersky", "E-Mail", {}, {},
                          day0 + std::chrono::hours(7 * 24));
    }
    // Day 15, 05:00: setup.exe (Kaspersky, due since day 8) and updater.exe (ESET, due since day 15,
    // 03:00) are due; tool.exe is not before day 30, and Sophos' cleared-and-back entry waits for a new
    // report. Kaspersky and ESET no longer detect.
    clock.set_now(day0 + std::chrono::hours(15 * 24 + 5));
    ScriptedService service(faults);
    service.answer(HISTORY_SETUP.sha256, HISTORY_SETUP.name, day0 + std::chrono::hours(14 * 24),
                   {{"Sophos", "malicious"}, {"Kaspersky", "undetected"}, {"Avast", "undetected"}});
    service.answer(HISTORY_UPDATER.sha256, HISTORY_UPDATER.name, day0 + std::chrono::hours(15 * 24),
                   {{"ESET", "undetected"}, {"BitDefender", "malicious"}});
    MainWindow& window = open_tracking_window();
    TrackingView& view = tracking_view(window);
    EXPECT_THAT(text_of(view.clearing_label()), HasSubstr("Jetzt fällig: 2 Dateien."));
    const std::size_t before = standin->requests().size();

    EXPECT_TRUE(view.recheck_button()->isEnabled());
    EXPECT_FALSE(view.cancel_button()->isEnabled());
    QTest::mouseClick(view.recheck_button(), Qt::LeftButton);
    EXPECT_TRUE(window.work().busy());
    wait_idle(window);

    // One request per due file, most overdue first.
    EXPECT_EQ(requests_since(before),
              (std::vector<std::string>{"GET /api/v3/files/" + HISTORY_SETUP.sha256,
                                        "GET /api/v3/files/" + HISTORY_UPDATER.sha256}));
    const RowMap eset = row_of(window, "updater.exe", "ESET");
    EXPECT_EQ(eset.at("state"), "bereinigt");
    EXPECT_EQ(eset.at("days_cleared"), "2,9 Tage");  // from day 12, 03:00 to the analysis of day 15, 00:00
    EXPECT_EQ(row_of(window, "setup.exe", "Kaspersky").at("state"), "bereinigt");
    EXPECT_EQ(row_of(window, "setup.exe", "Sophos").at("state"), "erneut erkannt");
    EXPECT_EQ(row_of(window, "updater.exe", "BitDefender").at("state"), "erkannt");
    const std::string result = text_of(view.recheck_label());
    EXPECT_THAT(result, HasSubstr("Nachprüfung: 2 von 2 fälligen Dateien, 2 Anfragen, 2 Änderungen."));
    EXPECT_THAT(result, HasSubstr("updater.exe: ESET bereinigt"));
    EXPECT_THAT(result, HasSubstr("setup.exe: Kaspersky bereinigt"));
    EXPECT_EQ(text_of(view.status_label()), RECHECK_DONE);
    EXPECT_EQ(view.progress_bar()->value(), 100);

    // Nothing is due any more: a second press sends nothing and says when the next one is.
    QTest::mouseClick(view.recheck_button(), Qt::LeftButton);
    wait_idle(window);
    EXPECT_EQ(standin->requests().size(), before + 2);
    EXPECT_THAT(text_of(view.recheck_label()),
                HasSubstr("Keine Nachprüfung fällig; es wurde nichts an VirusTotal gesendet."));
}

TEST_F(TrackingWindowTest, AStoppedRecheckKeepsWhatItReadAndTheNextOneAsksOnlyForTheRest) {
    const support::TimePoint day0 = clock.now();
    play_history();
    {
        core::ReportTracker tracker(tracking_file(), &clock);
        tracker.mark_sent(HISTORY_SETUP.sha256, "Kaspersky", "E-Mail", {}, {},
                          day0 + std::chrono::hours(7 * 24));
    }
    clock.set_now(day0 + std::chrono::hours(15 * 24 + 5));
    ScriptedService service(faults);
    service.answer(HISTORY_SETUP.sha256, HISTORY_SETUP.name, day0 + std::chrono::hours(14 * 24),
                   {{"Sophos", "malicious"}, {"Kaspersky", "undetected"}, {"Avast", "undetected"}});
    service.answer(HISTORY_UPDATER.sha256, HISTORY_UPDATER.name, day0 + std::chrono::hours(15 * 24),
                   {{"ESET", "undetected"}, {"BitDefender", "malicious"}});
    // updater.exe's answer does not come: the user stops the recheck while it waits.
    service.hold(HISTORY_UPDATER.sha256);
    MainWindow& window = open_tracking_window();
    TrackingView& view = tracking_view(window);
    const std::size_t before = standin->requests().size();

    QTest::mouseClick(view.recheck_button(), Qt::LeftButton);
    // Each file's outcome goes into the activity log as soon as it is saved, and its row follows.
    const auto logged = [&] {
        return std::any_of(window.state().activity.begin(), window.state().activity.end(),
                           [](const std::string& line) {
                               return line.find("setup.exe: Kaspersky bereinigt") != std::string::npos;
                           });
    };
    wait_for([&] { return logged() && row_of(window, "setup.exe", "Kaspersky").at("state") == "bereinigt"; });
    EXPECT_TRUE(window.work().busy());
    EXPECT_TRUE(view.cancel_button()->isEnabled());
    EXPECT_FALSE(view.recheck_button()->isEnabled());
    QTest::mouseClick(view.cancel_button(), Qt::LeftButton);
    wait_idle(window);
    EXPECT_EQ(text_of(view.status_label()), RECHECK_STOPPED);
    EXPECT_EQ(row_of(window, "setup.exe", "Kaspersky").at("state"), "bereinigt");
    EXPECT_EQ(row_of(window, "updater.exe", "ESET").at("state"), "gesendet");
    EXPECT_TRUE(view.recheck_button()->isEnabled());
    EXPECT_FALSE(view.cancel_button()->isEnabled());
    // No error box for a stop.
    EXPECT_EQ(last_call("error"), nullptr);

    // The next recheck asks only for the file that was not read.
    service.release();
    const std::size_t second = standin->requests().size();
    EXPECT_LE(second, before + 2);
    QTest::mouseClick(view.recheck_button(), Qt::LeftButton);
    wait_idle(window);
    EXPECT_EQ(requests_since(second),
              std::vector<std::string>{"GET /api/v3/files/" + HISTORY_UPDATER.sha256});
    EXPECT_EQ(row_of(window, "updater.exe", "ESET").at("state"), "bereinigt");
}

TEST_F(TrackingWindowTest, ARecheckWaitsForTheRunningJobAndSendsNothingMeanwhile) {
    const support::TimePoint day0 = clock.now();
    play_history();
    clock.set_now(day0 + std::chrono::hours(15 * 24 + 5));  // two files due
    MainWindow& window = open_tracking_window();
    TrackingView& view = tracking_view(window);
    const std::size_t before = standin->requests().size();

    std::atomic<bool> release{false};
    window.work().start_worker(
        "Ordnerlauf läuft",
        [&release] {
            while (!release) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        },
        [] {});
    window.refresh_views();
    EXPECT_FALSE(view.recheck_button()->isEnabled());
    EXPECT_FALSE(view.cancel_button()->isEnabled());  // the other job is not the recheck's to stop
    window.tracking().recheck_now();
    ASSERT_NE(last_call("information"), nullptr);
    EXPECT_EQ(last_call("information")->text, JOB_BUSY_MESSAGE);
    release = true;
    wait_idle(window);
    window.refresh_views();
    EXPECT_EQ(standin->requests().size(), before);
    EXPECT_TRUE(view.recheck_button()->isEnabled());
}

}  // namespace
}  // namespace mcd::gui::testing
