// Renders the window after real runs against the project's stand-in of the service into PNG files, each
// at 1080 × 720 (the window's smallest size) and 1600 × 1000:
//   mcd_gui_screenshot AUSGABEORDNER [BERICHT.json [AUFNAHME…]]
// BERICHT.json is a saved answer of GET /files/{sha256}; its engines answer for every file (default: the
// stand-in's 77-engine report of the test data). AUFNAHME names shots of the list (default: all).

#include <QApplication>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <set>
#include <string>

#include "core/setup/config.h"
#include "gui/dialogs/qt_dialogs.h"
#include "gui/style/styles.h"
#include "screenshot/shot_list.h"

namespace {

using namespace mcd::gui;
using namespace mcd::gui::testing;

constexpr ShotSize SIZES[] = {{1080, 720}, {1600, 1000}};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "Aufruf: %s AUSGABEORDNER [BERICHT.json [AUFNAHME…]]\n", argv[0]);
        return 2;
    }
    const std::filesystem::path out = std::filesystem::absolute(argv[1]);
    std::filesystem::create_directories(out);
    const std::filesystem::path report =
        argc > 2 ? std::filesystem::absolute(argv[2])
                 : mcd::core::project_root() / "tests" / "data" / "standin" / "file-report-77-engines.json";
    std::set<std::string> wanted(argv + std::min(argc, 3), argv + argc);
    for (const std::string& name : wanted) {
        bool known = false;
        for (const Shot& shot : all_shots()) {
            known = known || name == shot.name;
        }
        if (!known) {
            std::fprintf(stderr, "Unbekannte Aufnahme: %s\n", name.c_str());
            return 2;
        }
    }

    int qt_argc = 1;
    QApplication app(qt_argc, argv);
    install_styles(app);
    install_german_translation(app);
    ShotInputs inputs;
    try {
        make_shot_inputs(inputs, report);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "Eingaben nicht erstellt: %s\n", error.what());
        return 1;
    }

    int failures = 0;
    for (const ShotSize& size : SIZES) {
        for (const Shot& shot : all_shots()) {
            if (!wanted.empty() && !wanted.contains(shot.name)) {
                continue;
            }
            try {
                ShotSession session(inputs, out, size, shot.name);
                shot.run(session);
            } catch (const std::exception& error) {
                ++failures;
                std::fprintf(stderr, "FEHLER in „%s“ (%s): %s\n", shot.name, size.suffix().c_str(),
                             error.what());
            }
        }
    }
    return failures == 0 ? 0 : 1;
}
