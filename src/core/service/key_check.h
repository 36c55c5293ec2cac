#pragma once

#include <stop_token>
#include <string>

namespace mcd::core {

class VirusTotalClient;

enum class KeyCheckOutcome { accepted, refused, failed };

struct KeyCheck {
    KeyCheckOutcome outcome = KeyCheckOutcome::failed;
    std::string message;  // German, for the user; never holds the key
};

// The file whose report the check asks for: the SHA-256 of an empty file, which every service knows or
// answers quickly with "not found". Which of the two does not matter: both mean the key was accepted.
inline constexpr const char* KEY_CHECK_SHA256 =
    "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

// Asks the service one question with the client's key: one paced request, counted like every other.
// accepted: the service answered (a report or "not found"); refused: 401 or 403; failed: anything else
// (network, daily limit, server error, cancellation), with the error's text.
KeyCheck check_api_key(VirusTotalClient& client, std::stop_token stop = {});

}  // namespace mcd::core
