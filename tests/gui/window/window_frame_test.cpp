// The window as it opens: title, size, menus with every entry, navigation, status texts, view switching.

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

#include <gmock/gmock.h>

#include "gui/keyboard/mnemonics.h"
#include "gui/state/api_key.h"
#include "gui/views/base_view.h"
#include "gui/widgets/tool_tip.h"
#include "window/window_fixture.h"

namespace mcd::gui::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

std::vector<std::string> entries(const QMenu* menu) {
    std::vector<std::string> texts;
    for (const QAction* action : menu->actions()) {
        texts.push_back(action->isSeparator() ? "---" : shown_text(action->text()).toStdString());
    }
    return texts;
}

QMenu* menu_titled(MainWindow& window, const QString& title) {
    for (QAction* action : window.menuBar()->actions()) {
        if (shown_text(action->text()) == title) {
            return action->menu();
        }
    }
    return nullptr;
}

std::string style_of(const QWidget* widget) {
    return widget->property("mcdStyle").toString().toStdString();
}

std::string text_of(const QLabel* label) {
    return label->text().toStdString();
}

TEST_F(WindowTest, OpensWithTitleSizeMenusNavigationAndStatusTexts) {
    MainWindow& window = open_window();
    EXPECT_EQ(window.windowTitle().toStdString(), "Merlicon-Desk " MCD_APP_VERSION);
    EXPECT_EQ(window.geometry().size(), QSize(1424, 965));
    EXPECT_EQ(window.minimumSize(), QSize(1080, 720));
    EXPECT_FALSE(window.isMaximized());

    std::vector<std::string> titles;
    for (const QAction* action : window.menuBar()->actions()) {
        titles.push_back(shown_text(action->text()).toStdString());
    }
    EXPECT_THAT(titles, ElementsAre("Datei", "Ansicht", "Extras", "Hilfe"));
    EXPECT_THAT(entries(menu_titled(window, "Datei")),
                ElementsAre("Datei wählen…", "Bericht prüfen", "Automatiklauf starten", "---",
                            "Ordner wählen…", "Ordnerlauf starten", "Webseiten-Scan starten",
                            "Windows-Anwendungen prüfen…", "---", "Beenden"));
    EXPECT_THAT(entries(menu_titled(window, "Ansicht")),
                ElementsAre("Assistent", "Prüfwerkbank", "Fallakte", "Meldungen verfolgen", "Automatiklauf",
                            "Ordnerlauf", "---", "Spalten", "Umbruch", "Breite optimieren"));
    EXPECT_THAT(
        entries(menu_titled(window, "Extras")),
        ElementsAre("API-Schlüssel…", "API-Schlüssel prüfen", "Absender und Produkt…", "Freigaberegeln…",
                    "Vollautomatik für Uploads eigener Dateien", "Unbekannte Windows-EXE ebenfalls hochladen",
                    "Umgebungsstatus anzeigen", "Webseiten-Cache verwalten…", "Datenordner öffnen",
                    "Bekannte Berichte und Laufverlauf…", "Sicherungs- und Versions-EXE…"));
    EXPECT_THAT(entries(menu_titled(window, "Hilfe")),
                ElementsAre("Hilfe", "Tastenkürzel", "Datenschutz", "---", "Info"));
    for (QAction* action : window.menuBar()->actions()) {
        EXPECT_FALSE(action->menu()->isTearOffEnabled());
    }

    const auto* full_auto = window.findChild<QAction*>("actionFullAuto");
    const auto* windows_upload = window.findChild<QAction*>("actionWindowsUpload");
    EXPECT_TRUE(full_auto->isCheckable());
    EXPECT_TRUE(windows_upload->isCheckable());
    EXPECT_FALSE(full_auto->isChecked());
    EXPECT_FALSE(windows_upload->isChecked());

    // The two run entries are disabled while such a run is active, and released by the pump.
    EXPECT_TRUE(window.folder_run_action()->isEnabled());
    window.set_run_controls(true, false);
    EXPECT_FALSE(window.folder_run_action()->isEnabled());
    EXPECT_TRUE(window.website_run_action()->isEnabled());
    window.set_run_controls(false, true);
    EXPECT_TRUE(window.folder_run_action()->isEnabled());
    EXPECT_FALSE(window.website_run_action()->isEnabled());
    window.release_run_controls();
    EXPECT_TRUE(window.website_run_action()->isEnabled());

    const std::vector<std::pair<std::string, std::string>> buttons = {
        {"assistant", "Prüfen"},    {"workbench", "Ergebnisse"}, {"case", "Meldungen"},
        {"tracking", "Meldestand"}, {"automation", "Automatik"}, {"history", "Berichtsverlauf"},
        {"folder", "Ordner"},       {"website", "Webseite"},     {"windows", "Windows"}};
    for (const auto& [key, text] : buttons) {
        QPushButton* button = window.nav_button(key);
        ASSERT_NE(button, nullptr) << key;
        EXPECT_EQ(shown_text(button->text()).toStdString(), text);
        const auto* tip = button->findChild<ToolTip*>();
        ASSERT_NE(tip, nullptr) << key;
        EXPECT_FALSE(tip->text().isEmpty());
        // Only the main buttons carry the icon.
        EXPECT_EQ(button->icon().isNull(), key == "folder" || key == "website" || key == "windows") << key;
    }
    EXPECT_EQ(window.nav_button("case")->findChild<ToolTip*>()->text().toStdString(),
              "Nachweise und Hersteller-Meldebegleiter vorbereiten.");

    EXPECT_EQ(text_of(window.nav_status_label()), "Bereit");
    EXPECT_EQ(style_of(window.nav_status_label()), "Good.TLabel");
    EXPECT_EQ(text_of(window.nav_flow_label()), "Hash prüfen → Neuanalyse → Warten → Ergebnis aktualisieren");
    EXPECT_EQ(text_of(window.nav_policy_label()),
              "Unbekannte Uploads nach Rückfrage; Hersteller-Versand bleibt manuell.");
    EXPECT_EQ(text_of(window.status_label()), "Ansicht: Assistent");
    // The path may break at its separators (zero-width spaces there); the text is the path as it is.
    EXPECT_EQ(window.workdir_label()->text().remove(QChar(0x200B)).toStdString(),
              "Arbeitsverzeichnis: " + std::filesystem::canonical(std::filesystem::current_path()).string());
    EXPECT_EQ(window.workdir_label()->findChild<ToolTip*>()->text().count('\n'), 3);
    EXPECT_EQ(text_of(window.api_status_label()), API_STATUS_MISSING);
    // A missing key is something to set right, not a success.
    EXPECT_EQ(style_of(window.api_status_label()), "Warning.TLabel");
    EXPECT_NE(window.findChild<QLabel*>("historyNote"), nullptr);
    EXPECT_EQ(text_of(window.findChild<QLabel*>("historyNote")), "Nur lokale Verlaufsdaten");
    EXPECT_EQ(window.current_view(), "assistant");
    EXPECT_EQ(window.logo_image().size(), QSize(96, 96));
    EXPECT_EQ(window.window_icon().size(), QSize(32, 32));
}

