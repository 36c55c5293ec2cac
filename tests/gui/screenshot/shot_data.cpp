#include "screenshot/shot_data.h"

#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "core/single_file/hashing.h"
#include "core/support/text.h"

namespace mcd::gui::testing {

namespace fs = std::filesystem;

namespace {

// The build tree of a small software house: release builds, nightlies, tools, archived versions and a
// copy of two releases. Indexes of `FLAGGED` carry verdicts, `UNKNOWN` is not known to the service.
const char* const BUILD_FILES[] = {
    "release/Kassenbuch-Setup.exe",
    "release/Kassenbuch.exe",
    "release/Kassenbuch-Updater.exe",
    "release/kb-dienst.exe",
    "release/Belegdruck.exe",
    "release/Belegdruck-Setup.exe",
    "release/Lagerliste.exe",
    "release/Lagerliste-Setup.exe",
    "release/Zeiterfassung.exe",
    "release/Zeiterfassung-Setup.exe",
    "release/Rechnungsexport.exe",
    "release/Rechnungsexport-Setup.exe",
    "nightly/Kassenbuch.exe",
    "nightly/Kassenbuch-Updater.exe",
    "nightly/Belegdruck.exe",
    "nightly/Lagerliste.exe",
    "nightly/Zeiterfassung.exe",
    "nightly/Rechnungsexport.exe",
    "nightly/kb-dienst.exe",
    "nightly/Datenimport.exe",
    "tools/kb-cli.exe",
    "tools/kb-migration.exe",
    "tools/Lizenzprüfung.exe",
    "tools/Protokollleser.exe",
    "tools/Datensicherung.exe",
    "tools/Druckertest.exe",
    "tools/Ferninstallation.exe",
    "tools/Selbsttest.exe",
    "tools/helper/crashreport.exe",
    "tools/helper/kb-elevate.exe",
    "tools/helper/symbolserver.exe",
    "tools/helper/updatecheck.exe",
    "installer/bootstrap.exe",
    "installer/vc-redist-check.exe",
    "installer/Deinstallation.exe",
    "installer/Einrichtungsassistent.exe",
    "archiv/Kassenbuch-2.9.exe",
    "archiv/Kassenbuch-3.0.exe",
    "archiv/Kassenbuch-3.1.exe",
    "archiv/Belegdruck-1.4.exe",
    "archiv/Lagerliste-2.2.exe",
    "archiv/Zeiterfassung_alt.exe",
    "archiv/Rechnungsexport-backup.exe",
    "archiv/kb-dienst-20260914.exe",
    "beta/Kassenbuch-Beta.exe",
    "beta/Belegdruck-Vorschau.exe",
    "beta/Lagerliste-Test.exe",
    "beta/Kassenbuch-Portable.exe",
    "Kopie/Kassenbuch.exe",
    "Kopie/Belegdruck.exe",
};
constexpr std::size_t FLAGGED[] = {0, 1, 12, 21, 38, 44};
constexpr std::size_t UNKNOWN = 47;
// Same content as another file: "Kopie/…" holds copies of two releases.
constexpr std::pair<std::size_t, std::size_t> COPIES[] = {{48, 1}, {49, 4}};

bool is_flagged(std::size_t index) {
    for (const std::size_t flagged : FLAGGED) {
        if (flagged == index) {
            return true;
        }
    }
    return false;
}

// Executable-looking content of a realistic size, the same on every run (the fixture lists it by hash).
std::string content_for(std::size_t index) {
    const std::size_t size = 24 * 1024 + (index * 37 % 23) * 29 * 1024;
    std::string content = "MZ";
    content += "Merlicon screenshot build " + std::to_string(index) + "\n";
    std::uint32_t state = 2166136261u ^ static_cast<std::uint32_t>(index);
    while (content.size() < size) {
        state = state * 1664525u + 1013904223u;
        content.push_back(static_cast<char>(state >> 24));
    }
    return content;
}

void write(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << content;
    if (!out.flush()) {
        throw std::runtime_error("Datei konnte nicht geschrieben werden: " + path.string());
    }
}

// The report's engines with every verdict taken back: what a clean file gets.
core::Json clean_engines(const core::Json& results) {
    core::Json engines = core::Json::array();
    for (const auto& [key, result] : results.items()) {
        core::Json engine = result;
        engine["key"] = key;
        const std::string category = result.value("category", "undetected");
        if (category == "malicious" || category == "suspicious") {
            engine["category"] = "undetected";
            engine["result"] = nullptr;
        }
        engines.push_back(std::move(engine));
    }
    return engines;
}

// The report's engines where only every `keep`-th detecting engine, starting at `offset`, keeps its verdict:
// flagged files differ in who flags them, as they do in practice.
core::Json flagged_engines(const core::Json& results, std::size_t offset, std::size_t keep) {
    core::Json engines = core::Json::object();
    std::size_t detecting = 0;
    for (const auto& [key, result] : results.items()) {
        core::Json engine = result;
        const std::string category = result.value("category", "undetected");
        if (category == "malicious" || category == "suspicious") {
            if ((detecting++ + offset) % keep != 0) {
                engine["category"] = "undetected";
                engine["result"] = nullptr;
            }
        }
        engines[key] = std::move(engine);
    }
    return engines;
}

core::Json file_entry(const core::Json& attributes, const std::string& name, core::Json engines) {
    core::Json entry = {{"names", {name}}, {"meaningful_name", name}};
    if (attributes.contains("last_analysis_date")) {
        entry["last_analysis_date"] = attributes["last_analysis_date"];
    }
    if (!engines.is_null()) {
        entry["engines"] = std::move(engines);
    }
    return entry;
}

}  // namespace

ShotInputs::~ShotInputs() {
    if (!root.empty()) {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
}

void make_shot_inputs(ShotInputs& inputs, const fs::path& report_path) {
    std::ifstream in(report_path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("Bericht nicht lesbar: " + report_path.string());
    }
    inputs.report = core::Json::parse(in);
    inputs.file_report = core::FileReport::from_api(inputs.report);
    const core::Json& attributes = inputs.report.at("data").at("attributes");
    const core::Json& results = attributes.at("last_analysis_results");
    if (!results.is_object() || results.empty()) {
        throw std::runtime_error("Der Bericht nennt keine Engines: " + report_path.string());
    }
    for (const auto& [key, result] : results.items()) {
        const std::string category = result.value("category", "undetected");
        if (category == "malicious" || category == "suspicious") {
            inputs.detecting_engines.push_back(key);
        }
    }

    inputs.root = fs::temp_directory_path() / ("mcd-screenshots-" + std::to_string(::getpid()));
    fs::remove_all(inputs.root);
    inputs.build_tree = inputs.root / "Projekte" / "Kassenbuch";
    inputs.site = inputs.root / "site";

    core::Json files = core::Json::object();
    std::size_t flagged_seen = 0;
    constexpr std::size_t COUNT = std::size(BUILD_FILES);
    for (std::size_t index = 0; index < COUNT; ++index) {
        std::size_t source = index;
        for (const auto& [copy, original] : COPIES) {
            source = copy == index ? original : source;
        }
        const std::string content = content_for(source);
        const fs::path path = inputs.build_tree / support::utf8_to_path(BUILD_FILES[index]);
        write(path, content);
        if (source != index || index == UNKNOWN) {
            if (index == UNKNOWN) {
                inputs.unknown_file = path;
            }
            continue;
        }
        core::Json engines = nullptr;
        if (is_flagged(index)) {
            engines = flagged_engines(results, flagged_seen, 1 + flagged_seen % 3);
            ++flagged_seen;
            if (inputs.flagged_file.empty()) {
                inputs.flagged_file = path;
            }
        }
        files[core::sha256_hex(content)] =
            file_entry(attributes, support::path_to_utf8(path.filename()), std::move(engines));
    }

    // The site: a detected setup with a space in its name, a clean portable build with an umlaut, and a
    // tool behind a "latest" address that the server redirects to the versioned file, unknown until uploaded.
    const std::string setup = content_for(100);
    const std::string portable = content_for(101);
    write(inputs.site / "downloads" / "Setup Kassenbuch.exe", setup);
    write(inputs.site / "downloads" / support::utf8_to_path("portable-ä.exe"), portable);
    write(inputs.site / "releases" / "3.2" / "kb-werkzeuge-3.2.exe", content_for(102));
    write(
        inputs.site / "index.html",
        "<!DOCTYPE html><html lang=\"de\"><head><meta charset=\"utf-8\"><title>Downloads</title></head><body>"
        "<h1>Kassenbuch herunterladen</h1><ul>"
        "<li><a href=\"downloads/Setup%20Kassenbuch.exe\">Installationsprogramm</a></li>"
        "<li><a href=\"downloads/portable-%C3%A4.exe\">Portable Fassung</a></li>"
        "<li><a href=\"downloads/kb-werkzeuge-latest.exe\">Werkzeuge (neueste Fassung)</a></li>"
        "</ul></body></html>");
    files[core::sha256_hex(setup)] =
        file_entry(attributes, "Setup Kassenbuch.exe", flagged_engines(results, 0, 1));
    files[core::sha256_hex(portable)] = file_entry(attributes, "portable-ä.exe", nullptr);

    const core::Json fixture = {{"default_engines", clean_engines(results)}, {"files", std::move(files)}};
    inputs.fixture = inputs.root / "standin-fixture.json";
    write(inputs.fixture, fixture.dump(2));
    const core::Json faults =
        core::Json::array({{{"path", "^/site/downloads/kb-werkzeuge-latest\\.exe"},
                            {"status", 302},
                            {"headers", {{"Location", "/site/releases/3.2/kb-werkzeuge-3.2.exe"}}},
                            {"body", ""},
                            {"content_type", "text/html"}}});
    inputs.site_faults = inputs.root / "standin-site-faults.json";
    write(inputs.site_faults, faults.dump(2));
}

}  // namespace mcd::gui::testing
