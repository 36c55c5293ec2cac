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

    // The test asks once, counted in the day's quota, and says what the service answered.
    click(dialog, "apiKeyTestButton");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.work().busy(); }, 30000));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return dialog.check_label()->text().contains(QStringLiteral("angenommen")); }));
    EXPECT_EQ(dialog.check_label()->text().toStdString(), "VirusTotal hat den API-Schlüssel angenommen.");
    EXPECT_EQ(style_of(dialog.check_label()), "Good.TLabel");
    auto requests = standin->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["path"], std::string("/api/v3/files/") + core::KEY_CHECK_SHA256);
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
