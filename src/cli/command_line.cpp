// The argument parser lives in this one file: CLI/CLI.hpp is expensive to compile.

#include "cli/command_line.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <ostream>
#include <system_error>
#include <tuple>
#include <utility>

#include "cli/actions.h"
#include "cli/key_command.h"
#include "cli/status_export_command.h"
#include "core/release_gate/gate_rules.h"
#include "core/release_status/status_page.h"
#include "core/service/errors.h"
#include "core/setup/config.h"
#include "core/support/json_file.h"
#include "core/support/logging.h"
#include "core/support/storage_error.h"
#include "core/support/text.h"
#include "core/tracking/report_tracker.h"
#include "platform/console.h"

namespace mcd::cli {

namespace fs = std::filesystem;

namespace {

const std::string DESCRIPTION =
    "VirusTotal-Berichte eigener Dateien prüfen und kontingentschonend eine Neuanalyse anfordern. "
    "Ohne Parameter startet die GUI.";
const std::string NO_ACTION_NOTE = "Zur Zeit gibt es außer den oben genannten Parametern keine weiteren.";
const std::string MIN_INTERVAL_HELP =
    "Mindestabstand zwischen VirusTotal-API-Aufrufen in Sekunden (Standard: 20; mindestens 15,2).";
constexpr double DEFAULT_MIN_INTERVAL = 20.0;
// A longer pause between requests would let a run of a few files take days.
constexpr double MAX_MIN_INTERVAL = 3600.0;
// The exit status of a run the user interrupted (as a shell reports a SIGINT).
constexpr int INTERRUPTED_STATUS = 130;
const std::string INTERRUPTED_MESSAGE = "Lauf gespeichert; derselbe Befehl setzt ihn fort.";
// The exit status when one of the program's own files could not be written (full disk, missing rights).
constexpr int STORAGE_STATUS = 7;
const std::string STORAGE_MESSAGE =
    "Die gespeicherten Dateien sind unverändert; der Lauf ist gespeichert, derselbe Befehl setzt ihn fort, "
    "sobald wieder geschrieben werden kann.";
// After the service refused the key: where it came from, so the user knows what to change.
std::string key_refused_hint() {
    const auto key = core::find_api_key();
    const std::string origin = key ? " Er stammt aus " + key_source_phrase(key->source) + ";" : "";
    return "Hinweis: VirusTotal hat den API-Schlüssel abgelehnt." + origin +
           " bitte den Schlüssel im VirusTotal-Konto prüfen und neu setzen.";
}

// The command users type, in the usage and error lines; --version names the product (APP_NAME).
std::string program_name() {
    return "merlicon-desk";
}

// "a", "a oder b", "a, b oder c" (or with "und")
std::string join_words(const std::vector<std::string>& items, const std::string& last_joint) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) {
            text += i + 1 == items.size() ? " " + last_joint + " " : ", ";
        }
        text += items[i];
    }
    return text;
}

std::string usage_line(const std::vector<Action>& actions) {
    std::string choices;
    for (const Action& action : actions) {
        choices += (choices.empty() ? "" : " | ") + action.option +
                   (action.value_name.empty() ? "" : " " + action.value_name);
    }
    return "Aufruf: " + program_name() + " [-h] [--version] [" + choices +
           "] [--allow-upload] [--plan] [--min-interval SEKUNDEN] [--json] [--reports [--product NAME] "
           "[--download-url URL]] [--store-key | --key-status | --remove-key] [--budget N] [--channel KANAL] "
           "[--ticket TEXT] [--note TEXT] [--fail-on REGELN [--allow DATEI]] [--sarif DATEI] [--junit DATEI] "
           "[--summary-md DATEI] [--export-status DATEI]";
}

// Usage first, then the description and the option list, all in German.
class HelpFormatter : public CLI::Formatter {
  public:
    explicit HelpFormatter(std::string usage) : usage_(std::move(usage)) {}

    std::string make_usage(const CLI::App*, std::string) const override { return usage_ + "\n"; }
    // An option with several values shows their names only ("--mark-sent SHA256 ENGINE"), not CLI11's count.
    std::string make_option_opts(const CLI::Option* option) const override {
        std::string text = CLI::Formatter::make_option_opts(option);
        if (const auto count = text.find(" x "); count != std::string::npos) {
            text.erase(count);
        }
        return text;
    }
    std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override {
        return make_usage(app, name) + "\n" + app->get_description() + "\n" + make_groups(app, mode);
    }

