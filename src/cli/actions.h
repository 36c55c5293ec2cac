#pragma once

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "core/service/progress.h"

namespace mcd::support {
class Clock;
}
namespace mcd::core {
class VirusTotalClient;
}

namespace mcd::cli {

// What an action's argument must name before the action runs. A file or folder that does not exist ends
// the program with status 2 ("Datei nicht gefunden: …" / "Ordner nicht gefunden: …") before any key is
// looked for.
enum class ArgumentKind { file, folder, text };

// Everything an action may use. The API client is made on first use, so an action that never asks for
// it needs no key; it is closed when the command line ends.
class ActionContext {
  public:
    ActionContext(std::string argument, std::filesystem::path path, bool allow_upload, bool as_json,
                  double min_interval, std::ostream& out, std::ostream& err, support::Clock* clock);
    ~ActionContext();
    ActionContext(const ActionContext&) = delete;
    ActionContext& operator=(const ActionContext&) = delete;

    const std::string& argument() const { return argument_; }    // as the user typed it
    const std::filesystem::path& path() const { return path_; }  // resolved against the start folder
    bool allow_upload() const { return allow_upload_; }
    bool as_json() const { return as_json_; }
    std::ostream& out() const { return out_; }
    std::ostream& err() const { return err_; }
    support::Clock* clock() const { return clock_; }

    // The client with the larger of 15.2 s and --min-interval between requests and its messages as lines
    // on standard error. Raises VirusTotalError when no API key of valid form is found.
    core::VirusTotalClient& client();
    // Runner progress as "{percent:3d}%  {message}" lines on standard error.
    core::ProgressCallback progress_lines() const;
    void close_client();

  private:
    std::string argument_;
    std::filesystem::path path_;
    bool allow_upload_;
    bool as_json_;
    double min_interval_;
    std::ostream& out_;
    std::ostream& err_;
    support::Clock* clock_;
    std::unique_ptr<core::VirusTotalClient> client_;
};

// The API client of the command line: the larger of 15.2 s and `min_interval` between requests, its own
// messages as lines on `err`. Raises VirusTotalError when no API key of valid form is found.
std::unique_ptr<core::VirusTotalClient> _client(double min_interval, std::ostream& err,
                                                support::Clock* clock);

// One action of the command line: an option with one argument, of which at most one may be given.
struct Action {
    std::string option;      // "--check"
    std::string value_name;  // shown in the help: "DATEI", "ORDNER"
    std::string help;        // German help text
    ArgumentKind kind = ArgumentKind::file;
    bool accepts_allow_upload = false;
    // Runs the action and returns the exit status; VirusTotalError is turned into status 4 by the caller.
    std::function<int(ActionContext&)> run;
};

// The actions of this build in the order of the help text. A new command adds its factory here.
std::vector<Action> available_actions();

Action check_action();
Action auto_action();
Action folder_action();

}  // namespace mcd::cli
