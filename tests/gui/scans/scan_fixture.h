#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "gui/commands/folder_run_commands.h"
#include "gui/commands/upload_review_commands.h"
#include "gui/commands/website_scan_commands.h"
#include "gui/commands/windows_run_commands.h"
#include "gui/commands/windows_scope.h"
#include "gui/state/work_controller.h"
#include "gui/views/folder_view.h"
#include "gui/views/website_view.h"
#include "standin_process.h"
#include "window/window_fixture.h"

namespace mcd::gui::testing {

inline constexpr const char* CHOOSE_TITLE = "Ordner mit eigenen EXE-Dateien auswählen";

inline std::string text_of(const QLabel* label) {
    return label->text().toStdString();
}

// A stand-in fixture under which every upload that contains "MCD-STANDIN-DETECT" is flagged by one engine.
inline std::filesystem::path write_detecting_fixture(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    const std::filesystem::path path = folder / "fixture.json";
    std::ofstream(path) << R"({"uploads": [{"contains": "MCD-STANDIN-DETECT", "with_default_engines": true,
        "engines": {"BitDefender": {"category": "malicious", "result": "Gen:Variant.Tool"}}}]})";
    return path;
}

// A window whose data folder is the test's own and whose client talks to a stand-in without pacing.
class ScanWindowTest : public WindowTest {
  protected:
    void SetUp() override {
        data_dir = dir.path() / "data";
        std::filesystem::create_directories(data_dir);
        set_env("MCD_DATA_DIR", data_dir.string());
        set_env("MCD_DEV_MIN_INTERVAL", "0");
    }

    void TearDown() override {
        WindowTest::TearDown();
        standin.reset();
        for (const char* name : {"VT_API_KEY", "MCD_VT_API_BASE", "MCD_CA_BUNDLE", "MCD_DEV_MIN_INTERVAL"}) {
            unsetenv(name);
        }
        set_env("MCD_DATA_DIR", saved_data_dir);
    }

    void start_standin(mcd::testing::StandinOptions options = {}) {
        standin = std::make_unique<mcd::testing::StandinProcess>(
            MCD_VT_STANDIN_BINARY, dir.path() / "standin", options.with_polls_to_complete(1));
        set_env("VT_API_KEY", standin->api_key());
        set_env("MCD_VT_API_BASE", standin->base_url());
        set_env("MCD_CA_BUNDLE", standin->ca_path().string());
    }

    MainWindow& open_scan_window(core::VirusTotalClientOptions options = {},
                                 support::Clock* clock = nullptr) {
        options.quota_state_path = dir.path() / "quota.json";
        options.clock = clock;
        MainWindow& window = open_window(std::move(options), clock);
        wait_idle(window);  // the restore of saved results, when there are any
        return window;
    }

    static void wait_idle(MainWindow& window, int timeout_ms = 30000) {
        wait_for([&] { return !window.work().busy(); }, timeout_ms);
    }

    static void wait_for(const std::function<bool()>& condition, int timeout_ms = 30000) {
        QElapsedTimer timer;
        timer.start();
        while (!condition() && timer.elapsed() < timeout_ms) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            QTest::qWait(10);
        }
        ASSERT_TRUE(condition()) << "timed out after " << timeout_ms << " ms";
    }

    static FolderView& folder_view(MainWindow& window) {
        return *dynamic_cast<FolderView*>(window.view("folder"));
    }
    static WebsiteView& website_view(MainWindow& window) {
        return *dynamic_cast<WebsiteView*>(window.view("website"));
    }

    // Writes an executable-looking file with the given content.
    static void write_file(const std::filesystem::path& path, const std::string& content) {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << "MZ" << content;
    }

    std::size_t requests_matching(const std::string& method, const std::string& path_start) const {
        std::size_t count = 0;
        for (const auto& request : standin->requests()) {
            if (request["method"] == method && request["path"].get<std::string>().starts_with(path_start)) {
                ++count;
            }
        }
        return count;
    }

    std::size_t calls_of(const std::string& kind, const std::string& title) const {
        std::size_t count = 0;
        for (const auto& call : dialogs.calls()) {
            count += static_cast<std::size_t>(call.kind == kind && call.title == title);
        }
        return count;
    }

    const ScriptedDialogs::Call* last_call(const std::string& kind) const {
        for (auto call = dialogs.calls().rbegin(); call != dialogs.calls().rend(); ++call) {
            if (call->kind == kind) {
                return &*call;
            }
        }
        return nullptr;
    }

    static void set_env(const char* name, const std::string& value) {
        if (value.empty()) {
            unsetenv(name);
        } else {
            setenv(name, value.c_str(), 1);
        }
    }

    std::filesystem::path data_dir;
    std::string saved_data_dir = std::getenv("MCD_DATA_DIR") != nullptr ? std::getenv("MCD_DATA_DIR") : "";
    std::unique_ptr<mcd::testing::StandinProcess> standin;
};

}  // namespace mcd::gui::testing