  private:
    std::string usage_;
};

struct Arguments {
    std::vector<std::string> action_values;              // one per action, in the order of the actions
    std::vector<std::vector<std::string>> action_lists;  // the same for actions with several values
    std::vector<CLI::Option*> action_options;
    bool allow_upload = false;
    bool as_json = false;
    std::optional<std::string> min_interval_text;
    double min_interval = DEFAULT_MIN_INTERVAL;
    ReportRequest reports;
    std::optional<std::string> budget_text;
    std::optional<std::string> channel;
    std::optional<std::string> ticket;
    std::optional<std::string> note;
    TrackingRequest tracking;
    bool plan = false;
    GateRequest gate;
    std::optional<std::string> export_status;
    std::vector<std::pair<KeyCommand, CLI::Option*>> key_options;
};

std::unique_ptr<CLI::App> build_parser(const std::vector<Action>& actions, Arguments& arguments) {
    auto app = std::make_unique<CLI::App>(DESCRIPTION, program_name());
    auto formatter = std::make_shared<HelpFormatter>(usage_line(actions));
    formatter->column_width(30);
    app->formatter(formatter);
    app->option_defaults()->group("Optionen");
    app->allow_extras();
    app->set_help_flag("-h,--help", "Diese Hilfe anzeigen und beenden.");
    app->set_version_flag("--version", program_name() + " " + std::string(core::APP_VERSION),
                          "Programmname und Version anzeigen und beenden.");

    arguments.action_values.assign(actions.size(), std::string());
    arguments.action_lists.assign(actions.size(), std::vector<std::string>());
    for (std::size_t i = 0; i < actions.size(); ++i) {
        const Action& action = actions[i];
        if (action.kind == ArgumentKind::none) {
            arguments.action_options.push_back(app->add_flag(action.option, action.help));
        } else if (action.value_count > 1) {
            arguments.action_options.push_back(
                app->add_option(action.option, arguments.action_lists[i], action.help)
                    ->expected(action.value_count)
                    ->type_name(action.value_name));
        } else {
            arguments.action_options.push_back(
                app->add_option(action.option, arguments.action_values[i], action.help)
                    ->type_name(action.value_name));
        }
    }
    app->add_flag(
        "--allow-upload", arguments.allow_upload,
        "Zusammen mit --auto, --folder oder --website: unbekannte eigene Dateien hochladen. Die bewusste "
        "Parameterübergabe gilt als Bestätigung.");
    app->add_option_function<std::string>(
           "--min-interval", [&arguments](const std::string& text) { arguments.min_interval_text = text; },
           MIN_INTERVAL_HELP)
        ->type_name("SEKUNDEN");
    app->add_flag("--plan", arguments.plan,
                  "Zusammen mit --folder oder --website: nur voraussagen, wie viele VirusTotal-Anfragen der "
                  "Lauf braucht und wie viele heute frei sind; sendet nichts und ändert keine Datei.");
    app->add_flag("--json", arguments.as_json, "Maschinenlesbares JSON statt Kurztext ausgeben.");
    app->add_flag(
        "--reports", arguments.reports.wanted,
        "Zusammen mit --auto, --folder oder --website: für jede Meldung ein Paket vorbereiten (Meldungstext, "
        "E-Mail-Entwurf, Probe als ZIP, Feldwerte, Anleitung), die Pfade, die Meldeseite jedes Herstellers "
        "und "
        "die zutreffenden Hinweise ausgeben.");
    app->add_option(
           "--product", arguments.reports.product,
           "Zusammen mit --reports: Produktname in Meldungen und Entwürfen (Standard: product_name der "
           "Einstellungen, sonst der Dateiname).")
        ->type_name("NAME");
    app->add_option(
           "--download-url", arguments.reports.download_url,
           "Zusammen mit --reports: Download-Adresse des Produkts für die E-Mail-Entwürfe (Standard: "
           "product_download_url der Einstellungen).")
        ->type_name("URL");
    for (const auto& [command, name, help] :
         {std::tuple{KeyCommand::store, STORE_KEY_OPTION, store_key_help()},
          std::tuple{KeyCommand::status, KEY_STATUS_OPTION, key_status_help()},
          std::tuple{KeyCommand::remove, REMOVE_KEY_OPTION, remove_key_help()}}) {
        arguments.key_options.emplace_back(command, app->add_flag(std::string(name), help));
    }
    const auto text_option = [&](const char* name, std::optional<std::string>& target, const char* help,
                                 const char* value_name) {
        app->add_option_function<std::string>(
               name, [&target](const std::string& text) { target = text; }, help)
            ->type_name(value_name);
    };
    text_option(
        "--budget", arguments.budget_text,
        "Zusammen mit --recheck: höchstens so viele Anfragen an VirusTotal (Standard: 20; nie über die "
        "Tagesgrenze).",
        "N");
    text_option(
        "--channel", arguments.channel,
        "Zusammen mit --mark-sent: wie die Meldung ging, E-Mail, Formular oder Portal (Standard: E-Mail).",
        "KANAL");
    text_option("--ticket", arguments.ticket, "Zusammen mit --mark-sent: die Vorgangsnummer des Herstellers.",
                "TEXT");
    text_option("--note", arguments.note, "Zusammen mit --mark-sent: eine eigene Notiz zur Meldung.", "TEXT");
    text_option("--fail-on", arguments.gate.fail_on, FAIL_ON_HELP, "REGELN");
    text_option("--allow", arguments.gate.allow, ALLOW_HELP, "DATEI");
    text_option("--sarif", arguments.gate.sarif, SARIF_HELP, "DATEI");
    text_option("--junit", arguments.gate.junit, JUNIT_HELP, "DATEI");
    text_option("--summary-md", arguments.gate.summary_md, SUMMARY_MD_HELP, "DATEI");
    text_option("--export-status", arguments.export_status, EXPORT_STATUS_HELP, "DATEI");
    return app;
}

