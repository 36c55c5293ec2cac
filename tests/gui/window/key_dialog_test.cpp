// The key dialog and the offer at a start without a key, where no secret store answers: the window says
// why and stores nothing.

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gmock/gmock.h>

#include "gui/dialogs/api_key_dialog.h"
#include "gui/state/api_key.h"
#include "window/window_fixture.h"

namespace mcd::gui::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

TEST_F(WindowTest, AStartWithoutAKeyOffersOneAndTheDialogSaysWhyNothingCanBeStored) {
    const std::string key = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
    dialogs.answer(Answer::Yes, "API-Schlüssel fehlt");
    MainWindowOptions options;
    options.dialogs = &dialogs;
    options.settings_path = settings_path();
    options.identity_path = dir / "installation-id.txt";
    options.offer_key_at_start = true;
    owned_window = std::make_unique<MainWindow>(std::move(options));
    owned_window->show();
    MainWindow& window = *owned_window;
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.findChild<ApiKeyDialog*>("apiKeyDialog") != nullptr; }));

    const auto& offer = dialogs.calls().front();
    EXPECT_EQ(offer.kind, "question");
    EXPECT_THAT(offer.text,
                StartsWith("Es wurde kein VirusTotal-API-Schlüssel gefunden: weder in VT_API_KEY noch "
                           "im Schlüsselbund (Secret Service)."));
    EXPECT_THAT(offer.text, HasSubstr("Der Schlüsselbund (Secret Service) ist nicht erreichbar ("));
    EXPECT_THAT(offer.text, Not(HasSubstr("Windows")));
    EXPECT_TRUE(offer.question.warning);

    auto* dialog = window.findChild<ApiKeyDialog*>("apiKeyDialog");
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->key_field()->echoMode(), QLineEdit::Password);
    EXPECT_THAT(dialog->status_label()->text().toStdString(),
                HasSubstr("Der Schlüsselbund (Secret Service) ist nicht erreichbar"));

    // A key of the wrong form is refused before the store is asked; a good one meets the missing store.
    dialog->key_field()->setText(QStringLiteral("abc"));
    dialog->findChild<QPushButton*>("apiKeySaveButton")->click();
    EXPECT_EQ(dialogs.calls().back().kind, "error");
    EXPECT_THAT(dialogs.calls().back().text, StartsWith("Der API-Schlüssel hat nicht die Form"));
    dialog->key_field()->setText(QString::fromStdString(" " + key + "\n"));
    dialog->findChild<QPushButton*>("apiKeySaveButton")->click();
    EXPECT_EQ(dialogs.calls().back().kind, "error");
    EXPECT_THAT(
        dialogs.calls().back().text,
        StartsWith("Der API-Schlüssel konnte nicht im Schlüsselbund (Secret Service) gespeichert werden"));
    EXPECT_EQ(window.client(), nullptr);
    EXPECT_EQ(window.state().api_status, API_STATUS_MISSING);
    for (const auto& call : dialogs.calls()) {
        EXPECT_THAT(call.text, Not(HasSubstr(key)));
    }
    EXPECT_THAT(dialog->status_label()->text().toStdString(), Not(HasSubstr(key)));

    // Testing without any key: nothing to test, and no request.
    dialog->key_field()->clear();
    dialog->findChild<QPushButton*>("apiKeyTestButton")->click();
    EXPECT_EQ(dialogs.calls().back().kind, "information");
    EXPECT_THAT(dialogs.calls().back().text, StartsWith("Es gibt keinen Schlüssel zum Testen"));
    EXPECT_FALSE(window.work().busy());
    dialog->findChild<QPushButton*>("apiKeyCloseButton")->click();
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(WindowTest, AWindowWithAKeyOffersNothingAtItsStart) {
    mcd::testing::EnvGuard env;
    env.set("VT_API_KEY", std::string(64, 'a'));
    MainWindowOptions options;
    options.dialogs = &dialogs;
    options.settings_path = settings_path();
    options.identity_path = dir / "installation-id.txt";
    options.offer_key_at_start = true;
    owned_window = std::make_unique<MainWindow>(std::move(options));
    owned_window->show();
    QTest::qWait(50);
    EXPECT_TRUE(dialogs.calls().empty());
    EXPECT_EQ(owned_window->findChild<ApiKeyDialog*>("apiKeyDialog"), nullptr);
}

}  // namespace
}  // namespace mcd::gui::testing
