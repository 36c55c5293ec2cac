#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/release_gate/release_gate.h"
#include "core/service/models.h"

namespace mcd::cli {

class ActionContext;

// The options of the release gate, as the user gave them (paths as typed).
struct GateRequest {
    std::optional<std::string> fail_on;     // --fail-on RULES
    std::optional<std::string> allow;       // --allow FILE
    std::optional<std::string> sarif;       // --sarif FILE
    std::optional<std::string> junit;       // --junit FILE
    std::optional<std::string> summary_md;  // --summary-md FILE

    bool wanted() const { return fail_on || allow || sarif || junit || summary_md; }
};

inline constexpr const char* FAIL_ON_HELP =
    "Zusammen mit --folder oder --website: die Freigabe verweigern (Status 6), wenn eine der durch Kommas "
    "getrennten Regeln zutrifft: any (irgendeine Erkennung), engines:N (eine Datei von mindestens N Engines "
    "erkannt), percent:P (von mindestens P % der antwortenden Engines), major (von einem großen Hersteller; "
    "die Liste ersetzt release_major_vendors in settings.json), new (eine Erkennung, die der vorige "
    "abgeschlossene Lauf desselben Ziels nicht hatte; ohne vorigen Lauf gilt jede als neu), unknown (eine "
    "Datei, die VirusTotal nicht kennt und die nicht hochgeladen wurde). Die Gründe folgen der üblichen "
    "Ausgabe; der Lauf wird wie immer gespeichert.";
inline constexpr const char* ALLOW_HELP =
    "Zusammen mit --fail-on: JSON-Liste bekannter Fehlalarme, je Eintrag sha256 oder path (Muster relativ "
    "zum Ordner, * und **), engine (oder *), reason, until (JJJJ-MM-TT) und wahlweise report (SHA-256 der "
    "verfolgten Datei, deren Meldung offen sein muss). Abgelaufene oder nicht mehr offene Einträge zählen "
    "wieder und werden genannt; eine fehlerhafte Liste endet mit Status 2 und nennt die Zeile.";
inline constexpr const char* SARIF_HELP =
    "Zusammen mit --folder oder --website: die Funde als SARIF 2.1.0 schreiben (ein Ergebnis je Datei und "
    "erkennender Engine; error, warning oder note).";
inline constexpr const char* JUNIT_HELP =
    "Zusammen mit --folder oder --website: JUnit-XML mit einem Testfall je Datei schreiben (failure, wo die "
    "Freigabe verweigert wird; skipped für unbekannte Dateien).";
inline constexpr const char* SUMMARY_MD_HELP =
    "Zusammen mit --folder oder --website: den Freigabestatus des Laufs als Markdown (Urteil, je Datei "
    "SHA-256 und Erkennungen, je Engine Ergebnis und verfolgte Meldung mit Daten und Tagen) zwischen "
    "<!-- merlicon-desk:begin --> und <!-- merlicon-desk:end --> der Datei ersetzen; der Rest der Datei "
    "bleibt unverändert.";

// Checks the request before the run: the rules parse, the allow file reads, the rules exist where an allow
// file is given. Raises core::GateConfigError (status 2) otherwise.
class ReleaseGate {
  public:
    ReleaseGate(const ActionContext& context, const GateRequest& request);

    bool wanted() const { return request_.wanted(); }
    // Decides over the run's files; nothing when no gate option was given.
    std::optional<core::GateVerdict> evaluate(const std::vector<core::GateFile>& files,
                                              const core::RunChanges& changes,
                                              core::ReportTracker& tracker) const;
    // After the run's output: the verdict lines (text form only, with --fail-on) and the files asked for.
    // Returns RELEASE_REFUSED_STATUS when the verdict refuses, else `status`.
    int finish(const ActionContext& context, const std::optional<core::GateVerdict>& verdict,
               int status) const;

  private:
    GateRequest request_;
    core::GatePolicy policy_;
};

}  // namespace mcd::cli