// The key command asked for, or nothing; "" when it is alone, else why not.
std::pair<std::optional<KeyCommand>, std::string> key_command_of(const Arguments& arguments,
                                                                 bool any_action) {
    std::optional<KeyCommand> chosen;
    std::vector<std::string> given;
    for (const auto& [command, option] : arguments.key_options) {
        if (option->count() > 0) {
            chosen = command;
            given.push_back(option->get_name());
        }
    }
    if (!chosen) {
        return {std::nullopt, {}};
    }
    if (given.size() > 1) {
        return {chosen, "Von --store-key, --key-status oder --remove-key ist nur einer zulässig."};
    }
    if (any_action || arguments.allow_upload || arguments.reports.wanted || arguments.min_interval_text ||
        arguments.plan || arguments.budget_text || arguments.channel || arguments.ticket || arguments.note ||
        arguments.gate.wanted() || arguments.export_status) {
        return {chosen, given.front() + " ist nur allein (oder mit --json) zulässig."};
    }
    return {chosen, {}};
}

// The option name at the front of a CLI11 message ("--check: 1 required DATEI missing").
std::string option_in_message(const std::string& message) {
    const auto colon = message.find(':');
    if (message.rfind("--", 0) == 0 && colon != std::string::npos) {
        return message.substr(0, colon);
    }
    return {};
}

std::string german_parse_error(const CLI::ParseError& error) {
    const std::string message = error.what();
    const std::string option = option_in_message(message);
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr && !option.empty()) {
        if (message.find("missing") != std::string::npos || message.find("At least") != std::string::npos) {
            return option + " erwartet einen Wert.";
        }
        return option + " darf nur einmal angegeben werden.";
    }
    if (dynamic_cast<const CLI::ConversionError*>(&error) != nullptr && !option.empty()) {
        return option + " ist ein Schalter ohne Wert.";
    }
    return "Die Argumente konnten nicht gelesen werden.";
}

std::optional<double> parse_number(const std::string& text) {
    const std::string trimmed = support::trim(text);
    double value = 0;
    const char* begin = trimmed.data();
    const char* end = begin + trimmed.size();
    if (!trimmed.empty() && *begin == '+') {
        ++begin;
    }
    const auto [rest, problem] = std::from_chars(begin, end, value);
    if (trimmed.empty() || problem != std::errc() || rest != end || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// An option that takes a value followed by another option: CLI11 would take that option as the value.
// Numbers such as "-5" remain values, and "--check=-x.exe" passes any text.
std::string check_option_values(const std::vector<Action>& actions, const std::vector<std::string>& args) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const bool takes_value = args[i] == "--min-interval" || args[i] == "--product" ||
                                 args[i] == "--download-url" || args[i] == "--budget" ||
                                 args[i] == "--channel" || args[i] == "--ticket" || args[i] == "--note" ||
                                 args[i] == "--fail-on" || args[i] == "--allow" || args[i] == "--sarif" ||
                                 args[i] == "--junit" || args[i] == "--summary-md" ||
                                 std::any_of(actions.begin(), actions.end(), [&](const Action& action) {
                                     return action.option == args[i] && action.kind != ArgumentKind::none;
                                 });
        if (!takes_value || i + 1 >= args.size()) {
            continue;
        }
        const std::string& next = args[i + 1];
        if (next.size() > 1 && next.front() == '-' && !parse_number(next)) {
            return args[i] + " erwartet einen Wert.";
        }
    }
    return {};
}

