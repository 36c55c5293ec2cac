#pragma once

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

class QWidget;

namespace mcd::gui {

class Dialogs;

// A file of the user's (a setting, a report text, a draft) could not be written. Unlike other exceptions it
// does not end the window: the command tells the user and the window stays.
class UserFileError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The German text for a file-system error: what failed, the path and the system's reason.
std::string file_error_text(const std::filesystem::filesystem_error& error);

// Runs `action`; a file-system error or UserFileError becomes an error box titled `title` (over `owner`, or
// the main window) and false. Every other exception passes on to the window's crash path.
bool run_file_action(Dialogs& dialogs, const std::string& title, QWidget* owner,
                     const std::function<void()>& action);

}  // namespace mcd::gui
