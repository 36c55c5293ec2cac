#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/interrupt.h"
#include "app/startup.h"
#include "cli/command_line.h"
#include "core/setup/config.h"
#include "core/support/logging.h"
#include "core/support/text.h"
#include "gui/run_gui.h"
#include "platform/folder_lock.h"
#include "platform/single_instance.h"

namespace {

namespace fs = std::filesystem;
using mcd::support::LogLevel;

// A command line run with --json gets its failures as JSON on standard output too.
void print_json_failure(int argc, char** argv, const std::string& text) {
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--json") {
            nlohmann::ordered_json failure;
            failure["error"] = text;
            failure["exit_status"] = 1;
            std::cout << failure.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
                      << std::endl;
            return;
        }
    }
}

int run(int argc, char** argv) {
    std::error_code ec;
    const fs::path start_folder = fs::current_path(ec);

    const fs::path project_dir = mcd::app::_ensure_project_workdir();
    mcd::app::_configure_logging();
    mcd::app::_install_crash_hooks();
    mcd::support::log_info("Programmstart");

    // One instance per user, and one per data folder: the user's lock lives where the environment says
    // (which a cron job or an ssh shell may see differently), the folder's lock in the data folder itself.
    const auto refused = [&](const mcd::platform::LockOutcome& outcome) {
        if (outcome.result == mcd::platform::LockResult::held_elsewhere) {
            mcd::support::log_warning("Start blockiert: bereits eine Instanz aktiv");
            std::cerr << "Die App läuft bereits." << std::endl;
            print_json_failure(argc, argv, "Die App läuft bereits.");
            return true;
        }
        if (outcome.result == mcd::platform::LockResult::failed) {
            mcd::support::log_error("Einzelinstanz-Sperre nicht möglich: " + outcome.problem);
            std::cerr << "Die App kann nicht starten: " << outcome.problem << std::endl;
            return true;
        }
        return false;
    };
    mcd::platform::SingleInstanceLock lock;
    if (refused(lock.acquire())) {
        return 1;
    }
    std::error_code folder_ec;
    fs::create_directories(mcd::core::data_dir(), folder_ec);
    mcd::platform::FolderLock folder_lock(mcd::core::data_dir() / "app.instance");
    if (refused(folder_lock.acquire())) {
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
        const mcd::app::InterruptStop interrupts;
        mcd::cli::CommandLineContext context;
        context.start_folder = start_folder;
        context.stop = interrupts.token();
        try {
            return mcd::cli::main(args, std::cout, std::cerr, context);
        } catch (const std::exception& error) {
            mcd::support::log_exception(LogLevel::critical, "Unbehandelte Exception im Hauptthread", error,
                                        mcd::support::current_call_stack());
            std::cerr << "Unerwarteter Fehler: " << error.what() << std::endl;
            print_json_failure(argc, argv, std::string("Unerwarteter Fehler: ") + error.what());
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