TEST_F(WindowTest, OpensMaximisedUnlessTheTestSwitchIsExactlyOne) {
    const std::vector<std::pair<std::optional<std::string>, bool>> cases = {
        {"1", false}, {"0", true}, {"1 ", true}, {"", true}, {std::nullopt, true}};
    for (const auto& [value, maximised] : cases) {
        mcd::testing::EnvGuard env;
        env.set("MCD_QA_WINDOWED", value);
        MainWindowOptions options;
        options.dialogs = &dialogs;
        options.settings_path = settings_path();
        options.identity_path = dir / "installation-id.txt";
        MainWindow window(std::move(options));
        EXPECT_EQ(window.windowState().testFlag(Qt::WindowMaximized), maximised) << value.value_or("(fehlt)");
        // The geometry underneath stays the top left 1424 × 965.
        EXPECT_EQ(window.normalGeometry(), QRect(0, 0, 1424, 965)) << value.value_or("(fehlt)");
    }
}

TEST_F(WindowTest, SavedUploadModesTickTheirEntriesAndSetThePolicyLine) {
    core::AppSettings settings;
    settings.automatic_upload_own_files = true;
    settings.automatic_upload_windows_files = true;
    save_settings(settings);
    MainWindow& window = open_window();
    EXPECT_TRUE(window.findChild<QAction*>("actionFullAuto")->isChecked());
    EXPECT_TRUE(window.findChild<QAction*>("actionWindowsUpload")->isChecked());
    EXPECT_EQ(text_of(window.nav_policy_label()),
              "Vollautomatik für unbekannte eigene Dateien aktiv; Hersteller-Versand bleibt manuell.");
    window.switch_view("folder");
    EXPECT_EQ(text_of(window.nav_policy_label()),
              "Ordner-Uploads nach Sammelbestätigung; keine Verknüpfungen.");
}

