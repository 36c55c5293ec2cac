#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "core/setup/config.h"
#include "core/support/clock.h"
#include "core/support/email_draft.h"
#include "core/support/json_file.h"
#include "core/support/logging.h"
#include "core/support/mail_address.h"
#include "core/support/text.h"
#include "core/tracking/report_tracker.h"
#include "core/vendor/report_texts.h"

namespace mcd::core {

namespace fs = std::filesystem;

namespace {

std::string file_name_of(const LocalFileInfo& local_file) {
    return support::path_to_utf8(local_file.path.filename());
}

// The detection name, or the German category label when the engine gave none.
std::string detection_text(const EngineResult& detection) {
    return detection.result.empty() ? detection.category_de() : detection.result;
}

// The detection name, or the category in English when the engine gave none (the English draft stays
// English throughout).
std::string english_detection_text(const EngineResult& detection) {
    if (!detection.result.empty()) {
        return detection.result;
    }
    static const std::pair<const char*, const char*> NAMES[] = {
        {"malicious", "Malicious"},   {"suspicious", "Suspicious"},
        {"undetected", "Undetected"}, {"harmless", "Harmless"},
        {"timeout", "Timeout"},       {"confirmed-timeout", "Timeout"},
        {"failure", "Failure"},       {"type-unsupported", "Type unsupported"}};
    for (const auto& [category, name] : NAMES) {
        if (detection.category == category) {
            return name;
        }
    }
    // The service's own category words are English already.
    return detection.category.empty() ? "Unknown" : detection.category;
}

// Groups of three digits with the given separator: 1234567 -> "1.234.567".
std::string grouped(std::uintmax_t value, char separator) {
    std::string digits = std::to_string(value);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            out += separator;
        }
        out += digits[i];
    }
    return out;
}

void append_lines(std::string& text, const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        text += line + "\n";
    }
}

}  // namespace

std::string platform_line_ends(std::string text) {
#ifdef _WIN32
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (const char c : text) {
        if (c == '\n') {
            out += '\r';
        }
        out += c;
    }
    return out;
#else
    return text;
#endif
}

std::string english_behavior(const LocalFileInfo& local_file, const MailDetails& details) {
    std::string behavior = support::trim(details.expected_behavior);
    if (behavior.empty()) {
        behavior = report_product(local_file, details.product_name) +
                   " performs only the user-initiated function described in its documentation. It is not "
                   "intended to download or execute unrelated software, evade security controls, or make "
                   "undisclosed system changes.";
    }
    return behavior;
}

bool ReportAuthor::is_blank() const {
    return support::trim(name).empty() && support::trim(company).empty();
}

std::vector<std::string> signature_lines(const ReportAuthor& author, std::string_view placeholder) {
    std::vector<std::string> lines;
    const std::string name = support::trim(author.name);
    const std::string company = support::trim(author.company);
    const std::string email = support::trim(author.email);
    if (!name.empty()) {
        lines.push_back(name);
    } else if (company.empty()) {
        lines.emplace_back(placeholder);
    }
    if (!company.empty()) {
        lines.push_back(company);
    }
    if (!email.empty()) {
        lines.push_back(email);
    }
    return lines;
}

std::string publisher_of(const ReportAuthor& author, std::string_view placeholder) {
    if (std::string company = support::trim(author.company); !company.empty()) {
        return company;
    }
    if (std::string name = support::trim(author.name); !name.empty()) {
        return name;
    }
    return std::string(placeholder);
}

std::string english_signature_status(std::string_view status) {
    const std::string text = support::trim(status);
    if (text == "Gültig") {
        return "Valid signature";
    }
    if (text == "Gültig (Windows-Katalog)") {
        return "Valid signature (Windows catalog)";
    }
    if (text == "Nicht signiert") {
        return "Not signed";
    }
    if (const std::string prefix = "Signaturfehler"; text.rfind(prefix, 0) == 0) {
        return "Signature error" + text.substr(prefix.size());
    }
    if (text == "Nicht verfügbar") {
        return "Not checked (signature check not available on this system)";
    }
    return "Not checked";
}

std::string german_byte_size(std::uintmax_t bytes) {
    return grouped(bytes, '.') + " Byte";
}

std::string english_byte_size(std::uintmax_t bytes) {
    return grouped(bytes, ',') + (bytes == 1 ? " byte" : " bytes");
}

std::string report_product(const LocalFileInfo& local_file, std::string_view product_name) {
    std::string product = support::trim(product_name);
    if (product.empty()) {
        product = support::path_to_utf8(local_file.path.stem());
    }
    return product;
}

std::string prepared_text(const LocalFileInfo& local_file, const EngineResult& detection,
                          std::string_view product_name, const ReportAuthor& author) {
    std::string text;
    text += "Guten Tag,\n";
    text += "\n";
    text += "bitte prüfen Sie die folgende Erkennung als möglichen Fehlalarm.\n";
    text += "Die Datei gehört zu einer von mir entwickelten und rechtmäßig verteilten Software.\n";
    text += "\n";
    text += "Produkt: " + report_product(local_file, product_name) + "\n";
    text += "Datei: " + file_name_of(local_file) + "\n";
    text += "Dateigröße: " + german_byte_size(local_file.size) + "\n";
    text += "SHA-256: " + local_file.sha256 + "\n";
    text += "Ihre Erkennung: " + detection_text(detection) + "\n";
    text += "Digitale Signatur: " + local_file.signature_status + "\n";
    text += "Herausgeber: " + publisher_of(author, GERMAN_NAME_PLACEHOLDER) + "\n";
    text += "\n";
    text +=
        "Bitte analysieren Sie die Datei erneut und korrigieren Sie die Erkennung, falls sie sich als "
        "Fehlalarm bestätigt.\n";
    text += "\n";
    text += "Vielen Dank und freundliche Grüße\n";
    append_lines(text, signature_lines(author, GERMAN_NAME_PLACEHOLDER));
    return text;
}

