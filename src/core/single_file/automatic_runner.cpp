#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/run_guards/progress_floor.h"
#include "core/service/service_calls.h"
#include "core/service/vt_client.h"
#include "core/single_file/automatic_runner.h"
#include "core/single_file/hashing.h"
#include "core/vendor/case_store.h"

namespace mcd::core {

namespace {

const std::string NEEDS_UPLOAD_MESSAGE =
    "Die Datei ist VirusTotal noch nicht bekannt. Für einen Upload ist eine Bestätigung nötig.";
const std::string CANCELLED = "Automatiklauf wurde abgebrochen.";

// A stop ends a request under way; the run reports that with its own cancellation text.
template <typename Call>
auto stoppable(const std::stop_token& cancel, Call&& call) -> decltype(call()) {
    try {
        return call();
    } catch (const VirusTotalError&) {
        if (cancel.stop_requested()) {
            throw VirusTotalCancelled(CANCELLED);
        }
        throw;
    }
}

}  // namespace

AutomaticRunner::AutomaticRunner(VirusTotalClient& client, std::shared_ptr<CaseStore> store,
                                 ProgressCallback progress)
    : client_(client),
      store_(store ? std::move(store) : std::make_shared<CaseStore>()),
      progress_(progress ? std::move(progress) : [](const std::string&, const std::string&, int) {}) {}

AutomaticRunResult AutomaticRunner::run(const std::filesystem::path& file_path, bool allow_upload,
                                        std::stop_token cancel, double wait_timeout_seconds,
                                        const std::optional<RecentLookup>& recent) {
    // Hashing reports its own share from 0; the run's percentage never goes back.
    const ProgressCallback progress = never_backwards(progress_, std::make_shared<ProgressFloor>());
    progress("hash", "SHA-256 wird lokal berechnet.", 5);
    const LocalFileInfo local_file = inspect_local_file(file_path, cancel, [&progress](int percent) {
        progress("hash", "SHA-256 wird lokal berechnet: " + std::to_string(percent) + " %", percent / 5);
    });

    bool known = true;
    if (recent && recent->sha256 == local_file.sha256) {
        known = recent->known;
        progress("report", "VirusTotal-Antwort von eben wird genutzt; keine neue Abfrage.", 25);
    } else {
        progress("report", "Vorhandener VirusTotal-Bericht wird abgerufen.", 25);
        try {
            stoppable(cancel, [&] { return client_.get_file_report(local_file.sha256, cancel); });
        } catch (const VirusTotalNotFound&) {
            known = false;
        }
    }
    if (cancel.stop_requested()) {
        throw VirusTotalCancelled(CANCELLED);
    }

    AutomaticRunResult result;
    result.local_file = local_file;
    if (!known && !allow_upload) {
        result.status = "needs_upload";
        result.message = NEEDS_UPLOAD_MESSAGE;
        store_->append_run(result);
        progress("stopped", result.message, 100);
        return result;
    }

    if (!known) {
        progress("upload", "Bestätigter Upload wird ausgeführt.", 35);
        result.analysis_id = stoppable(cancel, [&] { return client_.upload_file(local_file.path, cancel); });
        result.uploaded = true;
    } else {
        progress("reanalyze", "Neuanalyse wird angefordert.", 40);
        result.analysis_id =
            stoppable(cancel, [&] { return client_.request_reanalysis(local_file.sha256, cancel); });
    }
    if (result.analysis_id.empty()) {
        throw VirusTotalError(NO_ANALYSIS_ID);
    }

    progress("wait", "Auf das Ende der Analyse wird gewartet.", 55);
    client_.wait_for_analysis(result.analysis_id, wait_timeout_seconds, cancel,
                              [&progress](const std::string& message) { progress("wait", message, 70); });

    progress("refresh", "Aktualisierter Bericht wird abgerufen.", 90);
    result.report = stoppable(cancel, [&] { return client_.get_file_report(local_file.sha256, cancel); });
    result.status = "completed";
    result.message = "Automatiklauf abgeschlossen: " + std::to_string(result.report->detection_count()) +
                     " von " + std::to_string(result.report->engine_count()) + " Engines melden einen Fund.";
    store_->append_run(result);
    progress("completed", result.message, 100);
    return result;
}

}  // namespace mcd::core