struct ViewCase {
    std::string key;
    std::string status;
    std::string flow;
    std::string policy;
};

TEST_F(WindowTest, SwitchingViewsShowsOneViewHighlightsItsButtonAndSetsTheTexts) {
    MainWindow& window = open_window();
    const std::string own_flow = "Hash prüfen → Neuanalyse → Warten → Ergebnis aktualisieren";
    const std::string own_policy = "Unbekannte Uploads nach Rückfrage; Hersteller-Versand bleibt manuell.";
    const std::vector<ViewCase> cases = {
        {"website", "Ansicht: Webseiten-Scan", "URL-Unterbaum prüfen → EXE-Links → Berichte → Upload",
         "Webseiten-Scan bleibt innerhalb der eingetragenen Start-URL; Uploads für unbekannte Dateien nur "
         "nach "
         "Sammelbestätigung."},
        {"folder", "Ansicht: Scannen – Ordner", "EXE suchen → SHA-256 deduplizieren → Berichte → Ergebnisse",
         "Ordner-Uploads nach Sammelbestätigung; keine Verknüpfungen."},
        {"workbench", "Ansicht: Ergebnisse", own_flow, own_policy},
        {"case", "Ansicht: Meldungen", own_flow, own_policy},
        {"tracking", "Ansicht: Meldungen verfolgen", own_flow, own_policy},
        {"automation", "Ansicht: Automatik", own_flow, own_policy},
        {"assistant", "Ansicht: Assistent", own_flow, own_policy},
    };
    for (const ViewCase& c : cases) {
        window.switch_view(c.key);
        EXPECT_EQ(window.current_view(), c.key);
        for (const std::string& key : MainWindow::view_keys()) {
            EXPECT_EQ(window.view(key)->isVisible(), key == c.key) << c.key << " / " << key;
        }
        for (const char* key : {"assistant", "workbench", "case", "tracking", "automation", "history",
                                "folder", "website", "windows"}) {
            EXPECT_EQ(style_of(window.nav_button(key)), key == c.key ? "NavSelected.TButton" : "Nav.TButton")
                << c.key << " / " << key;
        }
        EXPECT_EQ(text_of(window.status_label()), c.status);
        EXPECT_EQ(text_of(window.nav_flow_label()), c.flow);
        EXPECT_EQ(text_of(window.nav_policy_label()), c.policy);
    }

    // An unknown key changes nothing, not even the status bar.
    window.switch_view("website");
    window.status_label()->setText("Zuletzt");
    window.switch_view("history");
    window.switch_view("unbekannt");
    EXPECT_EQ(window.current_view(), "website");
    EXPECT_EQ(text_of(window.status_label()), "Zuletzt");

    // The buttons and the "Ansicht" menu go the same way; "Berichtsverlauf" is a command, not a view.
    QTest::mouseClick(window.nav_button("case"), Qt::LeftButton);
    EXPECT_EQ(window.current_view(), "case");
    window.findChild<QAction*>("actionViewFolder")->trigger();
    EXPECT_EQ(window.current_view(), "folder");
    // The automation view has no table: the table entries do nothing.
    window.switch_view("automation");
    for (const char* name : {"actionColumns", "actionWrap", "actionOptimize"}) {
        window.findChild<QAction*>(name)->trigger();
    }
    EXPECT_EQ(window.current_view(), "automation");
    EXPECT_TRUE(dialogs.calls().empty());
}

}  // namespace
}  // namespace mcd::gui::testing