// Problems the parser itself does not see; empty when the arguments are fine.
std::string check_arguments(const std::vector<Action>& actions, Arguments& arguments,
                            const std::vector<std::string>& extras) {
    if (!extras.empty()) {
        std::string listed;
        for (const auto& extra : extras) {
            listed += (listed.empty() ? "" : " ") + extra;
        }
        return (extras.size() == 1 ? "Unbekanntes Argument: " : "Unbekannte Argumente: ") + listed;
    }
    std::vector<std::string> given;
    for (std::size_t i = 0; i < actions.size(); ++i) {
        if (arguments.action_options[i]->count() > 0) {
            given.push_back(actions[i].option);
        }
    }
    if (given.size() > 1) {
        std::vector<std::string> all;
        for (const Action& action : actions) {
            all.push_back(action.option);
        }
        return "Von " + join_words(all, "oder") + " ist nur eine Aktion zulässig; angegeben wurden " +
               join_words(given, "und") + ".";
    }
    if (arguments.min_interval_text) {
        // "15,2" as the help text writes it, or "15.2".
        std::string text = *arguments.min_interval_text;
        std::replace(text.begin(), text.end(), ',', '.');
        const auto value = parse_number(text);
        if (!value) {
            return "--min-interval erwartet eine Zahl in Sekunden, nicht „" + *arguments.min_interval_text +
                   "“.";
        }
        if (*value > MAX_MIN_INTERVAL) {
            return "--min-interval darf höchstens 3600 Sekunden (eine Stunde) betragen, nicht „" +
                   *arguments.min_interval_text + "“.";
        }
        arguments.min_interval = *value;
    }
    if (!arguments.reports.wanted &&
        (!arguments.reports.product.empty() || !arguments.reports.download_url.empty())) {
        return "--product und --download-url sind nur zusammen mit --reports zulässig.";
    }
    if (arguments.budget_text) {
        const auto value = parse_number(*arguments.budget_text);
        const long long limit = 480;
        if (!value || *value != std::floor(*value) || *value < 1 || *value > static_cast<double>(limit)) {
            return "--budget erwartet eine ganze Zahl von 1 bis " + std::to_string(limit) + ", nicht „" +
                   *arguments.budget_text + "“.";
        }
        arguments.tracking.budget = static_cast<std::size_t>(*value);
    }
    if (arguments.channel) {
        const auto channel = core::send_channel(*arguments.channel);
        if (!channel) {
            return "--channel erwartet E-Mail, Formular oder Portal, nicht „" + *arguments.channel + "“.";
        }
        arguments.tracking.channel = *channel;
    }
    arguments.tracking.ticket = arguments.ticket.value_or(std::string());
    arguments.tracking.note = arguments.note.value_or(std::string());
    if (arguments.gate.fail_on) {
        try {
            core::parse_gate_rules(*arguments.gate.fail_on);
        } catch (const core::GateConfigError& error) {
            return error.what();
        }
    }
    if (arguments.gate.allow && !arguments.gate.fail_on) {
        return "--allow ist nur zusammen mit --fail-on zulässig.";
    }
    return {};
}

// Every failure ends with one German line on standard error and, with --json, one JSON object on
// standard output, so that a pipeline always has JSON to read.
int fail(std::ostream& out, std::ostream& err, bool as_json, const std::vector<std::string>& lines,
         int status) {
    for (const std::string& line : lines) {
        err << line << "\n";
    }
    err.flush();
    if (as_json) {
        support::Json failure = support::Json::object();
        failure["error"] = lines.empty() ? std::string() : lines.front();
        failure["exit_status"] = status;
        out << support::dump_json(failure) << "\n";
        out.flush();
    }
    return status;
}

