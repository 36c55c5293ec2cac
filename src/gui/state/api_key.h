#pragma once

#include <memory>
#include <string>

#include "core/service/vt_client.h"

namespace mcd::gui {

struct AppState;
class WorkController;

inline constexpr const char* API_STATUS_MISSING = "VT_API_KEY wurde nicht gefunden";
inline constexpr const char* API_STATUS_MALFORMED = "VT_API_KEY hat kein gültiges Format";
inline constexpr const char* API_STATUS_FOUND = "VT_API_KEY erkannt – Schlüssel wird nicht angezeigt";
inline constexpr double WINDOW_MIN_INTERVAL_SECONDS = 20.0;

// A key of valid form was found, so the window has its client.
bool api_key_usable(const AppState& state);

// What a command that needs the client shows when there is none (missing and malformed key alike): the
// ways to set a key on this system, and why the secret store could not be asked when it could not.
std::string client_missing_message(const AppState& state);

// The question at a start without a usable key, before "Jetzt einen Schlüssel eingeben?".
std::string key_offer_text(const AppState& state);

// Finds the key (lookup_api_key), sets `api_status`, `api_key_source` and `api_store_problem` and builds the
// window's one client: 20.0 s between requests, its messages posted as progress events of stage "api" that
// repeat the current percent. Null when no key, or no key of valid form, was found. `options` supplies
// everything else (tests: the stand-in's address, a quota file); its interval and progress are replaced.
std::shared_ptr<core::VirusTotalClient> load_api_key(AppState& state, WorkController& work,
                                                     core::VirusTotalClientOptions options = {});

}  // namespace mcd::gui
