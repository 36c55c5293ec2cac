#include "app/startup.h"

#include <exception>
#include <string>
#include <thread>

#include "core/setup/config.h"
#include "core/support/logging.h"
#include "core/support/text.h"

#ifdef __linux__
#include <pthread.h>
#endif

namespace mcd::app {

namespace fs = std::filesystem;
using support::LogLevel;

namespace {

std::thread::id main_thread_id;

std::string current_thread_name() {
#ifdef __linux__
    char name[32] = {};
    if (::pthread_getname_np(::pthread_self(), name, sizeof name) == 0 && name[0] != '\0') {
        return name;
    }
#endif
    return "unbenannt";
}

[[noreturn]] void on_terminate() {
    const bool main_thread = std::this_thread::get_id() == main_thread_id;
    const std::string message = main_thread ? std::string("Unbehandelte Exception im Hauptthread")
                                            : "Unbehandelte Exception in Thread " + current_thread_name();
    const std::string stack = support::current_call_stack();
    if (auto error = std::current_exception()) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            support::log_exception(LogLevel::critical, message, e, stack);
        } catch (...) {
            support::log(LogLevel::critical, message + "\nunbekannter Fehler\n" + stack);
        }
    } else {
        support::log(LogLevel::critical, message + "\nAbbruch ohne Exception\n" + stack);
    }
    support::shutdown_logging();
    std::_Exit(1);
}

}  // namespace

fs::path _ensure_project_workdir() {
    fs::path target = core::project_root();
    std::error_code ec;
    if (target.empty()) {
        target = fs::current_path(ec);
    }
    const fs::path current = fs::canonical(fs::current_path(ec), ec);
    if (!target.empty() && current != target) {
        fs::current_path(target, ec);
    }
    return target;
}

bool _configure_logging() {
    try {
        support::configure_logging(core::logs_dir());
        return true;
    } catch (...) {
    }
    try {
        support::configure_logging(fs::path(".data") / "logs");
        return true;
    } catch (...) {
    }
    return false;
}

void _install_crash_hooks() {
    main_thread_id = std::this_thread::get_id();
    std::set_terminate(on_terminate);
}

}  // namespace mcd::app
