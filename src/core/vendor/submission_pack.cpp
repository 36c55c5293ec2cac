#include "core/vendor/submission_pack.h"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "core/setup/config.h"
#include "core/support/email_draft.h"
#include "core/support/json_file.h"
#include "core/support/text.h"
#include "core/tracking/report_tracker.h"
#include "core/vendor/guidance.h"
#include "core/vendor/sample_archive.h"

namespace mcd::core {

namespace fs = std::filesystem;

namespace {

std::string verdict_of(const EngineResult& detection) {
    return detection.result.empty() ? detection.category_de() : detection.result;
}

// Replaces every {name} of the map; unknown names stay as they are.
std::string expand(std::string_view form, const std::map<std::string, std::string>& values) {
    std::string out;
    std::size_t at = 0;
    while (at < form.size()) {
        const std::size_t open = form.find('{', at);
        if (open == std::string_view::npos) {
            out += form.substr(at);
            break;
        }
        const std::size_t close = form.find('}', open);
        if (close == std::string_view::npos) {
            out += form.substr(at);
            break;
        }
        out += form.substr(at, open - at);
        const auto found = values.find(std::string(form.substr(open + 1, close - open - 1)));
        out += found != values.end() ? found->second : std::string(form.substr(open, close - open + 1));
        at = close + 1;
    }
    return out;
}

std::string archive_description(const SampleArchiveKind& archive) {
    return archive.password ? "ZIP, Kennwort „" + *archive.password + "“" : std::string("ZIP ohne Kennwort");
}

std::string english_archive_description(const SampleArchiveKind& archive) {
    return archive.password ? "zip archive, password: " + *archive.password
                            : std::string("zip archive, no password");
}

std::string megabytes_text(std::uintmax_t bytes) {
    const std::uintmax_t tenths = (bytes * 10 + 512 * 1024) / (1024 * 1024);
    std::string text = std::to_string(tenths / 10);
    if (tenths % 10 != 0) {
        text += "," + std::to_string(tenths % 10);
    }
    return text + " MB";
}

// Inserts lines before the first occurrence of `marker` (or at the end when it is missing).
std::string with_lines_before(std::string text, std::string_view marker,
                              const std::vector<std::string>& lines) {
    if (lines.empty()) {
        return text;
    }
    std::string block;
    for (const std::string& line : lines) {
        block += line + "\n";
    }
    const std::size_t at = text.find(marker);
    if (at == std::string::npos) {
        return text + block;
    }
    text.insert(at + 1, block);
    return text;
}

struct PackValues {
    std::map<std::string, std::string> values;
    std::string download_url;  // trimmed; empty when none was given
};

PackValues values_for(const ReportGroup& group, const LocalFileInfo& local_file, const PackOptions& options) {
    const EngineResult& lead = group.detections.front();
    PackValues out;
    out.download_url = support::trim(options.details.download_url);
    const std::string product = report_product(local_file, options.details.product_name);
    const std::string publisher = publisher_of(options.author, ENGLISH_NAME_PLACEHOLDER);
    const std::vector<std::string> signature = signature_lines(options.author, ENGLISH_NAME_PLACEHOLDER);
    const std::string email = support::trim(options.author.email);
    auto& v = out.values;
    v["product"] = product;
    v["engine"] = lead.engine;
    v["engines"] = support::joined(group.engines());
    v["detection"] = verdict_of(lead);
    v["file_name"] = support::path_to_utf8(local_file.path.filename());
    v["sha256"] = local_file.sha256;
    v["sha256_prefix"] = local_file.sha256.substr(0, 12);
    v["download_url"] = out.download_url.empty() ? std::string(DOWNLOAD_URL_PLACEHOLDER) : out.download_url;
    v["behavior"] = english_behavior(local_file, options.details);
    v["publisher"] = publisher;
    v["name"] = signature.empty() ? std::string(ENGLISH_NAME_PLACEHOLDER) : signature.front();
    v["email"] = email.empty() ? std::string("[your e-mail address]") : email;
    std::string comment = "Suspected false positive: " + product + " (" + v["file_name"] + ", SHA-256 " +
                          local_file.sha256 + ") is detected as " + v["detection"];
    if (group.detections.size() > 1) {
        comment += " by " + v["engines"];
    }
    comment += ". It is developed and legitimately distributed by " + publisher +
               ". Download: " + v["download_url"] + ".";
    v["comment"] = comment;
    return out;
}

std::vector<std::string> further_detections(const ReportGroup& group, bool english) {
    std::vector<std::string> lines;
    if (group.detections.size() < 2) {
        return lines;
    }
    lines.emplace_back(english ? "Further detections by engines that use your engine:"
                               : "Weitere Erkennungen durch Engines, die Ihre Engine nutzen:");
    for (std::size_t i = 1; i < group.detections.size(); ++i) {
        lines.push_back("- " + group.detections[i].engine + ": " + verdict_of(group.detections[i]));
    }
    return lines;
}

std::string form_text(const VendorData& data, const ReportGroup& group, const PackValues& values,
                      const std::string& subject) {
    const VendorEntry& vendor = group.vendor;
    std::string text = "Formular von " + vendor.display_name;
    text += vendor.page.empty() ? std::string(":") : ": " + vendor.page;
    text += "\n";
    const bool own = !vendor.form_fields.empty();
    if (!own) {
        text +=
            "Die Felder dieses Formulars sind nicht geprüft; hier stehen die Angaben, die Hersteller "
            "üblicherweise verlangen.\n";
    }
    text += "\nBetreff / Titel:\n" + subject + "\n";
    for (const FormField& field : own ? vendor.form_fields : data.default_form_fields) {
        text += "\n" + field.label + ":\n" + expand(field.value, values.values) + "\n";
    }
    return text;
}

std::string guide_text(const ReportGroup& group, const SubmissionPack& pack, const LocalFileInfo& local_file,
                       std::uintmax_t limit, std::optional<std::uintmax_t> archive_size) {
    const VendorEntry& vendor = group.vendor;
    std::string text = "Meldung an " + vendor.display_name + " – " + channel_label(vendor.channel) + "\n\n";
    text += "Datei: " + support::path_to_utf8(local_file.path.filename()) + "\n";
    text += "SHA-256: " + local_file.sha256 + "\n";
    text += "Erkennungen:\n";
    for (const EngineResult& detection : group.detections) {
        text += "- " + detection.engine + ": " + verdict_of(detection) + "\n";
    }
    if (group.detections.size() > 1) {
        text += "Eine Meldung an " + vendor.display_name + " genügt: diese Engines nutzen die Engine von " +
                group.source_engine + ". Die Nachverfolgung prüft jede Engine einzeln.\n";
    }
    text += "\n";
    switch (vendor.channel) {
        case VendorChannel::email:
            text += "Weg: E-Mail an " +
                    (vendor.address.empty() ? std::string("(Adresse unbekannt)") : vendor.address) +
                    " – den Entwurf öffnen, prüfen und senden.\n";
            break;
        case VendorChannel::web_form:
            text += "Weg: Webformular " + vendor.page + " – die Werte aus " +
                    support::path_to_utf8(pack.form.filename()) + " einfügen und die Probe hochladen.\n";
            break;
        case VendorChannel::portal:
            text += "Weg: Portal " + vendor.page + " (Anmeldung nötig) – die Werte aus " +
                    support::path_to_utf8(pack.form.filename()) + " einfügen und die Probe hochladen.\n";
            break;
        case VendorChannel::none:
            text += "Weg: kein öffentlicher Meldeweg bekannt";
            text += vendor.page.empty() ? std::string(".") : " (siehe " + vendor.page + ").";
            text +=
                " Eine eigene Adresse lässt sich in den Einstellungen unter vendor_addresses eintragen.\n";
            break;
    }
    if (vendor.channel != VendorChannel::email && !vendor.address.empty()) {
        text += "Auch per E-Mail: " + vendor.address + "\n";
    }
    text += "Betreff: " + pack.subject + "\n";
    if (archive_size) {
        text += "Probe: " + support::path_to_utf8(pack.archive.filename()) + " (" +
                archive_description(vendor.archive) + ", " + german_byte_size(*archive_size) + ")\n";
        text += pack.attached ? "Anhang: die Probe ist im Entwurf angehängt.\n"
                              : "Anhang: die Probe ist größer als die Grenze von " + megabytes_text(limit) +
                                    "; der Entwurf nennt stattdessen die Download-Adresse.\n";
    }
    for (const std::string& note : pack.notes) {
        text += "Zu tun: " + note + "\n";
    }
    if (!vendor.notes.empty()) {
        text += "Hinweis des Herstellers: " + vendor.notes + "\n";
    }
    for (const std::string& line : pack.guidance) {
        text += line + "\n";
    }
    text +=
        "\nQuelle der Angaben: " + (vendor.source.empty() ? std::string("nicht bekannt") : vendor.source) +
        " (geprüft: " + (vendor.checked.empty() ? std::string("nicht geprüft") : vendor.checked) + ")\n";
    return text;
}

}  // namespace

std::vector<fs::path> SubmissionPack::files() const {
    std::vector<fs::path> out;
    for (const fs::path* path : {&text, &draft, &archive, &form, &guide}) {
        if (!path->empty()) {
            out.push_back(*path);
        }
    }
    return out;
}

std::string pack_subject(const VendorData& data, const ReportGroup& group, const LocalFileInfo& local_file,
                         std::string_view product_name) {
    PackOptions options;
    options.details.product_name = std::string(product_name);
    const PackValues values = values_for(group, local_file, options);
    return expand(data.subject_form(group.vendor), values.values);
}

std::vector<SubmissionPack> write_submission_packs(const LocalFileInfo& local_file,
                                                   const std::vector<EngineResult>& detections,
                                                   const PackOptions& options, support::TimePoint moment) {
    std::vector<SubmissionPack> packs;
    std::vector<EngineResult> flagged;
    std::copy_if(detections.begin(), detections.end(), std::back_inserter(flagged),
                 [](const EngineResult& detection) { return detection.is_detection(); });
    if (flagged.empty()) {
        return packs;
    }
    const auto data = vendor_data();
    const fs::path folder = prepared_reports_folder(local_file);
    fs::create_directories(folder);
    const fs::path sample = options.sample_path.empty() ? local_file.path : options.sample_path;
    const DetectionContext context =
        options.context ? *options.context
                        : detection_context(flagged, std::max(options.engines, flagged.size()),
                                            local_file.signature_status);

    for (ReportGroup& group : group_detections(flagged, *data, options.vendor_addresses)) {
        SubmissionPack pack;
        pack.group = group;
        const EngineResult& lead = group.detections.front();
        const std::string base = safe_file_name(lead.engine);
        const PackValues values = values_for(group, local_file, options);
        pack.subject = expand(data->subject_form(group.vendor), values.values);
        for (const EngineResult& detection : group.detections) {
            for (std::string& line : guidance_lines(*data, detection, context)) {
                if (std::find(pack.guidance.begin(), pack.guidance.end(), line) == pack.guidance.end()) {
                    pack.guidance.push_back(std::move(line));
                }
            }
            for (const GuidanceRule* rule : guidance_for(*data, detection, context)) {
                if (std::find(pack.guidance_titles.begin(), pack.guidance_titles.end(), rule->title) ==
                    pack.guidance_titles.end()) {
                    pack.guidance_titles.push_back(rule->title);
                }
            }
        }

        // The sample in the archive the vendor asks for, under the file's own name.
        const std::uintmax_t limit = data->attachment_limit_bytes(group.vendor);
        std::optional<std::uintmax_t> archive_size;
        const fs::path archive = folder / (base + std::string(SAMPLE_ARCHIVE_SUFFIX));
        try {
            write_sample_archive(sample, archive, group.vendor.archive.password,
                                 support::path_to_utf8(local_file.path.filename()));
            pack.archive = archive;
            archive_size = fs::file_size(archive);
        } catch (const std::exception& error) {
            pack.notes.push_back(std::string(error.what()) + " Die Datei selbst anhängen oder hochladen.");
        }
        std::string bytes;
        if (archive_size && *archive_size <= limit) {
            if (const auto read = support::read_text_file(archive)) {
                bytes = *read;
                pack.attached = true;
            }
        }
        if (!pack.attached && values.download_url.empty()) {
            pack.notes.push_back(
                "Die Download-Adresse fehlt: in den Einstellungen product_download_url eintragen oder "
                "--download-url "
                "angeben und die Meldung erneut vorbereiten, oder im Entwurf „" +
                std::string(DOWNLOAD_URL_PLACEHOLDER) + "“ ersetzen.");
        }

        // The German text: the single report's text, with the group's other detections and the archive.
        std::vector<std::string> german_lines = further_detections(group, false);
        if (archive_size) {
            german_lines.push_back("Probe: " + support::path_to_utf8(archive.filename()) + " (" +
                                   archive_description(group.vendor.archive) + ")");
        }
        std::string german = prepared_text(local_file, lead, options.details.product_name, options.author);
        german = with_lines_before(std::move(german), "\n\nBitte analysieren Sie", german_lines);
        pack.text = folder / (base + ".txt");
        support::write_file_atomic(pack.text, platform_line_ends(std::move(german)));

        // The English draft: to the vendor's address when it takes mail, the archive attached when it fits.
        MailDetails details = options.details;
        if (!pack.attached && values.download_url.empty()) {
            details.download_url = std::string(DOWNLOAD_URL_PLACEHOLDER);
        }
        std::vector<std::string> english_lines = further_detections(group, true);
        if (pack.attached) {
            english_lines.push_back("The sample is attached as " + support::path_to_utf8(archive.filename()) +
                                    " (" + english_archive_description(group.vendor.archive) + ").");
        } else if (archive_size) {
            english_lines.push_back(
                "The sample is too large to attach; please download it from the official "
                "download URL above.");
        }
        std::string body = prepared_mail_text(local_file, lead, details, options.author);
        body = with_lines_before(std::move(body), "\n\nExpected program behavior:", english_lines);
        support::PlainTextMail mail;
        if (group.vendor.channel == VendorChannel::email && !group.vendor.address.empty()) {
            mail.headers.push_back({"To", group.vendor.address, support::HeaderKind::address});
        }
        mail.headers.push_back({"Subject", pack.subject});
        mail.headers.push_back({"Date", support::rfc5322_date(moment)});
        mail.headers.push_back({"X-Unsent", "1"});
        mail.body = std::move(body);
        const std::string message =
            pack.attached ? support::render_mail_with_attachment(
                                mail, {support::path_to_utf8(archive.filename()), "application/zip", bytes})
                          : support::render_plain_text_mail(mail);
        pack.draft = folder / (base + std::string(EMAIL_DRAFT_SUFFIX));
        support::write_file_atomic(pack.draft, message);

        if (group.vendor.channel == VendorChannel::web_form ||
            group.vendor.channel == VendorChannel::portal) {
            pack.form = folder / (base + std::string(FORM_TEXT_SUFFIX));
            support::write_file_atomic(pack.form,
                                       platform_line_ends(form_text(*data, group, values, pack.subject)));
        }
        pack.guide = folder / (base + std::string(GUIDE_TEXT_SUFFIX));
        support::write_file_atomic(
            pack.guide, platform_line_ends(guide_text(group, pack, local_file, limit, archive_size)));

        // The tracker follows every engine on its own, also those the group's report names.
        for (const EngineResult& detection : group.detections) {
            note_prepared_report(local_file, detection);
        }
        packs.push_back(std::move(pack));
    }
    return packs;
}

}  // namespace mcd::core
