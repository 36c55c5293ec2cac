// The dialogs of "Extras" and "Hilfe": sizes, texts, the website cache dialog and its checks, key states.

#include <QAction>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gmock/gmock.h>

#include <fstream>
#include <future>

#include "core/website_workflow/cache_manager.h"
#include "gui/commands/info_commands.h"
#include "gui/dialogs/about_dialog.h"
#include "gui/dialogs/info_dialogs.h"
#include "gui/dialogs/settings_dialogs.h"
#include "gui/state/api_key.h"
#include "gui/views/base_view.h"
#include "window/window_fixture.h"

namespace mcd::gui::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

TEST(FormatBytes, UnitsAndRounding) {
    const std::vector<std::pair<double, std::string>> cases = {
        {-5, "0 Byte"},
        {0, "0 Byte"},
        {1023, "1023 Byte"},
        {1024, "1,00 KiB"},
        {1536, "1,50 KiB"},
        {1048575, "1024,00 KiB"},
        {1073741824, "1,00 GiB"},
        {8.0 * 1073741824, "8,00 GiB"},
        {1024.0 * 1024 * 1024 * 1024 * 2048, "2048,00 TiB"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(format_bytes(value), text) << value;
    }
}

TEST(CacheFolderChoice, AFolderThatIsACacheFolderIsUsedAsItIs) {
    EXPECT_EQ(cache_folder_for_choice("/d/Data/Website-Cache"), fs::path("/d/Data/Website-Cache"));
    EXPECT_EQ(cache_folder_for_choice("/d/Data/merliconDESK-websitecache"),
              fs::path("/d/Data/merliconDESK-websitecache"));
    EXPECT_EQ(cache_folder_for_choice("/d/Data"), fs::path("/d/Data/MerliconDesk-WebsiteCache"));
    EXPECT_EQ(cache_folder_for_choice("/d/Data/"), fs::path("/d/Data/MerliconDesk-WebsiteCache"));
}

class CacheDialogTest : public WindowTest {
  protected:
    CacheSettingsDialog& open_cache_dialog() {
        MainWindow& window = open_window();
        window.findChild<QAction*>("actionCacheSettings")->trigger();
        auto* dialog = window.findChild<CacheSettingsDialog*>();
        EXPECT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->isVisible());
        return *dialog;
    }
    void press(CacheSettingsDialog& dialog, const char* name) {
        QTest::mouseClick(dialog.findChild<QPushButton*>(name), Qt::LeftButton);
    }
    fs::path cache_with_entries(int count) {
        const fs::path cache = dir / "cache" / "website-cache";
        fs::create_directories(cache);
        for (int i = 0; i < count; ++i) {
            std::ofstream(cache / ("0123456789abcde" + std::to_string(i) + "-setup.exe"))
                << std::string(1536, 'x');
        }
        std::ofstream(cache / "notes.txt") << "fremd";
        return cache;
    }
};

TEST_F(CacheDialogTest, SaveAcceptsOnlyWholeNumbersWithinTheLimits) {
    struct Case {
        std::string gib;
        std::string days;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"0", "90", false},   {"101", "90", false},  {"8", "0", false},    {"8", "3651", false},
        {"abc", "90", false}, {"8.5", "90", false},  {"", "90", false},    {"8", "-1", false},
        {"1", "1", true},     {"100", "3650", true}, {" 12 ", "30", true},
    };
    for (const Case& c : cases) {
        const std::size_t calls_before = dialogs.calls().size();
        CacheSettingsDialog& dialog = open_cache_dialog();
        dialog.path_field()->setText("  /srv/cache  ");
        dialog.size_field()->setText(QString::fromStdString(c.gib));
        dialog.age_field()->setText(QString::fromStdString(c.days));
        press(dialog, "cacheSave");
        if (c.accepted) {
            EXPECT_EQ(dialogs.calls().size(), calls_before) << c.gib << " / " << c.days;
            EXPECT_FALSE(dialog.isVisible());
            const core::AppSettings saved = saved_settings();
            EXPECT_EQ(saved.website_cache_directory, "/srv/cache");
            EXPECT_EQ(saved.website_cache_max_gib, std::stoi(c.gib));
            EXPECT_EQ(saved.website_cache_max_age_days, std::stoi(c.days));
            EXPECT_EQ(owned_window->settings(), saved);
            EXPECT_THAT(owned_window->state().activity.back(),
                        HasSubstr("Webseiten-Cacheeinstellungen gespeichert."));
        } else {
            ASSERT_EQ(dialogs.calls().size(), calls_before + 1) << c.gib << " / " << c.days;
            const auto& call = dialogs.calls().back();
            EXPECT_EQ(call.kind, "error");
            EXPECT_EQ(call.title, "Ungültige Cacheeinstellung");
            EXPECT_EQ(call.text, "Bitte 1 bis 100 GiB und 1 bis 3650 Tage eingeben.");
            EXPECT_TRUE(dialog.isVisible());
            EXPECT_FALSE(fs::exists(settings_path()));
        }
        owned_window.reset();
        fs::remove(settings_path());
    }
}

