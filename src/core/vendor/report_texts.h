#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/service/models.h"
#include "core/support/time_text.h"

namespace mcd::core {

inline constexpr std::string_view EMAIL_DRAFT_SUFFIX = "-E-Mail-Entwurf.eml";
// Where the author's name belongs while the settings hold none: the user fills it in before sending.
inline constexpr std::string_view GERMAN_NAME_PLACEHOLDER = "[Ihr Name]";
inline constexpr std::string_view ENGLISH_NAME_PLACEHOLDER = "[Your name]";

// Who signs the texts, as the settings hold it; every field may be empty.
struct ReportAuthor {
    std::string name;
    std::string company;
    std::string email;

    // Neither a name nor a company: the texts carry the placeholder.
    bool is_blank() const;
    bool operator==(const ReportAuthor&) const = default;
};

// What the user adds to an e-mail draft; every field may be empty.
struct MailDetails {
    std::string recipient;
    std::string product_name;
    std::string expected_behavior;
    std::string download_url;
};

// The signature's lines: the name (or, with neither name nor company, the placeholder), the company and the
// e-mail address, each only when set.
std::vector<std::string> signature_lines(const ReportAuthor& author, std::string_view placeholder);

// Who publishes the software, for the "Herausgeber"/"Publisher" line: the company, else the name, else
// the placeholder.
std::string publisher_of(const ReportAuthor& author, std::string_view placeholder);

// The signature status of the local facts (German, as the signature check writes it) in English:
// "Valid signature", "Not signed", "Signature error 0x80096010", …
std::string english_signature_status(std::string_view status);

// A size in bytes with thousands separators: "1.234.567 Byte" (German) or "1,234,567 bytes" (English).
std::string german_byte_size(std::uintmax_t bytes);
std::string english_byte_size(std::uintmax_t bytes);

// The product as reports name it: the trimmed product name, or the file's name without its last
// extension when that is blank.
std::string report_product(const LocalFileInfo& local_file, std::string_view product_name);

// The behaviour paragraph of the English mail: the trimmed expected behaviour, or the default sentence
// about the product.
std::string english_behavior(const LocalFileInfo& local_file, const MailDetails& details);

// Text files are written in text mode: CR LF on Windows, LF elsewhere.
std::string platform_line_ends(std::string text);

// The German report text for one detection, ending with a line end.
std::string prepared_text(const LocalFileInfo& local_file, const EngineResult& detection,
                          std::string_view product_name = {}, const ReportAuthor& author = {});

// The folder of a file's prepared texts and drafts (prepared-reports/<sha256>), not created here.
std::filesystem::path prepared_reports_folder(const LocalFileInfo& local_file);

// Writes one German text per detection ("<engine>.txt" in the file's folder, the platform's line
// ends, existing files replaced) and returns the paths in the order of the detections.
std::vector<std::filesystem::path> write_prepared_reports(const LocalFileInfo& local_file,
                                                          const std::vector<EngineResult>& detections,
                                                          std::string_view product_name = {},
                                                          const ReportAuthor& author = {});

// "False-positive review request: {product} / {engine} / {first 12 digits of the SHA-256}".
std::string prepared_mail_subject(const LocalFileInfo& local_file, const EngineResult& detection,
                                  std::string_view product_name = {});

// The English mail body with LF line ends, ending with a line end after the signature. The recipient of
// the details is not used here.
std::string prepared_mail_text(const LocalFileInfo& local_file, const EngineResult& detection,
                               const MailDetails& details = {}, const ReportAuthor& author = {});

// The unsent draft as bytes: To (only with a recipient), Subject, Date at the given moment, X-Unsent,
// then the MIME fields and the body.
std::string prepared_email_draft(const LocalFileInfo& local_file, const EngineResult& detection,
                                 const MailDetails& details, support::TimePoint moment,
                                 const ReportAuthor& author = {});

// The note on recipients that are no usable e-mail address and are left out of the draft (as a blank
// recipient is); empty when there are none.
std::string recipient_note(const MailDetails& details);

// Writes the draft with the current time to "<engine>-E-Mail-Entwurf.eml" in the file's folder,
// replacing an existing one, and returns its path.
std::filesystem::path write_email_draft(const LocalFileInfo& local_file, const EngineResult& detection,
                                        const MailDetails& details = {}, const ReportAuthor& author = {});

}  // namespace mcd::core
