#include "gui/state/api_key.h"

#include <utility>

#include "core/setup/config.h"
#include "core/tracking/report_tracker.h"
#include "gui/state/app_state.h"
#include "gui/state/work_controller.h"
#include "platform/credentials.h"

namespace mcd::gui {

std::shared_ptr<core::VirusTotalClient> load_api_key(AppState& state, WorkController& work,
                                                     core::VirusTotalClientOptions options) {
    const core::ApiKeyLookup lookup = core::lookup_api_key();
    state.api_store_problem = lookup.store_problem;
    const auto& found = lookup.key;
    if (!found) {
        state.api_status = API_STATUS_MISSING;
        state.api_key_source.clear();
        return nullptr;
    }
    state.api_key_source = found->source;
    if (!core::api_key_looks_valid(found->value)) {
        state.api_status = API_STATUS_MALFORMED;
        return nullptr;
    }
    state.api_status = API_STATUS_FOUND;
    options.min_interval_seconds = WINDOW_MIN_INTERVAL_SECONDS;
    options.progress = work.api_progress_callback();
    if (!options.on_report) {
        // Every answer the window gets, by any command or run, goes into the followed reports.
        options.on_report = core::tracking_observer(
            std::make_shared<core::ReportTracker>(std::filesystem::path(), options.clock));
    }
    return std::make_shared<core::VirusTotalClient>(found->value, std::move(options));
}

bool api_key_usable(const AppState& state) {
    return state.api_status == API_STATUS_FOUND;
}

std::string client_missing_message(const AppState& state) {
    const std::string store = platform::credential_store_name();
#ifdef _WIN32
    std::string text =
        "VT_API_KEY wurde nicht als gültige Windows-Umgebungsvariable gefunden. Bitte unter „Extras → "
        "API-Schlüssel…“ einen Schlüssel eingeben; er wird in der " +
        store + " gespeichert.";
#else
    std::string text =
        "Kein gültiger VirusTotal-API-Schlüssel gefunden. Bitte unter „Extras → API-Schlüssel…“ "
        "einen Schlüssel eingeben; er wird im " +
        store +
        " gespeichert. Alternativ VT_API_KEY in der Umgebung setzen, aus der das Programm "
        "gestartet wird.";
#endif
    if (!state.api_store_problem.empty()) {
        text += "\n\n" + state.api_store_problem;
    }
    return text;
}

std::string key_offer_text(const AppState& state) {
    std::string text;
    if (state.api_status == API_STATUS_MALFORMED) {
        text = "Der gefundene API-Schlüssel (" + state.api_key_source +
               ") hat nicht die Form eines VirusTotal-Schlüssels (64 Hexadezimalziffern).";
    } else {
#ifdef _WIN32
        text =
            "Es wurde kein VirusTotal-API-Schlüssel gefunden: weder als Windows-Umgebungsvariable VT_API_KEY "
            "noch in der " +
            platform::credential_store_name() + ".";
#else
        text = "Es wurde kein VirusTotal-API-Schlüssel gefunden: weder in VT_API_KEY noch im " +
               platform::credential_store_name() +
               ". Ein aus dem Menü gestartetes Programm sieht keine in einer Shell gesetzten Variablen.";
#endif
    }
    if (!state.api_store_problem.empty()) {
        text += "\n\n" + state.api_store_problem;
    }
    return text + "\n\nJetzt einen Schlüssel eingeben? Er wird im " + platform::credential_store_name() +
           " des Systems gespeichert, nicht in einer Datei.";
}

}  // namespace mcd::gui
