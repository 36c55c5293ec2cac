#include "cli/file_results.h"

#include <algorithm>
#include <ostream>

#include <nlohmann/json.hpp>

#include "cli/output.h"
#include "core/folder_workflow/discovery.h"
#include "core/folder_workflow/run_records.h"
#include "core/setup/settings.h"
#include "core/support/clock.h"
#include "core/support/text.h"
#include "core/vendor/report_texts.h"
#include "core/website_workflow/run_store.h"

namespace mcd::cli {

namespace fs = std::filesystem;

namespace {

const std::string REPORTS_HINT =
    "Meldungen an die Hersteller vorbereiten: denselben Befehl mit --reports wiederholen (mit --product NAME "
    "und --download-url URL für die E-Mail-Entwürfe).";

// The path relative to the root when that is shorter and stays below it.
std::string shown_path(const fs::path& path, const fs::path& root) {
    const std::string full = support::path_to_utf8(path);
    const fs::path relative = path.lexically_relative(root);
    const std::string short_text = support::path_to_utf8(relative);
    if (relative.empty() || short_text.rfind("..", 0) == 0 || short_text.size() >= full.size()) {
        return full;
    }
    return short_text;
}

// The address without the start address in front when it begins with it.
std::string shown_address(const std::string& url, const std::string& base) {
    if (!base.empty() && url.size() > base.size() && url.compare(0, base.size(), base) == 0) {
        return url.substr(base.size());
    }
    return url;
}

std::string unknown_reason(bool allow_upload) {
    return allow_upload ? "VirusTotal kennt die Datei nicht."
                        : "VirusTotal kennt die Datei nicht; hochladen mit --allow-upload.";
}

// Why a file without a verdict has none.
std::string reason_for(const std::string& status, const std::string& skip_reason, const std::string& error,
                       bool allow_upload) {
    if (!error.empty()) {
        return error;
    }
    if (!skip_reason.empty()) {
        return skip_reason;
    }
    if (status == "unknown") {
        return unknown_reason(allow_upload);
    }
    if (status == "uploaded") {
        return "Hochgeladen; die Analyse steht noch aus.";
    }
    return "Noch keine Antwort von VirusTotal.";
}

std::string verdict_of_engine(const core::EngineResult& engine) {
    return engine.result.empty() ? engine.category_de() : engine.result;
}

// What a folder and a website record give alike: the status, its label, the report's findings and why a
// file without a verdict has none.
template <typename Record>
FileOutcome outcome_of(const Record& record, const std::string& skip_reason, bool allow_upload) {
    FileOutcome outcome;
    outcome.status = std::string(record.status.word());
    outcome.label = record.status_label();
    if (record.report) {
        outcome.engines = record.report->engine_count();
        outcome.findings = record.report->detections();
    }
    outcome.reason = reason_for(outcome.status, skip_reason, record.error, allow_upload);
    return outcome;
}

}  // namespace

std::vector<FileOutcome> folder_outcomes(const core::FolderRunResult& result, bool allow_upload) {
    std::vector<FileOutcome> outcomes;
    for (const core::FolderFileResult& record : result.records) {
        FileOutcome outcome = outcome_of(record, record.skip_reason, allow_upload);
        for (const fs::path& path : record.paths) {
            outcome.places.push_back(shown_path(path, result.root));
        }
        outcome.local_file = record.local_file;
        // The reports name the product after a place of the file that is no backup copy, where there is one.
        if (!record.paths.empty()) {
            outcome.local_file->path = core::preferred_report_path(record.paths);
        }
        outcomes.push_back(std::move(outcome));
    }
    return outcomes;
}

std::vector<FileOutcome> website_outcomes(const core::WebsiteRunResult& result, bool allow_upload) {
    std::vector<FileOutcome> outcomes;
    for (const core::WebsiteFileResult& record : result.records) {
        FileOutcome outcome = outcome_of(record, {}, allow_upload);
        for (const std::string& url : record.all_urls()) {
            outcome.places.push_back(shown_address(url, result.base_url));
        }
        if (record.local_file) {
            // The reports name the file as the website offers it, not as the cache stores it.
            outcome.local_file = *record.local_file;
            outcome.sample_path = record.local_file->path;
            outcome.local_file->path = support::utf8_to_path(record.file_name());
        }
        outcomes.push_back(std::move(outcome));
    }
    return outcomes;
}

core::Json findings_payload(const std::optional<core::FileReport>& report) {
    core::Json findings = core::Json::array();
    if (report) {
        for (const core::EngineResult& engine : report->detections()) {
            findings.push_back(core::Json{
                {"engine", engine.engine}, {"category", engine.category}, {"result", engine.result}});
        }
    }
    return findings;
}

void print_findings(std::ostream& out, const std::vector<core::EngineResult>& findings) {
    for (const core::EngineResult& engine : findings) {
        out << "    " << engine.engine << ": " << verdict_of_engine(engine) << "\n";
    }
}

void print_file_outcomes(std::ostream& out, const std::vector<FileOutcome>& outcomes,
                         const std::vector<std::string>& scan_errors) {
    for (const FileOutcome& outcome : outcomes) {
        if (!outcome.findings.empty()) {
            out << outcome.label << " " << outcome.findings.size() << "/" << outcome.engines << ": "
                << support::joined(outcome.places) << "\n";
            print_findings(out, outcome.findings);
        }
    }
    for (const FileOutcome& outcome : outcomes) {
        if (outcome.findings.empty() && outcome.status != "clean") {
            out << outcome.label << ": " << support::joined(outcome.places) << " – " << outcome.reason
                << "\n";
        }
    }
    for (const std::string& error : scan_errors) {
        out << "Fehler beim Einlesen: " << error << "\n";
    }
}

VendorReports write_vendor_reports(const std::vector<FileOutcome>& outcomes, const ReportRequest& request) {
    VendorReports reports;
    if (!request.wanted) {
        return reports;
    }
    const core::AppSettings settings = core::SettingsStore().load();
    core::PackOptions options;
    options.author = core::ReportAuthor{settings.author_name, settings.author_company, settings.author_email};
    options.details.product_name =
        support::trim(request.product).empty() ? settings.product_name : request.product;
    options.details.download_url =
        support::trim(request.download_url).empty() ? settings.product_download_url : request.download_url;
    options.vendor_addresses = settings.vendor_addresses;
    const support::TimePoint now = support::real_clock().now();
    for (const FileOutcome& outcome : outcomes) {
        if (outcome.findings.empty() || !outcome.local_file) {
            continue;
        }
        core::PackOptions file_options = options;
        file_options.sample_path = outcome.sample_path;
        file_options.engines = outcome.engines;
        for (core::SubmissionPack& pack :
             core::write_submission_packs(*outcome.local_file, outcome.findings, file_options, now)) {
            for (const fs::path& path : pack.files()) {
                reports.written.push_back(path);
            }
            const core::VendorContact contact = core::contact_for(pack.group.vendor);
            const bool known =
                std::any_of(reports.pages.begin(), reports.pages.end(), [&](const core::VendorContact& page) {
                    return page.display_name == contact.display_name && page.url == contact.url;
                });
            if (!known) {
                reports.pages.push_back(contact);
            }
            reports.packs.push_back(std::move(pack));
        }
    }
    reports.author_missing = options.author.is_blank() && !reports.written.empty();
    return reports;
}

void print_vendor_reports(std::ostream& out, const std::vector<FileOutcome>& outcomes,
                          const VendorReports& reports, const ReportRequest& request) {
    const bool any_findings = std::any_of(outcomes.begin(), outcomes.end(), [](const FileOutcome& outcome) {
        return !outcome.findings.empty();
    });
    if (!request.wanted) {
        if (any_findings) {
            out << REPORTS_HINT << "\n";
        }
        return;
    }
    for (const fs::path& path : reports.written) {
        out << "Vorbereitet: " << support::path_to_utf8(path) << "\n";
    }
    for (const core::VendorContact& page : reports.pages) {
        out << "Meldeseite " << page.display_name << ": " << page.url << "\n";
    }
    for (const core::SubmissionPack& pack : reports.packs) {
        const std::string vendor = pack.group.vendor.display_name;
        if (pack.group.detections.size() > 1) {
            out << "Eine Meldung an " << vendor << " für " << support::joined(pack.group.engines()) << "\n";
        }
        for (const std::string& note : pack.notes) {
            out << "Zu tun (" << vendor << "): " << note << "\n";
        }
        if (!pack.guidance_titles.empty()) {
            out << "Hinweise zu " << support::joined(pack.group.engines()) << ": "
                << support::joined(pack.guidance_titles) << " (Einzelheiten in "
                << support::path_to_utf8(pack.guide.filename()) << ")\n";
        }
    }
}

void note_missing_author(std::ostream& err, const VendorReports& reports) {
    if (!reports.author_missing) {
        return;
    }
    err << "Hinweis: Die Meldungen sind mit „" << core::GERMAN_NAME_PLACEHOLDER << "“ und „"
        << core::ENGLISH_NAME_PLACEHOLDER
        << "“ unterschrieben; bitte vor dem Versand ersetzen. Name, Firma und E-Mail-Adresse des Absenders "
           "stehen in den Einstellungen (author_name, author_company, author_email in "
        << support::path_to_utf8(core::SettingsStore().path()) << ")." << std::endl;
}

void put_vendor_reports(core::Json& payload, const VendorReports& reports, const ReportRequest& request) {
    if (!request.wanted) {
        return;
    }
    core::Json paths = core::Json::array();
    for (const fs::path& path : reports.written) {
        paths.push_back(support::path_to_utf8(path));
    }
    payload["prepared_reports"] = std::move(paths);
    core::Json pages = core::Json::array();
    for (const core::VendorContact& page : reports.pages) {
        pages.push_back(core::Json{{"vendor", page.display_name}, {"url", page.url}});
    }
    payload["vendor_pages"] = std::move(pages);
    core::Json packs = core::Json::array();
    for (const core::SubmissionPack& pack : reports.packs) {
        core::Json files = core::Json::array();
        for (const fs::path& path : pack.files()) {
            files.push_back(support::path_to_utf8(path));
        }
        packs.push_back(core::Json{{"vendor", pack.group.vendor.display_name},
                                   {"channel", core::channel_word(pack.group.vendor.channel)},
                                   {"engines", pack.group.engines()},
                                   {"subject", pack.subject},
                                   {"attached", pack.attached},
                                   {"files", std::move(files)},
                                   {"notes", pack.notes},
                                   {"guidance", pack.guidance}});
    }
    payload["submission_packs"] = std::move(packs);
}

int finish_run_command(ActionContext& context, core::Json payload, const std::vector<FileOutcome>& outcomes,
                       const std::vector<std::string>& scan_errors,
                       const std::vector<std::string>& change_lines) {
    const VendorReports reports = write_vendor_reports(outcomes, context.reports());
    note_missing_author(context.err(), reports);
    std::ostream& out = context.out();
    if (context.as_json()) {
        put_vendor_reports(payload, reports, context.reports());
        _print(out, payload, true);
    } else {
        out << payload["message"].get<std::string>() << "\n";
        for (const std::string& line : change_lines) {
            out << line << "\n";
        }
        print_file_outcomes(out, outcomes, scan_errors);
        print_vendor_reports(out, outcomes, reports, context.reports());
        out << "Laufstand: " << payload["state_path"].get<std::string>() << "\n";
    }
    out.flush();
    return payload["errors"].get<std::size_t>() == 0 ? 0 : 5;
}

}  // namespace mcd::cli
