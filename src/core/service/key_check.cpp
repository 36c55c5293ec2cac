#include "core/service/key_check.h"

#include "core/service/vt_client.h"

namespace mcd::core {

std::string api_key_refused_message(const std::exception& error) {
    std::string text = "VirusTotal hat den API-Schlüssel abgelehnt (";
    text += error.what();
    text += "). Bitte den Schlüssel im VirusTotal-Konto prüfen.";
    return text;
}

std::string api_key_unchecked_message(const std::exception& error) {
    std::string text = "Der Schlüssel konnte nicht geprüft werden: ";
    text += error.what();
    return text;
}

KeyCheck check_api_key(VirusTotalClient& client, std::stop_token stop) {
    try {
        client.get_file_report(KEY_CHECK_SHA256, stop);
        return {KeyCheckOutcome::accepted, API_KEY_ACCEPTED, {}};
    } catch (const VirusTotalNotFound&) {
        return {KeyCheckOutcome::accepted, API_KEY_ACCEPTED, {}};
    } catch (const VirusTotalUnauthorized& error) {
        return {KeyCheckOutcome::refused, api_key_refused_message(error), {}};
    } catch (const VirusTotalError& error) {
        return {KeyCheckOutcome::failed, api_key_unchecked_message(error), {}};
    }
}

}  // namespace mcd::core