TEST_F(CacheDialogTest, StartsWithTheSavedValuesAndStandardThenSaveStoresTheDefaultFolder) {
    core::AppSettings settings;
    settings.website_cache_directory = (dir / "eigener-cache").string();
    settings.website_cache_max_gib = 12;
    settings.website_cache_max_age_days = 30;
    save_settings(settings);
    CacheSettingsDialog& dialog = open_cache_dialog();
    EXPECT_EQ(dialog.path_field()->text().toStdString(), (dir / "eigener-cache").string());
    EXPECT_EQ(dialog.size_field()->text(), "12");
    EXPECT_EQ(dialog.age_field()->text(), "30");
    EXPECT_EQ(dialog.windowTitle(), "Webseiten-Cache verwalten");
    EXPECT_THAT(dialog.status_label()->text().toStdString(),
                HasSubstr("Aktueller Bestand: 0 Byte in 0 EXE-Dateien\nTatsächlicher Pfad: "));

    press(dialog, "cacheDefault");
    EXPECT_TRUE(dialog.path_field()->text().isEmpty());
    EXPECT_THAT(dialog.status_label()->text().toStdString(),
                HasSubstr(core::website_cache_directory("").string()));
    press(dialog, "cacheSave");
    EXPECT_EQ(saved_settings().website_cache_directory, "");
    EXPECT_EQ(saved_settings().website_cache_max_gib, 12);
}

TEST_F(CacheDialogTest, ChooseAppendsTheCacheFolderUnlessTheChoiceIsOne) {
    CacheSettingsDialog& dialog = open_cache_dialog();
    const fs::path parent = dir / "Daten";
    dialogs.choose(parent, "Übergeordneten Ordner für den Webseiten-Cache wählen");
    press(dialog, "cacheBrowse");
    EXPECT_EQ(dialog.path_field()->text().toStdString(), (parent / "MerliconDesk-WebsiteCache").string());
    // The chooser starts in the data folder, since the default cache folder's parent is the data folder.
    EXPECT_EQ(dialogs.calls().back().text, core::data_dir().string());

    dialogs.choose(dir / "Website-CACHE");
    press(dialog, "cacheBrowse");
    EXPECT_EQ(dialog.path_field()->text().toStdString(), (dir / "Website-CACHE").string());

    dialogs.choose(std::nullopt);
    press(dialog, "cacheBrowse");
    EXPECT_EQ(dialog.path_field()->text().toStdString(), (dir / "Website-CACHE").string());
    press(dialog, "cacheCancel");
    EXPECT_FALSE(fs::exists(settings_path()));
}