fs::path prepared_reports_folder(const LocalFileInfo& local_file) {
    // The SHA-256 is already a safe name; the conversion only keeps a malformed value inside the folder.
    return prepared_reports_dir() / safe_file_name(local_file.sha256);
}

std::vector<fs::path> write_prepared_reports(const LocalFileInfo& local_file,
                                             const std::vector<EngineResult>& detections,
                                             std::string_view product_name, const ReportAuthor& author) {
    std::vector<fs::path> paths;
    if (detections.empty()) {
        return paths;
    }
    const fs::path folder = prepared_reports_folder(local_file);
    fs::create_directories(folder);
    for (const auto& detection : detections) {
        const fs::path target = folder / (safe_file_name(detection.engine) + ".txt");
        support::write_file_atomic(
            target, platform_line_ends(prepared_text(local_file, detection, product_name, author)));
        paths.push_back(target);
        note_prepared_report(local_file, detection);
    }
    return paths;
}

std::string prepared_mail_subject(const LocalFileInfo& local_file, const EngineResult& detection,
                                  std::string_view product_name) {
    return "False-positive review request: " + report_product(local_file, product_name) + " / " +
           detection.engine + " / " + local_file.sha256.substr(0, 12);
}

std::string prepared_mail_text(const LocalFileInfo& local_file, const EngineResult& detection,
                               const MailDetails& details, const ReportAuthor& author) {
    const std::string product = report_product(local_file, details.product_name);
    const std::string download_url = support::trim(details.download_url);
    const std::string behavior = english_behavior(local_file, details);
    std::string text;
    text += "Hello,\n";
    text += "\n";
    text +=
        "please review the following detection as a possible false positive. The file is part of software "
        "developed and legitimately distributed by me.\n";
    text += "\n";
    text += "Product: " + product + "\n";
    text += "File: " + file_name_of(local_file) + "\n";
    text += "File size: " + english_byte_size(local_file.size) + "\n";
    text += "SHA-256: " + local_file.sha256 + "\n";
    text += "Detection by " + detection.engine + ": " + english_detection_text(detection) + "\n";
    text += "Digital signature: " + english_signature_status(local_file.signature_status) + "\n";
    text += "Publisher: " + publisher_of(author, ENGLISH_NAME_PLACEHOLDER) + "\n";
    if (!download_url.empty()) {
        text += "Official download URL: " + download_url + "\n";
    }
    text += "\n";
    text += "Expected program behavior:\n";
    text += behavior + "\n";
    text += "\n";
    text +=
        "Please re-analyze the file and correct the detection if your review confirms that it is a false "
        "positive.\n";
    text += "\n";
    text += "Thank you and kind regards\n";
    append_lines(text, signature_lines(author, ENGLISH_NAME_PLACEHOLDER));
    return text;
}

std::string prepared_email_draft(const LocalFileInfo& local_file, const EngineResult& detection,
                                 const MailDetails& details, support::TimePoint moment,
                                 const ReportAuthor& author) {
    support::PlainTextMail mail;
    // The writer keeps only the usable mailboxes of the list and leaves the field out when none is left.
    const std::string recipient = support::trim(details.recipient);
    if (!recipient.empty()) {
        mail.headers.push_back({"To", recipient, support::HeaderKind::address});
    }
    mail.headers.push_back({"Subject", prepared_mail_subject(local_file, detection, details.product_name)});
    mail.headers.push_back({"Date", support::rfc5322_date(moment)});
    // Mail programs open a message marked like this as a new message ready to be edited and sent.
    mail.headers.push_back({"X-Unsent", "1"});
    mail.body = prepared_mail_text(local_file, detection, details, author);
    return support::render_plain_text_mail(mail);
}

std::string recipient_note(const MailDetails& details) {
    const support::MailboxList list = support::parse_mailbox_list(
        support::strip_line_breaks(support::sanitize_utf8(support::trim(details.recipient))));
    if (list.refused.empty()) {
        return {};
    }
    std::string refused;
    for (const std::string& entry : list.refused) {
        refused += (refused.empty() ? "„" : "“, „") + entry;
    }
    return "Keine gültige E-Mail-Adresse, im Entwurf weggelassen: " + refused + "“.";
}

fs::path write_email_draft(const LocalFileInfo& local_file, const EngineResult& detection,
                           const MailDetails& details, const ReportAuthor& author) {
    if (const std::string note = recipient_note(details); !note.empty()) {
        support::log_warning(note);
    }
    const std::string bytes =
        prepared_email_draft(local_file, detection, details, support::real_clock().now(), author);
    const fs::path folder = prepared_reports_folder(local_file);
    fs::create_directories(folder);
    const fs::path target = folder / (safe_file_name(detection.engine) + std::string(EMAIL_DRAFT_SUFFIX));
    support::write_file_atomic(target, bytes);
    note_prepared_report(local_file, detection);
    return target;
}

}  // namespace mcd::core
