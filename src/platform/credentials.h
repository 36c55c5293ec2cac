#pragma once

#include <stdexcept>
#include <string>

namespace mcd::platform {

// Where the program keeps the API key in the system's own secret store. Off Windows: the Secret Service
// (GNOME Keyring, KWallet, KeePassXC, …) through libsecret, an item of the schema below with the one
// attribute "account"; on Windows: a generic credential of the Credential Manager under the target name.
inline constexpr const char* CREDENTIAL_SCHEMA = "de.tidewright_software.MerliconDesk.ApiKey";
inline constexpr const char* CREDENTIAL_ACCOUNT = "VirusTotal";
inline constexpr const char* CREDENTIAL_TARGET = "MerliconDesk/VirusTotal";

enum class CredentialState { found, absent, unavailable };

struct CredentialLookup {
    CredentialState state = CredentialState::absent;
    std::string secret;   // only when found; never shown, logged or written
    std::string problem;  // when unavailable: why the store could not be asked (German)
};

// The store could not be reached or refused a change. The text is German and never holds the secret.
class CredentialError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Reads the stored key. Never throws: a store that cannot be reached (no session bus, no keyring daemon,
// no logon session) is `unavailable` with the reason.
CredentialLookup read_api_key_credential();

// Stores the key, replacing a stored one. Throws CredentialError.
void store_api_key_credential(const std::string& secret);

// Removes the stored key: true when one was removed, false when none was stored. Throws CredentialError.
bool remove_api_key_credential();

// The store as users know it, for messages: "Schlüsselbund (Secret Service)" or
// "Windows-Anmeldeinformationsverwaltung".
std::string credential_store_name();

// The source of a key found there, in the form of the other key sources ("Ort:Name").
std::string credential_source();

}  // namespace mcd::platform
