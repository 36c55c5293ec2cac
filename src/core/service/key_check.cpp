#include "core/service/key_check.h"

#include "core/service/vt_client.h"

namespace mcd::core {

KeyCheck check_api_key(VirusTotalClient& client, std::stop_token stop) {
    const std::string accepted = "VirusTotal hat den API-Schlüssel angenommen.";
    try {
        client.get_file_report(KEY_CHECK_SHA256, stop);
        return {KeyCheckOutcome::accepted, accepted};
    } catch (const VirusTotalNotFound&) {
        return {KeyCheckOutcome::accepted, accepted};
    } catch (const VirusTotalUnauthorized& error) {
        return {KeyCheckOutcome::refused, "VirusTotal hat den API-Schlüssel abgelehnt (" +
                                              std::string(error.what()) +
                                              "). Bitte den Schlüssel im VirusTotal-Konto prüfen."};
    } catch (const VirusTotalError& error) {
        return {KeyCheckOutcome::failed,
                "Der Schlüssel konnte nicht geprüft werden: " + std::string(error.what())};
    }
}

}  // namespace mcd::core
