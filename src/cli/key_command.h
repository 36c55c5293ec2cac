#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "core/setup/config.h"

namespace mcd::cli {

// The three key commands: store the key in the system's secret store, say where the key is found, and
// remove it from the store. None of them asks the service anything and none shows more of the key than
// its last four characters.
enum class KeyCommand { store, status, remove };

inline constexpr std::string_view STORE_KEY_OPTION = "--store-key";
inline constexpr std::string_view KEY_STATUS_OPTION = "--key-status";
inline constexpr std::string_view REMOVE_KEY_OPTION = "--remove-key";

std::string store_key_help();
std::string key_status_help();
std::string remove_key_help();

// Where the key comes from for --store-key: standard input, read without echo when it is a terminal.
struct KeyInput {
    std::istream* in = nullptr;  // null: the process's standard input
    bool terminal = false;       // only with `in` null: standard input is a terminal
};

// Runs one key command and returns the exit status: 0 done (for --key-status: a key of valid form was
// found), 2 the typed key has not the form of one, 4 no key found or the secret store failed.
int run_key_command(KeyCommand command, KeyInput input, std::ostream& out, std::ostream& err, bool as_json);

// Where a key came from, for a sentence: "der Umgebungsvariable VT_API_KEY", "dem Schlüsselbund (Secret
// Service)", "der Windows-Anmeldeinformationsverwaltung".
std::string key_source_phrase(const std::string& source);

// The lines that tell a user without a key where the program looked, why the secret store could not be
// asked when it could not, and how to set a key on this system.
std::vector<std::string> missing_key_lines(const core::ApiKeyLookup& lookup);

}  // namespace mcd::cli
