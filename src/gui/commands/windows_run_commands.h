#pragma once

#include <string>

#include "gui/actions/windows_run_actions.h"

namespace mcd::gui {

class CommandContext;

// Windows-application runs: the scope question, the resume question and the run over the executables of
// the installed applications, which goes through the folder runner with a state folder per scope.
class WindowsRunCommands : public WindowsRunActions {
  public:
    explicit WindowsRunCommands(CommandContext& context) : context_(context) {}

    void start_windows_scan() override;
    // The run of one scope (SCOPE_ALL_PROGRAMS or SCOPE_APPLICATIONS), from its resume question on.
    void start_windows_scope(const std::string& scope);

  private:
    CommandContext& context_;
};

}  // namespace mcd::gui
