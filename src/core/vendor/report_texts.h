#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/service/models.h"
#include "core/support/time_text.h"

namespace mcd::core {

inline constexpr std::string_view REPORT_AUTHOR = "Tidewright Software";
inline constexpr std::string_view MAIL_AUTHOR = "Ansel Brook / Tidewright Software";
inline constexpr std::string_view EMAIL_DRAFT_SUFFIX = "-E-Mail-Entwurf.eml";

// What the user adds to an e-mail draft; every field may be empty.
struct MailDetails {
    std::string recipient;
    std::string product_name;
    std::string expected_behavior;
    std::string download_url;
};

// The product as reports name it: the trimmed product name, or the file's name without its last
// extension when that is blank.
std::string report_product(const LocalFileInfo& local_file, std::string_view product_name);

// The German report text for one detection, ending with a line end.
std::string prepared_text(const LocalFileInfo& local_file, const EngineResult& detection,
                          std::string_view product_name = {}, std::string_view author = REPORT_AUTHOR);

// The folder of a file's prepared texts and drafts (prepared-reports/<sha256>), not created here.
std::filesystem::path prepared_reports_folder(const LocalFileInfo& local_file);

// Writes one German text per detection ("<engine>.txt" in the file's folder, the platform's line
// ends, existing files replaced) and returns the paths in the order of the detections.
std::vector<std::filesystem::path> write_prepared_reports(const LocalFileInfo& local_file,
                                                          const std::vector<EngineResult>& detections,
                                                          std::string_view product_name = {});

// "False-positive review request: {product} / {engine} / {first 12 digits of the SHA-256}".
std::string prepared_mail_subject(const LocalFileInfo& local_file, const EngineResult& detection,
                                  std::string_view product_name = {});

// The English mail body with LF line ends, ending with a line end after the author. The recipient of
// the details is not used here.
std::string prepared_mail_text(const LocalFileInfo& local_file, const EngineResult& detection,
                               const MailDetails& details = {}, std::string_view author = MAIL_AUTHOR);

// The unsent draft as bytes: To (only with a recipient), Subject, Date at the given moment, X-Unsent,
// then the MIME fields and the body.
std::string prepared_email_draft(const LocalFileInfo& local_file, const EngineResult& detection,
                                 const MailDetails& details, support::TimePoint moment);

// The note on recipients that are no usable e-mail address and are left out of the draft (as a blank
// recipient is); empty when there are none.
std::string recipient_note(const MailDetails& details);

// Writes the draft with the current time to "<engine>-E-Mail-Entwurf.eml" in the file's folder,
// replacing an existing one, and returns its path.
std::filesystem::path write_email_draft(const LocalFileInfo& local_file, const EngineResult& detection,
                                        const MailDetails& details = {});

}  // namespace mcd::core
