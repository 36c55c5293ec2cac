// The key dialog of the real window against a real Secret Service (run by
// tests/secret_service/with_secret_service.sh) and the stand-in: paste, store, test with one counted
// request, remove; the window's client follows, and the key shows nowhere.

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gmock/gmock.h>

#include <cstdlib>

#include "core/service/key_check.h"
#include "gui/dialogs/api_key_dialog.h"
#include "gui/state/api_key.h"
#include "platform/credentials.h"
#include "standin_process.h"
#include "window/window_fixture.h"

namespace mcd::gui::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

std::string style_of(const QWidget* widget) {
    return widget->property("mcdStyle").toString().toStdString();
}

// Every file below `folder` as one text.
std::string all_text_below(const fs::path& folder) {
    std::string text;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_regular_file(ec)) {
            text += mcd::testing::read_file(it->path());
        }
    }
    return text;
}

class KeyDialogTest : public WindowTest {
  protected:
    void SetUp() override {
        const char* marker = std::getenv("MCD_TEST_SECRET_SERVICE");
        ASSERT_TRUE(marker != nullptr && std::string(marker) == "1")
            << "only with tests/secret_service/with_secret_service.sh";
        platform::remove_api_key_credential();
        standin = std::make_unique<mcd::testing::StandinProcess>(
            MCD_VT_STANDIN_BINARY, dir / "standin",
            mcd::testing::StandinOptions().with_fixture(fs::path(MCD_TEST_DATA_DIR) / "standin" /
                                                        "fixture.json"));
        env.set("MCD_CA_BUNDLE", standin->ca_path().string());
        env.set("MCD_DEV_MIN_INTERVAL", "0");
    }
    void TearDown() override {
        WindowTest::TearDown();
        platform::remove_api_key_credential();
    }

    MainWindow& open_key_window() {
        core::VirusTotalClientOptions options;
        options.api_base = standin->base_url();
        options.quota_state_path = dir / "quota.json";
        return open_window(options);
    }

    ApiKeyDialog& open_dialog(MainWindow& window) {
        window.findChild<QAction*>("actionApiKey")->trigger();
        auto* dialog = window.findChild<ApiKeyDialog*>("apiKeyDialog");
        EXPECT_NE(dialog, nullptr);
        return *dialog;
    }

    static void click(ApiKeyDialog& dialog, const char* button) {
        dialog.findChild<QPushButton*>(button)->click();
    }

    mcd::testing::EnvGuard env;
    std::unique_ptr<mcd::testing::StandinProcess> standin;
};

TEST_F(KeyDialogTest, APastedKeyIsStoredTestedWithOneCountedRequestAndRemoved) {
    const std::string key = standin->api_key();
    const std::string masked = "••••…" + key.substr(60);
    MainWindow& window = open_key_window();
    ASSERT_EQ(window.client(), nullptr);
    EXPECT_EQ(style_of(window.api_status_label()), "Warning.TLabel");
    ApiKeyDialog& dialog = open_dialog(window);
    EXPECT_THAT(dialog.status_label()->text().toStdString(), StartsWith("Kein API-Schlüssel gefunden"));

    // Pasted with blanks and a line break in it, as copied out of a web page.
    dialog.key_field()->setText(
        QString::fromStdString("  " + key.substr(0, 30) + "\n" + key.substr(30) + " \r\n"));
    EXPECT_EQ(dialog.key_field()->echoMode(), QLineEdit::Password);
    click(dialog, "apiKeySaveButton");
    EXPECT_TRUE(dialog.key_field()->text().isEmpty());
    EXPECT_EQ(dialog.status_label()->text().toStdString(),
              "Gespeichert im Schlüsselbund (Secret Service): " + masked);
    const platform::CredentialLookup stored = platform::read_api_key_credential();
    EXPECT_EQ(stored.secret, key);
    // The window's client now has the key, and its status shows it in the colour of success.
    ASSERT_NE(window.client(), nullptr);
    EXPECT_EQ(window.state().api_status, API_STATUS_FOUND);
    EXPECT_EQ(window.state().api_key_source, "Schlüsselbund:VirusTotal");
    EXPECT_EQ(style_of(window.api_status_label()), "Good.TLabel");

    // The test asks once for the key's quota, counted in the day's quota, and shows the service's figures
    // (the stand-in nests them under "user" and "group"; the key's own are the user's).
    click(dialog, "apiKeyTestButton");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.work().busy(); }, 30000));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return dialog.check_label()->text().contains(QStringLiteral("angenommen")); }));
    EXPECT_EQ(dialog.check_label()->text().toStdString(),
              "VirusTotal hat den API-Schlüssel angenommen.\n"
              "VirusTotal zählt heute 1 von 500 Anfragen für diesen Schlüssel; lokal gezählt: 1.\n"
              "Heute (UTC): 1 von 500 Anfragen verbraucht\n"
              "Dieser Monat: 1 von 15.500 Anfragen verbraucht\n"
              "Diese Stunde: 1 von 240 Anfragen verbraucht\n"
              "Lokaler Zähler heute: 1 (mit dieser Abfrage); automatischer Stopp bei 480.");
    EXPECT_EQ(style_of(dialog.check_label()), "Good.TLabel");
    auto requests = standin->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["path"], "/api/v3/users/{key}/overall_quotas");
    EXPECT_TRUE(requests[0]["key_ok"].get<bool>());
    EXPECT_THAT(mcd::testing::read_file(dir / "quota.json"), HasSubstr("\"requests\": 1"));

    // A typed key of the right form that the service refuses: said so, and nothing stored changes.
    const std::string wrong(64, 'e');
    dialog.key_field()->setText(QString::fromStdString(wrong));
    click(dialog, "apiKeyTestButton");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return dialog.check_label()->text().contains(QStringLiteral("abgelehnt")); }, 30000));
    EXPECT_EQ(style_of(dialog.check_label()), "Warning.TLabel");
    EXPECT_EQ(standin->requests().size(), 2u);
    EXPECT_EQ(platform::read_api_key_credential().secret, key);

    dialogs.answer(Answer::Yes, "API-Schlüssel");
    click(dialog, "apiKeyRemoveButton");
    EXPECT_EQ(platform::read_api_key_credential().state, platform::CredentialState::absent);
    EXPECT_EQ(window.client(), nullptr);
    EXPECT_EQ(window.state().api_status, API_STATUS_MISSING);
    EXPECT_EQ(style_of(window.api_status_label()), "Warning.TLabel");
    EXPECT_THAT(dialog.status_label()->text().toStdString(), StartsWith("Kein API-Schlüssel gefunden"));

    // Not shown, told or logged anywhere: labels, messages, the activity log, the data folder's files.
    std::string seen = dialog.status_label()->text().toStdString() +
                       dialog.check_label()->text().toStdString() +
                       window.api_status_label()->text().toStdString();
    for (const auto& call : dialogs.calls()) {
        seen += call.title + call.text;
    }
    for (const std::string& line : window.state().activity) {
        seen += line;
    }
    EXPECT_THAT(seen, HasSubstr("API-Schlüssel im Schlüsselbund (Secret Service) gespeichert."));
    EXPECT_THAT(seen, Not(HasSubstr(key)));
    EXPECT_THAT(seen, Not(HasSubstr(wrong)));
    EXPECT_THAT(all_text_below(core::data_dir()), Not(HasSubstr(key)));
    EXPECT_THAT(all_text_below(dir.path()), Not(HasSubstr(key)));
}

