// The argument parser lives in this one file: CLI/CLI.hpp is expensive to compile.

#include "cli/command_line.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <ostream>
#include <system_error>

#include "cli/actions.h"
#include "core/service/errors.h"
#include "core/setup/config.h"
#include "core/support/text.h"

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

std::string program_name() {
    return std::string(core::APP_NAME);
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
        choices += (choices.empty() ? "" : " | ") + action.option + " " + action.value_name;
    }
    return "Aufruf: " + program_name() + " [-h] [--version] [" + choices +
           "] [--allow-upload] [--min-interval SEKUNDEN] [--json]";
}

// Usage first, then the description and the option list, all in German.
class HelpFormatter : public CLI::Formatter {
  public:
    explicit HelpFormatter(std::string usage) : usage_(std::move(usage)) {}

    std::string make_usage(const CLI::App*, std::string) const override { return usage_ + "\n"; }
    std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override {
        return make_usage(app, name) + "\n" + app->get_description() + "\n" + make_groups(app, mode);
    }

  private:
    std::string usage_;
};

struct Arguments {
    std::vector<std::string> action_values;  // one per action, in the order of the actions
    std::vector<CLI::Option*> action_options;
    bool allow_upload = false;
    bool as_json = false;
    std::optional<std::string> min_interval_text;
    double min_interval = DEFAULT_MIN_INTERVAL;
};

std::unique_ptr<CLI::App> build_parser(const std::vector<Action>& actions, Arguments& arguments) {
    auto app = std::make_unique<CLI::App>(DESCRIPTION, program_name());
    auto formatter = std::make_shared<HelpFormatter>(usage_line(actions));
    formatter->column_width(28);
    app->formatter(formatter);
    app->option_defaults()->group("Optionen");
    app->allow_extras();
    app->set_help_flag("-h,--help", "Diese Hilfe anzeigen und beenden.");
    app->set_version_flag("--version", program_name() + " " + std::string(core::APP_VERSION),
                          "Programmname und Version anzeigen und beenden.");

    arguments.action_values.assign(actions.size(), std::string());
    for (std::size_t i = 0; i < actions.size(); ++i) {
        arguments.action_options.push_back(
            app->add_option(actions[i].option, arguments.action_values[i], actions[i].help)
                ->type_name(actions[i].value_name));
    }
    app->add_flag(
        "--allow-upload", arguments.allow_upload,
        "Zusammen mit --auto, --folder oder --website: unbekannte eigene Dateien hochladen. Die bewusste "
        "Parameterübergabe gilt als Bestätigung.");
    app->add_option_function<std::string>(
           "--min-interval", [&arguments](const std::string& text) { arguments.min_interval_text = text; },
           MIN_INTERVAL_HELP)
        ->type_name("SEKUNDEN");
    app->add_flag("--json", arguments.as_json, "Maschinenlesbares JSON statt Kurztext ausgeben.");
    return app;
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
        const bool takes_value = args[i] == "--min-interval" ||
                                 std::any_of(actions.begin(), actions.end(),
                                             [&](const Action& action) { return action.option == args[i]; });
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
        const auto value = parse_number(*arguments.min_interval_text);
        if (!value) {
            return "--min-interval erwartet eine Zahl in Sekunden, nicht „" + *arguments.min_interval_text +
                   "“.";
        }
        arguments.min_interval = *value;
    }
    return {};
}

int parser_error(std::ostream& err, const std::vector<Action>& actions, const std::string& message) {
    err << usage_line(actions) << "\n" << program_name() << ": Fehler: " << message << std::endl;
    return 2;
}

fs::path resolve_argument(const std::string& typed, const fs::path& start_folder) {
    const fs::path path = support::utf8_to_path(typed);
    if (path.is_absolute() || start_folder.empty()) {
        return path;
    }
    return start_folder / path;
}

}  // namespace

int main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
         const CommandLineContext& context) {
    const std::vector<Action> actions = available_actions();
    Arguments arguments;
    const auto app = build_parser(actions, arguments);
    if (const std::string problem = check_option_values(actions, args); !problem.empty()) {
        return parser_error(err, actions, problem);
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
        return parser_error(err, actions, german_parse_error(error));
    }
    if (const std::string problem = check_arguments(actions, arguments, app->remaining()); !problem.empty()) {
        return parser_error(err, actions, problem);
    }

    std::size_t chosen = actions.size();
    for (std::size_t i = 0; i < actions.size(); ++i) {
        if (arguments.action_options[i]->count() > 0) {
            chosen = i;
        }
    }
    if (chosen == actions.size()) {
        out << app->help() << "\n" << NO_ACTION_NOTE << "\n";
        return 0;
    }
    const Action& action = actions[chosen];
    if (arguments.allow_upload && !action.accepts_allow_upload) {
        std::vector<std::string> accepting;
        for (const Action& candidate : actions) {
            if (candidate.accepts_allow_upload) {
                accepting.push_back(candidate.option);
            }
        }
        return parser_error(
            err, actions,
            "--allow-upload ist nur zusammen mit " + join_words(accepting, "oder") + " zulässig.");
    }

    const std::string& typed = arguments.action_values[chosen];
    const fs::path path =
        action.kind == ArgumentKind::text ? fs::path() : resolve_argument(typed, context.start_folder);
    std::error_code ec;
    if (action.kind == ArgumentKind::file && !fs::is_regular_file(path, ec)) {
        err << "Datei nicht gefunden: " << typed << std::endl;
        return 2;
    }
    if (action.kind == ArgumentKind::folder && !fs::is_directory(path, ec)) {
        err << "Ordner nicht gefunden: " << typed << std::endl;
        return 2;
    }

    ActionContext action_context(typed, path, arguments.allow_upload, arguments.as_json,
                                 arguments.min_interval, out, err, context.clock);
    try {
        return action.run(action_context);
    } catch (const VirusTotalError& error) {
        err << error.what() << std::endl;
        return 4;
    }
}

}  // namespace mcd::cli
