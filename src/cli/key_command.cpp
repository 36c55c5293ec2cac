#include "cli/key_command.h"

#include <iostream>
#include <iterator>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "core/setup/key_store.h"
#include "core/support/json_file.h"
#include "platform/console.h"
#include "platform/credentials.h"

namespace mcd::cli {

namespace {

// A key is 64 characters; anything much longer is not a key, and reading stops there.
constexpr std::size_t MAX_KEY_INPUT = 4096;

std::string store_name() {
    return platform::credential_store_name();
}

void print(std::ostream& out, bool as_json, const support::Json& payload) {
    if (as_json) {
        support::Json shown = payload;
        shown.erase("source_line");
        out << support::dump_json(shown) << "\n";
    } else {
        out << payload["message"].get<std::string>() << "\n";
        for (const char* extra : {"source_line", "note"}) {
            if (payload.contains(extra)) {
                out << payload[extra].get<std::string>() << "\n";
            }
        }
    }
    out.flush();
}

int failure(std::ostream& out, std::ostream& err, bool as_json, const std::vector<std::string>& lines,
            int status) {
    for (const std::string& line : lines) {
        err << line << "\n";
    }
    err.flush();
    if (as_json) {
        support::Json payload = support::Json::object();
        payload["error"] = lines.front();
        payload["exit_status"] = status;
        out << support::dump_json(payload) << "\n";
        out.flush();
    }
    return status;
}

// The whole input up to its end (a pipe or a file), or one line typed without echo.
std::optional<std::string> read_key(KeyInput input, std::ostream& err) {
    if (input.in == nullptr && input.terminal) {
        err << "API-Schlüssel eingeben (die Eingabe wird nicht angezeigt): " << std::flush;
        auto line = platform::read_line_without_echo();
        err << "\n" << std::flush;
        return line;
    }
    std::istream& in = input.in != nullptr ? *input.in : std::cin;
    std::string text;
    char c = 0;
    while (text.size() < MAX_KEY_INPUT && in.get(c)) {
        text += c;
    }
    return text;
}

// The environment variable that would win over a stored key, or nothing.
std::optional<std::string> overriding_source() {
    const core::ApiKeyLookup lookup = core::lookup_api_key();
    if (lookup.key && lookup.key->source != platform::credential_source()) {
        return lookup.key->source;
    }
    return std::nullopt;
}

int store(KeyInput input, std::ostream& out, std::ostream& err, bool as_json) {
    const auto typed = read_key(input, err);
    const std::string key = core::normalized_api_key(typed.value_or(std::string()));
    if (key.empty()) {
        return failure(
            out, err, as_json,
            {"Kein API-Schlüssel eingegeben. --store-key liest den Schlüssel von der Standardeingabe, "
             "zum Beispiel aus einer Datei: --store-key < schluessel.txt"},
            2);
    }
    if (!core::api_key_looks_valid(key)) {
        return failure(out, err, as_json, {std::string(core::API_KEY_FORM_PROBLEM)}, 2);
    }
    try {
        core::store_api_key(key);
    } catch (const platform::CredentialError& error) {
        return failure(out, err, as_json, {error.what()}, 4);
    }
    support::Json payload = support::Json::object();
    payload["message"] = "API-Schlüssel im " + store_name() + " gespeichert: " + core::masked_api_key(key);
    payload["key"] = core::masked_api_key(key);
    if (const auto other = overriding_source()) {
        payload["note"] = "Hinweis: Der Schlüssel aus " + *other +
                          " hat Vorrang vor dem gespeicherten, solange die Variable gesetzt ist.";
    }
    print(out, as_json, payload);
    return 0;
}

int status(std::ostream& out, bool as_json) {
    const core::ApiKeyLookup lookup = core::lookup_api_key();
    support::Json payload = support::Json::object();
    payload["found"] = lookup.key.has_value();
    if (!lookup.key) {
        const auto lines = missing_key_lines(lookup);
        payload["message"] = lines.front();
        payload["store_problem"] = lookup.store_problem;
        if (as_json) {
            print(out, true, payload);
        } else {
            for (const std::string& line : lines) {
                out << line << "\n";
            }
            out.flush();
        }
        return 4;
    }
    const bool valid = core::api_key_looks_valid(lookup.key->value);
    payload["valid_form"] = valid;
    payload["source"] = lookup.key->source;
    payload["key"] = core::masked_api_key(lookup.key->value);
    payload["message"] = valid ? "API-Schlüssel gefunden: " + core::masked_api_key(lookup.key->value)
                               : std::string(core::API_KEY_FORM_PROBLEM);
    payload["source_line"] = "Quelle: " + lookup.key->source;
    print(out, as_json, payload);
    return valid ? 0 : 4;
}

int remove(std::ostream& out, std::ostream& err, bool as_json) {
    bool removed = false;
    try {
        removed = core::remove_stored_api_key();
    } catch (const platform::CredentialError& error) {
        return failure(out, err, as_json, {error.what()}, 4);
    }
    support::Json payload = support::Json::object();
    payload["removed"] = removed;
    payload["message"] = removed ? "API-Schlüssel aus dem " + store_name() + " entfernt."
                                 : "Im " + store_name() + " war kein API-Schlüssel gespeichert.";
    if (const auto other = overriding_source()) {
        payload["note"] =
            "Hinweis: " + *other + " ist weiterhin gesetzt; dieser Schlüssel wird weiter verwendet.";
    }
    print(out, as_json, payload);
    return 0;
}

}  // namespace

std::string store_key_help() {
    return "Den API-Schlüssel von der Standardeingabe lesen (an einem Terminal verdeckt eingeben) und im " +
           store_name() + " ablegen. Umgebungsvariablen haben Vorrang.";
}

std::string key_status_help() {
    return "Anzeigen, ob und wo ein API-Schlüssel gefunden wird (nur die letzten vier Zeichen), ohne "
           "VirusTotal zu fragen.";
}

std::string remove_key_help() {
    return "Den API-Schlüssel aus dem " + store_name() + " entfernen.";
}

int run_key_command(KeyCommand command, KeyInput input, std::ostream& out, std::ostream& err, bool as_json) {
    switch (command) {
        case KeyCommand::store:
            return store(input, out, err, as_json);
        case KeyCommand::status:
            return status(out, as_json);
        case KeyCommand::remove:
            return remove(out, err, as_json);
    }
    return 2;
}

std::string key_source_phrase(const std::string& source) {
    if (source == platform::credential_source()) {
#ifdef _WIN32
        return "der " + store_name();
#else
        return "dem " + store_name();
#endif
    }
    const auto colon = source.find(':');
    return "der Umgebungsvariable " + (colon == std::string::npos ? source : source.substr(colon + 1));
}

std::vector<std::string> missing_key_lines(const core::ApiKeyLookup& lookup) {
    std::vector<std::string> lines;
#ifdef _WIN32
    lines.push_back(
        "Kein API-Schlüssel gefunden: weder als Windows-Umgebungsvariable VT_API_KEY noch in der " +
        store_name() + ".");
#else
    lines.push_back(
        "Kein API-Schlüssel gefunden: weder in VT_API_KEY (oder VIRUSTOTAL_API_KEY, "
        "VIRUS_TOTAL_API_KEY) noch im " +
        store_name() + ".");
#endif
    if (!lookup.store_problem.empty()) {
        lines.push_back(lookup.store_problem);
    }
#ifdef _WIN32
    lines.push_back(
        "Den Schlüssel mit --store-key ablegen (er wird von der Standardeingabe gelesen) oder im "
        "Programmfenster "
        "unter Extras → API-Schlüssel… eingeben.");
#else
    lines.push_back(
        "Den Schlüssel mit --store-key im Schlüsselbund ablegen (er wird von der Standardeingabe gelesen) "
        "oder "
        "vor dem Aufruf setzen, zum Beispiel mit: export VT_API_KEY=…");
#endif
    return lines;
}

}  // namespace mcd::cli