// Flat figures, and requests that other programs made with the key today: the local counter is raised to
// the service's count (never lowered) and the dialog says so.
TEST_F(KeyDialogTest, TheTestShowsFlatFiguresAndRaisesTheLocalCounter) {
    standin = std::make_unique<mcd::testing::StandinProcess>(MCD_VT_STANDIN_BINARY, dir / "standin-flat",
                                                             mcd::testing::StandinOptions()
                                                                 .with_arg("--quota-shape")
                                                                 .with_arg("flat")
                                                                 .with_arg("--quota-used-elsewhere")
                                                                 .with_arg("40"));
    env.set("MCD_CA_BUNDLE", standin->ca_path().string());
    env.set("VT_API_KEY", standin->api_key());
    MainWindow& window = open_key_window();
    ASSERT_NE(window.client(), nullptr);
    ApiKeyDialog& dialog = open_dialog(window);
    click(dialog, "apiKeyTestButton");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.work().busy(); }, 30000));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return dialog.check_label()->text().contains(QStringLiteral("angenommen")); }));
    EXPECT_EQ(dialog.check_label()->text().toStdString(),
              "VirusTotal hat den API-Schlüssel angenommen.\n"
              "VirusTotal zählt heute 41 von 500 Anfragen für diesen Schlüssel; lokal gezählt: 1.\n"
              "Heute (UTC): 41 von 500 Anfragen verbraucht\n"
              "Dieser Monat: 41 von 15.500 Anfragen verbraucht\n"
              "Diese Stunde: 41 von 240 Anfragen verbraucht\n"
              "Lokaler Zähler heute: 41 (mit dieser Abfrage); automatischer Stopp bei 480. Angehoben von 1: "
              "Andere Programme haben denselben Schlüssel heute benutzt.");
    EXPECT_EQ(standin->requests().size(), 1u);
    EXPECT_THAT(mcd::testing::read_file(dir / "quota.json"), HasSubstr("\"requests\": 41"));
    // The figures reach the activity log too, the key never.
    std::string activity;
    for (const std::string& line : window.state().activity) {
        activity += line + "\n";
    }
    EXPECT_THAT(activity, HasSubstr("Heute (UTC): 41 von 500 Anfragen verbraucht"));
    EXPECT_THAT(activity, Not(HasSubstr(standin->api_key())));
}

TEST_F(KeyDialogTest, AKeyInTheEnvironmentWinsAndTheDialogSaysSo) {
    ASSERT_NO_THROW(platform::store_api_key_credential(standin->api_key()));
    env.set("VT_API_KEY", std::string(60, 'a') + "beef");
    MainWindow& window = open_key_window();
    EXPECT_EQ(window.state().api_key_source, "Prozess:VT_API_KEY");
    ApiKeyDialog& dialog = open_dialog(window);
    EXPECT_EQ(dialog.status_label()->text().toStdString(),
              "In Verwendung: ••••…beef aus Prozess:VT_API_KEY; die Umgebungsvariable hat Vorrang vor dem "
              "Schlüsselbund (Secret Service).");
}

}  // namespace
}  // namespace mcd::gui::testing
