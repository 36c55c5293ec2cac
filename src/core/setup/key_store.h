#pragma once

#include <string>
#include <string_view>

namespace mcd::core {

// A key as the user pasted it, with every blank and line break removed (a key copied from a web page
// often brings a line end or a wrapped line along).
std::string normalized_api_key(std::string_view pasted);

// What may be shown of a key: "••••…" and its last four characters, or "••••" alone for a key too short to
// keep three quarters of it hidden.
std::string masked_api_key(std::string_view key);

// Stores the key in the system's secret store after checking its form (64 hexadecimal digits). Throws
// std::invalid_argument for a key of another form and platform::CredentialError when the store refuses
// or cannot be reached; neither text holds the key.
void store_api_key(std::string_view pasted);

// Removes the key from the secret store: true when one was stored. Throws platform::CredentialError.
bool remove_stored_api_key();

// The German sentence for a key of the wrong form.
inline constexpr std::string_view API_KEY_FORM_PROBLEM =
    "Der API-Schlüssel hat nicht die Form eines VirusTotal-Schlüssels (64 Hexadezimalziffern); bitte den "
    "Schlüssel aus dem VirusTotal-Konto vollständig übernehmen.";

}  // namespace mcd::core