bool wants_json(const std::vector<std::string>& args) {
    return std::find(args.begin(), args.end(), "--json") != args.end();
}

int parser_error(std::ostream& out, std::ostream& err, bool as_json, const std::vector<Action>& actions,
                 const std::string& message) {
    err << usage_line(actions) << "\n";
    return fail(out, err, as_json, {program_name() + ": Fehler: " + message}, 2);
}

fs::path resolve_argument(const std::string& typed, const fs::path& start_folder) {
    const fs::path path = support::utf8_to_path(typed);
    if (path.is_absolute() || start_folder.empty()) {
        return path;
    }
    return start_folder / path;
}

// Status 2 with the reason when the path does not name what the action needs; empty when it does.
std::string path_problem(const Action& action, const std::string& typed, const fs::path& path) {
    std::error_code ec;
    if (action.kind == ArgumentKind::file && !fs::is_regular_file(path, ec)) {
        if (fs::is_directory(path, ec)) {
            return "Das ist ein Ordner, keine Datei: " + typed + ". Für einen Ordner gibt es --folder.";
        }
        return "Datei nicht gefunden: " + typed;
    }
    if (action.kind == ArgumentKind::folder && !fs::is_directory(path, ec)) {
        if (fs::exists(path, ec)) {
            return "Das ist eine Datei, kein Ordner: " + typed +
                   ". Für eine einzelne Datei gibt es --check oder --auto.";
        }
        return "Ordner nicht gefunden: " + typed;
    }
    return {};
}

// An option the chosen action does not take; empty when all fit.
std::string unfitting_option(const std::vector<Action>& actions, const Action& action,
                             const Arguments& arguments) {
    const auto options_taking = [&](bool Action::*accepts) {
        std::vector<std::string> accepting;
        for (const Action& candidate : actions) {
            if (candidate.*accepts) {
                accepting.push_back(candidate.option);
            }
        }
        return join_words(accepting, "oder");
    };
    if (arguments.allow_upload && !action.accepts_allow_upload) {
        return "--allow-upload ist nur zusammen mit " + options_taking(&Action::accepts_allow_upload) +
               " zulässig.";
    }
    if (arguments.reports.wanted && !action.accepts_reports) {
        return "--reports ist nur zusammen mit " + options_taking(&Action::accepts_reports) + " zulässig.";
    }
    if (arguments.plan && !action.accepts_plan) {
        return "--plan ist nur zusammen mit " + options_taking(&Action::accepts_plan) + " zulässig.";
    }
    if (arguments.plan && arguments.reports.wanted) {
        return "--plan sendet nichts und bereitet keine Meldungen vor; --reports passt nicht dazu.";
    }
    if (arguments.gate.wanted() && (!action.accepts_gate || arguments.plan)) {
        return "--fail-on, --allow, --sarif, --junit und --summary-md sind nur zusammen mit " +
               options_taking(&Action::accepts_gate) + " (ohne --plan) zulässig.";
    }
    if (arguments.export_status && (!action.accepts_gate || arguments.plan)) {
        return "--export-status ist nur zusammen mit " + options_taking(&Action::accepts_gate) +
               " (ohne --plan) zulässig.";
    }
    if (arguments.export_status &&
        !core::status_page_format(support::utf8_to_path(*arguments.export_status))) {
        return "--export-status: Der Dateiname muss auf .md oder .html enden: " + *arguments.export_status;
    }
    if (arguments.budget_text && !action.accepts_budget) {
        return "--budget ist nur zusammen mit " + options_taking(&Action::accepts_budget) + " zulässig.";
    }
    if ((arguments.channel || arguments.ticket || arguments.note) && !action.accepts_sent_details) {
        return "--channel, --ticket und --note sind nur zusammen mit " +
               options_taking(&Action::accepts_sent_details) + " zulässig.";
    }
    return {};
}