TEST_F(CacheDialogTest, ClearingAsksFirstRemovesOnlyCacheFilesAndRefusesWhileAJobRuns) {
    CacheSettingsDialog& dialog = open_cache_dialog();
    const fs::path cache = cache_with_entries(2);

    // The folder in the field counts, saved or not; an empty cache asks nothing.
    dialog.path_field()->setText(QString::fromStdString((dir / "leer").string()));
    press(dialog, "cacheClear");
    ASSERT_EQ(dialogs.calls().size(), 1u);
    EXPECT_EQ(dialogs.calls().back().kind, "information");
    EXPECT_EQ(dialogs.calls().back().text, "Der Cache ist bereits leer.");

    dialog.path_field()->setText(QString::fromStdString(cache.string()));
    dialogs.answer(Answer::No, "Webseiten-Cache leeren");
    press(dialog, "cacheClear");
    EXPECT_EQ(dialogs.calls().back().text, "2 EXE-Dateien mit 3,00 KiB aus\n" +
                                               fs::canonical(cache).string() +
                                               "\n\nwirklich aus dem Cache entfernen?");
    EXPECT_TRUE(dialogs.calls().back().question.warning);
    EXPECT_EQ(core::website_cache_stats(cache).files, 2u);

    dialogs.answer(Answer::Yes, "Webseiten-Cache leeren");
    press(dialog, "cacheClear");
    EXPECT_EQ(dialogs.calls().back().title, "Webseiten-Cache geleert");
    EXPECT_EQ(dialogs.calls().back().text,
              "2 Cachedateien wurden entfernt. Fremde Dateien blieben erhalten.");
    EXPECT_EQ(core::website_cache_stats(cache).files, 0u);
    EXPECT_TRUE(fs::exists(cache / "notes.txt"));
    EXPECT_THAT(owned_window->state().activity.back(),
                HasSubstr("Webseiten-Cache geleert: 2 Dateien, 3,00 KiB."));
    EXPECT_THAT(dialog.status_label()->text().toStdString(), HasSubstr("0 Byte in 0 EXE-Dateien"));

    // While a job runs the cache is in use.
    cache_with_entries(1);
    std::promise<void> release;
    owned_window->work().start_worker(
        "Test läuft", [gate = release.get_future().share()] { gate.wait(); }, [] {});
    press(dialog, "cacheClear");
    EXPECT_EQ(dialogs.calls().back().title, "Cache wird verwendet");
    EXPECT_EQ(dialogs.calls().back().text,
              "Während eines laufenden Vorgangs kann der Cache nicht geleert werden.");
    EXPECT_EQ(core::website_cache_stats(cache).files, 1u);
    release.set_value();
}

TEST_F(CacheDialogTest, AFailedSaveTellsWhyAndKeepsTheDialogOpen) {
    // The settings file's folder is a file: the write fails.
    std::ofstream(dir / "blockiert") << "x";
    MainWindowOptions options;
    options.dialogs = &dialogs;
    options.settings_path = dir / "blockiert" / "settings.json";
    options.identity_path = dir / "installation-id.txt";
    owned_window = std::make_unique<MainWindow>(std::move(options));
    owned_window->show();
    owned_window->findChild<QAction*>("actionCacheSettings")->trigger();
    auto* dialog = owned_window->findChild<CacheSettingsDialog*>();
    ASSERT_NE(dialog, nullptr);
    dialog->size_field()->setText("20");
    press(*dialog, "cacheSave");
    ASSERT_FALSE(dialogs.calls().empty());
    EXPECT_EQ(dialogs.calls().back().kind, "error");
    EXPECT_EQ(dialogs.calls().back().title, "Einstellung nicht gespeichert");
    EXPECT_THAT(dialogs.calls().back().text, HasSubstr((dir / "blockiert").string()));
    EXPECT_THAT(dialogs.calls().back().text, Not(HasSubstr("filesystem error")));
    EXPECT_TRUE(dialog->isVisible());
    // The values stay in effect for this run.
    EXPECT_EQ(owned_window->settings().website_cache_max_gib, 20);
    EXPECT_FALSE(owned_window->closing());
}

