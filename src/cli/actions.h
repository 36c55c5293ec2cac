#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "cli/release_gate_command.h"
#include "core/service/progress.h"

namespace mcd::support {
class Clock;
}
namespace mcd::core {
class VirusTotalClient;
class ReportTracker;
}  // namespace mcd::core

namespace mcd::cli {

// The command line never paces faster than this; a smaller --min-interval is raised to it.
inline constexpr double CLI_MIN_INTERVAL_FLOOR = 15.2;

// What an action's argument must name before the action runs. A file or folder that does not exist ends
// the program with status 2 ("Datei nicht gefunden: …" / "Ordner nicht gefunden: …") before any key is
// looked for.
enum class ArgumentKind { file, folder, text, none };

// --reports and the details its e-mail drafts take.
struct ReportRequest {
    bool wanted = false;
    std::string product;       // --product; empty: the file's name
    std::string download_url;  // --download-url; empty: none in the drafts
};

// --budget of --recheck and the details of --mark-sent.
struct TrackingRequest {
    std::size_t budget = 20;  // requests one recheck may spend
    std::string channel;      // --channel; empty: E-Mail
    std::string ticket;       // --ticket
    std::string note;         // --note
};

// The options beside the action, as the user gave them.
struct ActionSettings {
    bool allow_upload = false;
    bool as_json = false;
    double min_interval = 20.0;  // the larger of this and 15.2 paces the client
    ReportRequest reports;
    TrackingRequest tracking;
    std::vector<std::string> values;           // the values of an action that takes several (--mark-sent)
    bool plan = false;                         // --plan: the forecast only, no request, no file written
    GateRequest gate;                          // --fail-on, --allow, --sarif, --junit, --summary-md
    std::optional<std::string> export_status;  // --export-status FILE (.md or .html)
    std::stop_token stop;                      // set when the user interrupts the program
    support::Clock* clock = nullptr;           // pacing, pauses and case times; null: the real clock
};

// Everything an action may use. The API client is made on first use, so an action that never asks for
// it needs no key; it is closed when the command line ends.
class ActionContext {
  public:
    ActionContext(std::string argument, std::filesystem::path path, ActionSettings settings,
                  std::ostream& out, std::ostream& err);
    ~ActionContext();
    ActionContext(const ActionContext&) = delete;
    ActionContext& operator=(const ActionContext&) = delete;

    const std::string& argument() const { return argument_; }    // as the user typed it
    const std::filesystem::path& path() const { return path_; }  // resolved against the start folder
    bool allow_upload() const { return settings_.allow_upload; }
    bool as_json() const { return settings_.as_json; }
    const ReportRequest& reports() const { return settings_.reports; }
    const TrackingRequest& tracking() const { return settings_.tracking; }
    const std::vector<std::string>& values() const { return settings_.values; }
    bool plan() const { return settings_.plan; }
    const GateRequest& gate() const { return settings_.gate; }
    const std::optional<std::string>& export_status() const { return settings_.export_status; }
    double min_interval() const { return settings_.min_interval; }
    const std::stop_token& stop() const { return settings_.stop; }
    std::ostream& out() const { return out_; }
    std::ostream& err() const { return err_; }
    support::Clock* clock() const { return settings_.clock; }

    // The client with the larger of 15.2 s and --min-interval between requests and its messages as lines
    // on standard error. Raises VirusTotalError when no API key of valid form is found.
    core::VirusTotalClient& client();
    // The report tracker of the data folder, which every answer of the client made here updates.
    core::ReportTracker& tracker();
    std::shared_ptr<core::ReportTracker> shared_tracker();
    // Uses `client` (the caller's; it must outlive this context) instead of making one.
    void lend_client(core::VirusTotalClient& client) { borrowed_ = &client; }
    // Runner progress as "{percent:3d}%  {message}" lines on standard error.
    core::ProgressCallback progress_lines() const;
    void close_client();

  private:
    std::string argument_;
    std::filesystem::path path_;
    ActionSettings settings_;
    std::ostream& out_;
    std::ostream& err_;
    core::VirusTotalClient* borrowed_ = nullptr;
    std::unique_ptr<core::VirusTotalClient> client_;
    std::shared_ptr<core::ReportTracker> tracker_;
};

// The API client of the command line: the larger of 15.2 s and `min_interval` between requests, its own
// messages as lines on `err`. Raises VirusTotalError when no API key is set or it has not the form of
// one, with a text that says how to set it. `tracker`, when given, reads every report the client receives.
std::unique_ptr<core::VirusTotalClient> _client(double min_interval, std::ostream& err, support::Clock* clock,
                                                std::shared_ptr<core::ReportTracker> tracker = nullptr);

// One action of the command line: an option with one argument, of which at most one may be given.
struct Action {
    std::string option;      // "--check"
    std::string value_name;  // shown in the help: "DATEI", "ORDNER"; empty for an action without argument
    int value_count = 1;     // values of an argument of kind text: 2 for --mark-sent SHA256 ENGINE
    std::string help;        // German help text
    ArgumentKind kind = ArgumentKind::file;
    bool accepts_allow_upload = false;
    bool accepts_reports = false;
    bool accepts_budget = false;        // --budget
    bool accepts_sent_details = false;  // --ticket, --channel, --note
    bool accepts_plan = false;
    bool accepts_gate = false;  // --fail-on, --allow, --sarif, --junit, --summary-md
    // Runs the action and returns the exit status; VirusTotalError is turned into status 4 by the caller.
    std::function<int(ActionContext&)> run;
};

// The actions of this build in the order of the help text. A new command adds its factory here.
std::vector<Action> available_actions();

}  // namespace mcd::cli