// Runs the action; a VirusTotalError becomes status 4 (or 130 after an interruption) with its text, a
// write that failed for lack of space or rights status 7.
int run_action(const Action& action, ActionContext& context, const std::stop_token& stop) {
    try {
        return action.run(context);
    } catch (const core::GateConfigError& error) {
        return fail(context.out(), context.err(), context.as_json(), {error.what()}, 2);
    } catch (const support::StorageError& error) {
        support::log_warning(std::string("Schreiben nicht möglich: ") + error.what());
        return fail(context.out(), context.err(), context.as_json(), {error.what(), STORAGE_MESSAGE},
                    STORAGE_STATUS);
    } catch (const VirusTotalError& error) {
        if (stop.stop_requested()) {
            return fail(context.out(), context.err(), context.as_json(), {INTERRUPTED_MESSAGE},
                        INTERRUPTED_STATUS);
        }
        std::vector<std::string> lines{error.what()};
        if (dynamic_cast<const VirusTotalUnauthorized*>(&error) != nullptr) {
            lines.push_back(key_refused_hint());
        }
        return fail(context.out(), context.err(), context.as_json(), lines, 4);
    }
}

}  // namespace

int main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
         const CommandLineContext& context) {
    const std::vector<Action> actions = available_actions();
    const bool json_wanted = wants_json(args);
    Arguments arguments;
    const auto app = build_parser(actions, arguments);
    if (const std::string problem = check_option_values(actions, args); !problem.empty()) {
        return parser_error(out, err, json_wanted, actions, problem);
    }
    try {
        // CLI11 takes the arguments from the back.
        std::vector<std::string> reversed(args.rbegin(), args.rend());
        app->parse(reversed);
    } catch (const CLI::CallForHelp&) {
        out << app->help();
        return 0;
    } catch (const CLI::CallForVersion&) {
        out << core::APP_NAME << " " << core::APP_VERSION << "\n";
        return 0;
    } catch (const CLI::ParseError& error) {
        return parser_error(out, err, json_wanted, actions, german_parse_error(error));
    }
    if (const std::string problem = check_arguments(actions, arguments, app->remaining()); !problem.empty()) {
        return parser_error(out, err, json_wanted, actions, problem);
    }

    std::size_t chosen = actions.size();
    for (std::size_t i = 0; i < actions.size(); ++i) {
        if (arguments.action_options[i]->count() > 0) {
            chosen = i;
        }
    }
    if (const auto [key_command, problem] = key_command_of(arguments, chosen != actions.size());
        key_command) {
        if (!problem.empty()) {
            return parser_error(out, err, json_wanted, actions, problem);
        }
        KeyInput input;
        input.in = context.in;
        input.terminal = context.in == nullptr && platform::stdin_is_terminal();
        return run_key_command(*key_command, input, out, err, arguments.as_json);
    }
    if (chosen == actions.size()) {
        out << app->help() << "\n" << NO_ACTION_NOTE << "\n";
        return 0;
    }
    const Action& action = actions[chosen];
    if (const std::string problem = unfitting_option(actions, action, arguments); !problem.empty()) {
        return parser_error(out, err, json_wanted, actions, problem);
    }

    const std::string& typed = arguments.action_values[chosen];
    const fs::path path = action.kind == ArgumentKind::text || action.kind == ArgumentKind::none
                              ? fs::path()
                              : resolve_argument(typed, context.start_folder);
    if (const std::string problem = path_problem(action, typed, path); !problem.empty()) {
        return fail(out, err, json_wanted, {problem}, 2);
    }
    if (arguments.min_interval_text && arguments.min_interval < CLI_MIN_INTERVAL_FLOOR) {
        err << "--min-interval " << *arguments.min_interval_text
            << " liegt unter dem Mindestabstand; es gelten 15,2 Sekunden." << std::endl;
    }

    ActionSettings settings;
    settings.allow_upload = arguments.allow_upload;
    settings.as_json = arguments.as_json;
    settings.min_interval = arguments.min_interval;
    settings.reports = arguments.reports;
    settings.tracking = arguments.tracking;
    settings.values = arguments.action_lists[chosen];
    settings.plan = arguments.plan;
    settings.gate = arguments.gate;
    // The program works in its own folder: the gate's files are named from where it was started.
    for (std::optional<std::string>* file :
         {&settings.gate.allow, &settings.gate.sarif, &settings.gate.junit, &settings.gate.summary_md}) {
        if (*file) {
            **file = support::path_to_utf8(resolve_argument(**file, context.start_folder));
        }
    }
    if (arguments.export_status) {
        settings.export_status =
            support::path_to_utf8(resolve_argument(*arguments.export_status, context.start_folder));
    }
    settings.stop = context.stop;
    settings.clock = context.clock;
    ActionContext action_context(typed, path, std::move(settings), out, err);
    return run_action(action, action_context, context.stop);
}

}  // namespace mcd::cli
