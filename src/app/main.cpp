#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "app/startup.h"
#include "cli/command_line.h"
#include "core/support/logging.h"
#include "core/support/text.h"
#include "gui/run_gui.h"
#include "platform/single_instance.h"

namespace {

namespace fs = std::filesystem;
using mcd::support::LogLevel;

int run(int argc, char** argv) {
    std::error_code ec;
    const fs::path start_folder = fs::current_path(ec);

    const fs::path project_dir = mcd::app::_ensure_project_workdir();
    mcd::app::_configure_logging();
    mcd::app::_install_crash_hooks();
    mcd::support::log_info("Programmstart");

    mcd::platform::SingleInstanceLock lock;
    const auto outcome = lock.acquire();
    if (outcome.result == mcd::platform::LockResult::held_elsewhere) {
        mcd::support::log_warning("Start blockiert: bereits eine Instanz aktiv");
        std::cerr << "Die App läuft bereits." << std::endl;
        return 1;
    }
    if (outcome.result == mcd::platform::LockResult::failed) {
        mcd::support::log_error("Einzelinstanz-Sperre nicht möglich: " + outcome.problem);
        std::cerr << "Die App kann nicht starten: " << outcome.problem << std::endl;
        return 1;
    }

    const fs::path current = fs::canonical(fs::current_path(ec), ec);
    if (current != project_dir) {
        mcd::support::log_warning("Arbeitsverzeichnis konnte nicht auf Anwendungsbasis gesetzt werden");
    } else {
        mcd::support::log_info("Arbeitsverzeichnis auf Anwendungsbasis gesetzt: " +
                               mcd::support::path_to_utf8(project_dir));
    }

    if (argc > 1) {
        mcd::support::log_info("CLI-Modus gestartet");
        const std::vector<std::string> args(argv + 1, argv + argc);
        try {
            return mcd::cli::main(args, std::cout, std::cerr, mcd::cli::CommandLineContext{start_folder});
        } catch (const std::exception& error) {
            mcd::support::log_exception(LogLevel::critical, "Unbehandelte Exception im Hauptthread", error,
                                        mcd::support::current_call_stack());
            std::cerr << "Unerwarteter Fehler: " << error.what() << std::endl;
            return 1;
        }
    }

    try {
        const int status = mcd::gui::run_gui();
        mcd::support::log_info("GUI normal beendet");
        return status;
    } catch (const std::exception& error) {
        mcd::support::log_exception(LogLevel::error, "Start der GUI fehlgeschlagen", error);
        mcd::gui::show_start_failure(std::string("Die App konnte nicht gestartet werden:\n") + error.what());
        return 1;
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int status = run(argc, argv);
    mcd::support::shutdown_logging();
    return status;
}
