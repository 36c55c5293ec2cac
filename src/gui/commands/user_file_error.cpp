#include "gui/commands/user_file_error.h"

#include <string_view>

#include "core/support/logging.h"
#include "core/support/text.h"
#include "gui/dialogs/dialogs.h"

namespace mcd::gui {

std::string file_error_text(const std::filesystem::filesystem_error& error) {
    // libstdc++ puts "filesystem error: " and the paths into what(); the user gets our own order.
    std::string what = error.what();
    constexpr std::string_view PREFIX = "filesystem error: ";
    if (what.rfind(PREFIX, 0) == 0) {
        what.erase(0, PREFIX.size());
    }
    const std::size_t cut = what.find(": ");
    std::string text = cut == std::string::npos ? what : what.substr(0, cut);
    if (!error.path1().empty()) {
        text += ": " + support::path_to_utf8(error.path1());
    }
    if (error.code()) {
        text += " (" + error.code().message() + ")";
    }
    return text;
}

bool run_file_action(Dialogs& dialogs, const std::string& title, QWidget* owner,
                     const std::function<void()>& action) {
    std::string message;
    try {
        action();
        return true;
    } catch (const std::filesystem::filesystem_error& error) {
        message = file_error_text(error);
    } catch (const UserFileError& error) {
        message = error.what();
    }
    support::log_warning(title + ": " + message);
    dialogs.error(title, message, owner);
    return false;
}

}  // namespace mcd::gui
