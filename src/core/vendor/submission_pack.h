#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/service/models.h"
#include "core/support/time_text.h"
#include "core/vendor/guidance.h"
#include "core/vendor/report_groups.h"
#include "core/vendor/report_texts.h"
#include "core/vendor/vendor_data.h"

namespace mcd::core {

inline constexpr std::string_view SAMPLE_ARCHIVE_SUFFIX = "-Probe.zip";
inline constexpr std::string_view FORM_TEXT_SUFFIX = "-Formular.txt";
inline constexpr std::string_view GUIDE_TEXT_SUFFIX = "-Anleitung.txt";
// Where the download address belongs while neither the command nor the settings give one.
inline constexpr std::string_view DOWNLOAD_URL_PLACEHOLDER = "[download link: please add]";

// What a pack needs beyond the detections.
struct PackOptions {
    MailDetails
        details;  // product, expected behaviour, download address (the recipient comes from the vendor)
    ReportAuthor author;
    std::map<std::string, std::string> vendor_addresses;  // the settings' own addresses
    // The file to archive when the local file's path is only its name (a website's download in the cache).
    std::filesystem::path sample_path;
    std::optional<DetectionContext> context;  // for the guidance; absent: from the detections alone
    std::size_t engines = 0;                  // engines that answered, for the guidance without a context
};

// What one report of a pack consists of; paths are empty where nothing was written.
struct SubmissionPack {
    ReportGroup group;
    std::string subject;
    std::filesystem::path text;                // German report text
    std::filesystem::path draft;               // English e-mail draft
    std::filesystem::path archive;             // the sample in the archive the vendor asks for
    std::filesystem::path form;                // the form's fields ready to paste (web forms and portals)
    std::filesystem::path guide;               // how to send it, for the user (German)
    bool attached = false;                     // the archive is in the draft
    std::vector<std::string> notes;            // what the user must still do (German)
    std::vector<std::string> guidance;         // the guidance lines of the group's detections
    std::vector<std::string> guidance_titles;  // the titles of their rules, each once

    std::vector<std::filesystem::path> files() const;
};

// The subject in the vendor's form: {product}, {engine}, {engines}, {detection}, {file_name}, {sha256},
// {sha256_prefix} replaced.
std::string pack_subject(const VendorData& data, const ReportGroup& group, const LocalFileInfo& local_file,
                         std::string_view product_name);

// Writes one pack per report group of the detections into the file's folder of prepared reports: the
// German text and English draft (the names of the single reports), the sample archive, for form and
// portal vendors the form text, and the guide. The draft carries the archive when it fits the vendor's
// limit, otherwise the download address (or a placeholder and a note). Every detection is marked
// "vorbereitet" in the tracker. A sample that cannot be archived leaves a note, not an error.
std::vector<SubmissionPack> write_submission_packs(const LocalFileInfo& local_file,
                                                   const std::vector<EngineResult>& detections,
                                                   const PackOptions& options, support::TimePoint moment);

}  // namespace mcd::core
