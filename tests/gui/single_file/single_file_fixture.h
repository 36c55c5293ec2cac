#pragma once

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/setup/config.h"
#include "gui/commands/file_commands.h"
#include "gui/commands/report_commands.h"
#include "gui/main_window.h"
#include "standin_process.h"
#include "window/window_fixture.h"

namespace mcd::gui::testing {

inline const std::string FLAGGED_SHA = "6c18dcce4f8c437979598748a7694c2c5a18580a0338136ff15e2de55e10b077";
inline const std::string UNKNOWN_SHA = "d3ad8660613a90cdc69ef543df0fae229cb4b2e42d9bbf0af52b90928857e1ce";

// A window whose client talks to the stand-in (no pacing), with the stand-in's sample files in a folder
// of the test's own.
class SingleFileTest : public WindowTest {
  protected:
    // Starts the stand-in; `polls` analysis polls until an analysis completes.
    void start_standin(int polls = 1) {
        const std::filesystem::path data = MCD_TEST_DATA_DIR;
        standin = std::make_unique<mcd::testing::StandinProcess>(
            MCD_VT_STANDIN_BINARY, dir / "standin",
            mcd::testing::StandinOptions()
                .with_fixture(data / "standin" / "fixture.json")
                .with_polls_to_complete(polls));
        std::filesystem::create_directories(dir / "work");
        for (const char* name : {"flagged-tool.exe", "unknown-flagged.exe", "clean-tool.exe"}) {
            std::filesystem::copy_file(data / "standin" / "samples" / name, dir / "work" / name,
                                       std::filesystem::copy_options::overwrite_existing);
        }
        env.set("VT_API_KEY", standin->api_key());
        env.set("MCD_CA_BUNDLE", standin->ca_path().string());
        env.set("MCD_DEV_MIN_INTERVAL", "0");
    }

    MainWindow& open_standin_window(int polls = 1) {
        start_standin(polls);
        core::VirusTotalClientOptions options;
        options.api_base = standin->base_url();
        options.quota_state_path = dir / "quota.json";
        MainWindow& window = open_window(options);
        EXPECT_NE(window.client(), nullptr);
        return window;
    }

    std::filesystem::path sample(const char* name) const { return dir / "work" / name; }

    // Waits until the worker is idle and the pump has applied its last event.
    static bool wait_idle(MainWindow& window, int timeout_ms = 30000) {
        return QTest::qWaitFor([&] { return !window.work().busy(); }, timeout_ms);
    }

    // Chooses the file through the scripted file dialog and waits for its report check.
    void choose_and_check(MainWindow& window, const std::filesystem::path& path) {
        dialogs.choose(path, "Eigene Datei auswählen");
        window.file_commands().choose_file();
        ASSERT_TRUE(wait_idle(window));
    }

    // "METHOD path" of the stand-in's requests; upload tokens and analysis ids cut off.
    std::vector<std::string> requests() const {
        std::vector<std::string> lines;
        for (const auto& request : standin->requests()) {
            std::string path = request["path"].get<std::string>();
            for (const std::string prefix : {"/api/v3/analyses/", "/upload/"}) {
                if (path.rfind(prefix, 0) == 0) {
                    path = prefix + "…";
                }
            }
            lines.push_back(request["method"].get<std::string>() + " " + path);
        }
        return lines;
    }

    std::size_t count_requests(const std::string& line) const {
        std::size_t count = 0;
        for (const auto& seen : requests()) {
            count += seen == line ? 1u : 0u;
        }
        return count;
    }

    // The kinds and titles of the dialog calls, as "kind:title".
    std::vector<std::string> dialog_titles() const {
        std::vector<std::string> titles;
        for (const auto& call : dialogs.calls()) {
            titles.push_back(call.kind + ":" + call.title);
        }
        return titles;
    }

    void TearDown() override {
        WindowTest::TearDown();
        standin.reset();
    }

    mcd::testing::EnvGuard env;
    std::unique_ptr<mcd::testing::StandinProcess> standin;
};

}  // namespace mcd::gui::testing
