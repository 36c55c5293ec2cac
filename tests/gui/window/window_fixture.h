#pragma once

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "core/setup/config.h"
#include "core/setup/settings.h"
#include "gui/commands/report_commands.h"
#include "gui/main_window.h"
#include "support/scripted_dialogs.h"
#include "support/test_support.h"

namespace mcd::gui::testing {

// A window over scripted dialogs with its settings and identity in a folder of its own.
class WindowTest : public ::testing::Test {
  protected:
    // `clock`: the window's clock (null: the real one).
    MainWindow& open_window(core::VirusTotalClientOptions client_options = {},
                            support::Clock* clock = nullptr) {
        MainWindowOptions options;
        options.clock = clock;
        options.dialogs = &dialogs;
        options.settings_path = settings_path();
        options.identity_path = dir / "installation-id.txt";
        options.client_options = std::move(client_options);
        owned_window = std::make_unique<MainWindow>(std::move(options));
        // Before the first vendor text the window asks for the sender when the settings name none; the
        // scripted user gives one and the test can count the questions.
        MainWindow* window = owned_window.get();
        owned_window->report_commands().set_author_asker([this, window] {
            ++author_questions;
            window->settings().author_name = SCRIPTED_AUTHOR;
            return true;
        });
        owned_window->show();
        return *owned_window;
    }

    std::filesystem::path settings_path() const { return dir / "settings.json"; }
    void save_settings(const core::AppSettings& settings) const {
        core::SettingsStore(settings_path()).save(settings);
    }
    core::AppSettings saved_settings() const { return core::SettingsStore(settings_path()).load(); }

    static std::string crash_log() {
        std::ifstream in(core::logs_dir() / "crash.log");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The window goes first, while the dialogs it points to and the folder still exist.
    void TearDown() override {
        owned_window.reset();
        QApplication::processEvents();
    }

    static constexpr const char* SCRIPTED_AUTHOR = "Erika Muster";

    mcd::testing::TempDir dir;
    ScriptedDialogs dialogs;
    int author_questions = 0;
    std::unique_ptr<MainWindow> owned_window;
};

}  // namespace mcd::gui::testing
