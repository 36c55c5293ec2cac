#pragma once

#include <exception>
#include <stop_token>
#include <string>
#include <vector>

namespace mcd::core {

class VirusTotalClient;

enum class KeyCheckOutcome { accepted, refused, failed };

struct KeyCheck {
    KeyCheckOutcome outcome = KeyCheckOutcome::failed;
    std::string message;               // German, for the user; never holds the key
    std::vector<std::string> details;  // further lines for the user (the service's figures), may be empty
};

// The file whose report the check asks for: the SHA-256 of an empty file, which every service knows or
// answers quickly with "not found". Which of the two does not matter: both mean the key was accepted.
inline constexpr const char* KEY_CHECK_SHA256 =
    "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

inline constexpr const char* API_KEY_ACCEPTED = "VirusTotal hat den API-Schlüssel angenommen.";
// The texts of a refused key (401/403) and of a check that could not be made, with the error's text.
std::string api_key_refused_message(const std::exception& error);
std::string api_key_unchecked_message(const std::exception& error);

// Asks the service one question with the client's key: one paced request, counted like every other.
// accepted: the service answered (a report or "not found"); refused: 401 or 403; failed: anything else
// (network, daily limit, server error, cancellation), with the error's text.
KeyCheck check_api_key(VirusTotalClient& client, std::stop_token stop = {});

}  // namespace mcd::core