TEST_F(WindowTest, TextDialogsShowTheirTexts) {
    MainWindow& window = open_window();
    struct Case {
        const char* action;
        std::string title;
        std::string body_start;
        bool link;
    };
    const std::vector<Case> cases = {
        {"actionHelp", "Hilfe", "MERLICON-DESK\n\n1. Datei wählen: Die App berechnet SHA-256", false},
        {"actionPrivacy", "Datenschutz", "Die App verarbeitet Dateipfad, SHA-256", false},
        {"actionEnvironment", "Umgebungsstatus", "App-Laufmodus: Entwicklung\nArbeitsverzeichnis: ", false},
    };
    for (const Case& c : cases) {
        window.findChild<QAction*>(c.action)->trigger();
        auto* dialog = window.findChild<TextDialog*>();
        ASSERT_NE(dialog, nullptr) << c.action;
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_TRUE(dialog->isModal());
        EXPECT_EQ(dialog->windowTitle().toStdString(), c.title);
        EXPECT_EQ(dialog->size(), QSize(720, 520));
        EXPECT_TRUE(dialog->text_area()->isReadOnly());
        EXPECT_THAT(dialog->text_area()->toPlainText().toStdString(), ::testing::StartsWith(c.body_start));
        EXPECT_EQ(dialog->link_label() != nullptr, c.link);
        QTest::mouseClick(dialog->findChild<QPushButton*>("textDialogClose"), Qt::LeftButton);
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(window.findChild<TextDialog*>(), nullptr) << c.action;
    }
    const std::string environment = window.info_commands().environment_text();
    EXPECT_THAT(environment,
                HasSubstr("\nDatenverzeichnis: " + fs::canonical(core::data_dir()).string() + "\n"));
    EXPECT_THAT(environment, HasSubstr("\nWebseiten-Cachegröße: 0 Byte in 0 EXE-Dateien\n\nHinweis: "));

    window.findChild<QAction*>("actionDataFolder")->trigger();
    EXPECT_EQ(dialogs.calls().back().kind, "path");
    EXPECT_EQ(dialogs.calls().back().text, core::data_dir().string());
}

// "Info": logo, name and version, the contact and website, the data folder and every library with its
// licence; the website line opens the website.
TEST_F(WindowTest, TheInformationDialogShowsLogoVersionLibrariesAndTheDataFolder) {
    MainWindow& window = open_window();
    window.findChild<QAction*>("actionAbout")->trigger();
    auto* dialog = window.findChild<AboutDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->isModal());
    EXPECT_EQ(dialog->windowTitle().toStdString(), "Info");
    const QLabel* logo = dialog->findChild<QLabel*>("aboutLogo");
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->pixmap().size(), QSize(96, 96));
    EXPECT_EQ(dialog->findChild<QLabel*>("aboutName")->text().toStdString(), "Merlicon-Desk");
    EXPECT_EQ(dialog->findChild<QLabel*>("aboutVersion")->text().toStdString(), "Version " MCD_APP_VERSION);
    EXPECT_EQ(dialog->findChild<QLabel*>("aboutContact")->text().toStdString(),
              "Kontakt: " + core::author_email());
    EXPECT_EQ(dialog->data_folder_label()->text().toStdString(), fs::canonical(core::data_dir()).string());

    // The libraries by name, each with its licence; Qt with the version it runs with.
    std::map<std::string, std::pair<std::string, std::string>> libraries;
    auto* grid = qobject_cast<QGridLayout*>(dialog->library_list()->layout());
    ASSERT_NE(grid, nullptr);
    for (int row = 1; row < grid->rowCount(); ++row) {
        const auto cell = [&](int column) {
            QLayoutItem* item = grid->itemAtPosition(row, column);
            return item != nullptr ? qobject_cast<QLabel*>(item->widget())->text().toStdString()
                                   : std::string();
        };
        if (!cell(0).empty()) {
            libraries[cell(0)] = {cell(1), cell(2)};
        }
    }
    for (const char* name : {"Qt", "libcurl", "OpenSSL", "nlohmann/json", "simdjson", "PCRE2", "Gumbo",
                             "uriparser", "utf8proc", "libzip", "spdlog", "{fmt}", "CLI11", "libsecret"}) {
        ASSERT_EQ(libraries.count(name), 1U) << name;
        EXPECT_FALSE(libraries[name].second.empty()) << name;
    }
    EXPECT_EQ(libraries["Qt"].first, qVersion());
    EXPECT_EQ(libraries["Qt"].second, "GNU LGPL 3.0");
    EXPECT_THAT(libraries["OpenSSL"].first, ::testing::StartsWith("3."));

    QTest::mouseClick(dialog->link_label(), Qt::LeftButton);
    ASSERT_FALSE(dialogs.calls().empty());
    EXPECT_EQ(dialogs.calls().back().kind, "url");
    EXPECT_EQ(dialogs.calls().back().text, core::website_url());
    QTest::mouseClick(dialog->findChild<QPushButton*>("aboutClose"), Qt::LeftButton);
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window.findChild<AboutDialog*>(), nullptr);
}

