#include "support/sample_records.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <string>

namespace mcd::gui::testing {

core::FileReport load_service_report(const std::filesystem::path& path) {
    std::ifstream in(path);
    return core::FileReport::from_api(core::Json::parse(in));
}

core::FileReport built_in_report() {
    static const char* engines[] = {"Bkav",
                                    "Lionic",
                                    "Elastic",
                                    "MicroWorld-eScan",
                                    "CMC",
                                    "CAT-QuickHeal",
                                    "Skyhigh",
                                    "ALYac",
                                    "Cylance",
                                    "Zillya",
                                    "Sangfor",
                                    "K7AntiVirus",
                                    "Alibaba",
                                    "K7GW",
                                    "Cybereason",
                                    "Arcabit",
                                    "VirIT",
                                    "Symantec",
                                    "tehtris",
                                    "ESET-NOD32",
                                    "APEX",
                                    "TrendMicro-HouseCall",
                                    "Avast",
                                    "ClamAV",
                                    "Kaspersky",
                                    "BitDefender",
                                    "NANO-Antivirus",
                                    "SUPERAntiSpyware",
                                    "MicroWorld",
                                    "Tencent",
                                    "Emsisoft",
                                    "F-Secure",
                                    "DrWeb",
                                    "VIPRE",
                                    "TrendMicro",
                                    "McAfeeD",
                                    "Trapmine",
                                    "Sophos",
                                    "Ikarus",
                                    "Jiangmin",
                                    "Webroot",
                                    "Google",
                                    "Avira",
                                    "Antiy-AVL",
                                    "Kingsoft",
                                    "Gridinsoft",
                                    "Xcitium",
                                    "Microsoft",
                                    "ViRobot",
                                    "ZoneAlarm",
                                    "GData",
                                    "Varist",
                                    "AhnLab-V3",
                                    "Acronis",
                                    "VBA32",
                                    "TACHYON",
                                    "Malwarebytes",
                                    "Panda",
                                    "Zoner",
                                    "Rising",
                                    "Yandex",
                                    "huorong",
                                    "MaxSecure",
                                    "Fortinet",
                                    "AVG",
                                    "DeepInstinct",
                                    "Paloalto",
                                    "CrowdStrike",
                                    "SentinelOne",
                                    "SecureAge",
                                    "Baidu",
                                    "Trustlook"};
    core::FileReport report;
    report.sha256 = "33284734f5f273b394869659b9b4ca2956d0b04a555624bcd033ab05cd0ff172";
    report.file_name = "setup-tool.exe";
    report.last_analysis_date = 1796860800;
    report.permalink = "https://www.virustotal.com/gui/file/" + report.sha256;
    for (const char* name : engines) {
        core::EngineResult engine{
            name,      "undetected", "", "blacklist", "2.1." + std::to_string(std::string(name).size()),
            "20261211"};
        const std::string n(name);
        if (n == "Bkav") {
            engine = {name, "malicious", "W32.AIDetectMalware", "blacklist", "2.0.0.1", "20261210"};
        } else if (n == "Cylance") {
            engine = {name, "malicious", "Unsafe", "blacklist", "3.0.0.0", "20261205"};
        } else if (n == "Microsoft") {
            engine = {name,        "malicious",    "Trojan:Win32/Wacatac.B!ml",
                      "blacklist", "1.1.24090.11", "20261211"};
        } else if (n == "DeepInstinct") {
            engine = {name, "malicious", "MALICIOUS", "blacklist", "5.0.0.8", "20261208"};
        } else if (n == "SecureAge") {
            engine = {name, "suspicious", "", "blacklist", "", ""};
        } else if (n == "Sophos") {
            engine = {name, "malicious", "Generic ML PUA (PUA)", "blacklist", "2.5.5.0", "20261211"};
        }
        report.engines.push_back(engine);
    }
    report.stats = {{"malicious", 5}, {"suspicious", 1}, {"undetected", 66}};
    return report;
}

namespace {

std::string hex_of(unsigned long long value) {
    char buffer[65];
    std::snprintf(buffer, sizeof buffer, "%016llx%016llx%016llx%016llx", value * 0x9e3779b97f4a7c15ULL,
                  value ^ 0xbf58476d1ce4e5b9ULL, value * 0x94d049bb133111ebULL, value + 0x1234567ULL);
    return buffer;
}

core::FileReport flagged_variant(const core::FileReport& base, int variant) {
    core::FileReport report = base;
    for (core::EngineResult& engine : report.engines) {
        if (engine.is_detection() && variant > 0 && !engine.result.empty()) {
            engine.result += ".v" + std::to_string(variant);
        }
    }
    return report;
}

core::FileReport clean_variant(const core::FileReport& base) {
    core::FileReport report = base;
    for (core::EngineResult& engine : report.engines) {
        if (engine.is_detection()) {
            engine.category = "undetected";
            engine.result.clear();
        }
    }
    return report;
}

}  // namespace

std::vector<core::FolderFileResult> sample_folder_records(const core::FileReport& base,
                                                          const SampleOptions& options) {
    static const char* products[] = {"Werkzeugkasten", "Bildwandler",   "Setup-Assistent", "Datensicherung",
                                     "Rechnungsdruck", "Lizenzprüfung", "Updater",         "Kassenbuch"};
    static const char* folders[] = {"build/release",    "build/debug",    "dist",
                                    "installer/output", "alt/2024-11-30", "tools/helper"};
    const core::FileReport clean = clean_variant(base);
    std::vector<core::FolderFileResult> records;
    records.reserve(static_cast<std::size_t>(options.count));
    for (int i = 0; i < options.count; ++i) {
        core::FolderFileResult record;
        const std::string product = products[i % 8];
        const std::string name = product + (i % 3 == 0 ? "-x64" : "") + "-" + std::to_string(1 + i % 5) +
                                 "." + std::to_string(i % 11) + ".exe";
        record.local_file.path =
            std::filesystem::path("/home/autor/projekte") / product / folders[i % 6] / name;
        record.local_file.sha256 = hex_of(static_cast<unsigned long long>(i) + 1);
        record.local_file.size = 1048576ULL + static_cast<unsigned long long>(i) * 4096ULL;
        record.local_file.signature_status = i % 4 == 0 ? "Gültig signiert" : "Nicht signiert";
        record.paths.push_back(record.local_file.path);
        if (i % 5 == 0) {
            record.paths.push_back(record.local_file.path.parent_path() / ("Kopie von " + name));
        }
        if (i % options.flagged_every == 0) {
            record.status = "warning";
            record.report = flagged_variant(base, (i / options.flagged_every) % std::max(options.kinds, 1));
        } else if (i % 23 == 7) {
            record.status = "error";
            record.error = "VirusTotal antwortete mit HTTP 500.";
        } else if (i % 17 == 3) {
            record.status = "unknown";
        } else if (i % 29 == 5) {
            record.status = "pending";
        } else if (i % 31 == 11) {
            record.status = "uploaded";
            record.uploaded = true;
        } else {
            record.status = "clean";
            record.report = clean;
        }
        records.push_back(std::move(record));
    }
    return records;
}

}  // namespace mcd::gui::testing