struct KeyCase {
    std::optional<std::string> vt_api_key;
    std::string status;
    std::string box_start;  // the box's text up to the ways to set a key
    bool usable = false;
};

// The key's state in the status bar, the two views and the key box: in the colour of success only with a
// usable key; without one the box names this platform's ways to set a key and why the keyring gave none.
TEST_F(WindowTest, KeyStatesReachTheStatusBarAndTheKeyBoxWithoutTheKey) {
    const std::string valid(64, 'a');
    const std::string note = "\n\nDer Schlüssel wird nicht angezeigt oder in App-Protokolle geschrieben.";
    const std::vector<KeyCase> cases = {
        {std::nullopt, API_STATUS_MISSING, std::string(API_STATUS_MISSING) + "\n\n", false},
        {"zu-kurz", API_STATUS_MALFORMED,
         std::string(API_STATUS_MALFORMED) + "\nQuelle: Prozess:VT_API_KEY\n\n", false},
        {valid, API_STATUS_FOUND, std::string(API_STATUS_FOUND) + "\nQuelle: Prozess:VT_API_KEY" + note,
         true},
    };
    for (const KeyCase& c : cases) {
        mcd::testing::EnvGuard env;
        env.set("VT_API_KEY", c.vt_api_key);
        MainWindow& window = open_window();
        EXPECT_EQ(window.api_status_label()->text().toStdString(), c.status);
        EXPECT_EQ(window.client() != nullptr, c.vt_api_key == valid);
        const char* colour = c.usable ? "Good.TLabel" : "Warning.TLabel";
        EXPECT_EQ(window.api_status_label()->property("mcdStyle").toString().toStdString(), colour);
        for (const char* view : {"assistant", "workbench"}) {
            window.switch_view(view);
            const auto* label = window.view(view)->findChild<QLabel*>("apiLabel");
            ASSERT_NE(label, nullptr) << view;
            EXPECT_EQ(label->text().toStdString(), c.status) << view;
            EXPECT_EQ(label->property("mcdStyle").toString().toStdString(), colour) << view;
        }
        window.findChild<QAction*>("actionApiStatus")->trigger();
        ASSERT_FALSE(dialogs.calls().empty());
        EXPECT_EQ(dialogs.calls().back().kind, "information");
        EXPECT_EQ(dialogs.calls().back().title, "API-Schlüssel");
        const std::string text = dialogs.calls().back().text;
        if (c.usable) {
            EXPECT_EQ(text, c.box_start);
        } else {
            EXPECT_THAT(text, StartsWith(c.box_start + client_missing_message(window.state())));
            EXPECT_THAT(text, HasSubstr("„Extras → API-Schlüssel…“"));
            EXPECT_THAT(text, HasSubstr("Schlüsselbund (Secret Service)"));
            EXPECT_THAT(text, Not(HasSubstr("Windows")));
            EXPECT_THAT(text, ::testing::EndsWith(note));
            if (!c.vt_api_key) {
                EXPECT_THAT(text, HasSubstr("Der Schlüsselbund (Secret Service) ist nicht erreichbar"));
            }
        }
        EXPECT_THAT(text, Not(HasSubstr(valid)));
        window.close_window();
        owned_window.reset();
    }
}

}  // namespace
}  // namespace mcd::gui::testing
