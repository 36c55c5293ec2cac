#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mcd::core {

// How a vendor takes false-positive reports.
enum class VendorChannel {
    email,     // an address that takes mail with the sample attached
    web_form,  // a page with an upload form, open to everyone
    portal,    // a page that needs an account first
    none,      // no public way found (a contract or the vendor's own support only)
};

// "email", "web_form", "portal", "none": the words of the data file.
std::string_view channel_word(VendorChannel channel);
std::optional<VendorChannel> channel_from_word(std::string_view word);
// "E-Mail", "Webformular", "Portal (Konto nötig)", "kein öffentlicher Meldeweg".
std::string channel_label(VendorChannel channel);

// The archive a vendor asks for: a zip, with this password or without one.
struct SampleArchiveKind {
    std::optional<std::string> password = std::string("infected");

    bool operator==(const SampleArchiveKind&) const = default;
};

// One field of a vendor's form; the value may hold placeholders ({product}, {sha256}, …).
struct FormField {
    std::string label;
    std::string value;

    bool operator==(const FormField&) const = default;
};

// One row of the vendor table: a vendor, the engines it stands behind and how it takes reports. Empty texts
// and absent values are facts nobody checked; `source` and `checked` say where a row comes from and when.
struct VendorEntry {
    std::string id;
    std::string display_name;
    std::vector<std::string> engines;  // lower-case engine names, as the service spells them
    VendorChannel channel = VendorChannel::none;
    std::string address;  // e-mail address
    std::string page;     // the vendor's page for reports
    SampleArchiveKind archive;
    std::string subject_form;                   // with placeholders; empty: the default form
    std::optional<double> attachment_limit_mb;  // the vendor's own limit; absent: not known
    std::vector<FormField> form_fields;         // the vendor's own fields; empty: not known
    std::string notes;
    std::string source;
    std::string checked;

    bool operator==(const VendorEntry&) const = default;
};

// An engine that uses another engine's signatures or models: a detection by it is reported to the vendor of
// `uses`.
struct SharedEngine {
    std::string engine;
    std::string uses;
    std::string relation;  // "licensed_engine" or "same_vendor"
    std::string source;
    std::string checked;
};

// Advice shown with a detection when the rule applies; the kind decides what `patterns`, `engines`,
// `statuses` and the counts mean.
struct GuidanceRule {
    std::string id;
    std::string title;
    std::string kind;  // "verdict_pattern", "lone_detection", "unsigned", "engine"
    std::vector<std::string> patterns;
    std::vector<std::string> engines;
    std::vector<std::string> statuses;
    int max_detections = 1;
    int min_clean = 0;
    std::string text;
    std::string source;
    std::string checked;
};

// The whole data file.
struct VendorData {
    std::string updated;
    SampleArchiveKind default_archive;
    std::string default_subject;
    double default_attachment_limit_mb = 10;
    std::vector<FormField> default_form_fields;
    std::vector<VendorEntry> vendors;
    std::vector<SharedEngine> shared_engines;
    std::vector<GuidanceRule> guidance;

    // The row behind an engine name: the row that lists the name (after trimming and case folding), else
    // the first row, in file order, with an engine name contained in the name or containing it.
    const VendorEntry* entry_for_engine(std::string_view engine_name) const;
    const VendorEntry* entry_by_id(std::string_view id) const;
    // The attachment limit that applies to a vendor: its own, else the default.
    std::uintmax_t attachment_limit_bytes(const VendorEntry& entry) const;
    // The subject form that applies to a vendor.
    const std::string& subject_form(const VendorEntry& entry) const;
    // The engine whose vendor takes reports for this engine (the engine itself when it shares nothing).
    std::string source_engine(std::string_view engine_name) const;
};

inline constexpr std::string_view VENDOR_DATA_FILE = "vendor-data.json";
inline constexpr std::string_view VENDOR_DATA_SCHEMA = "merlicon-desk.vendor-data.v1";

// Reads a data file's text. Raises std::runtime_error (German) when it is no JSON or no vendor data.
VendorData parse_vendor_data(std::string_view text);

// Replaces the rows of `base` that `update` has as well (vendors by id, shared engines by engine, rules by
// id), appends its new rows and takes its defaults where it sets them.
void overlay_vendor_data(VendorData& base, std::string_view update_text);

// The table the program was built with.
std::string_view embedded_vendor_data();

// Where a user's copy goes: vendor-data.json in the data folder. Rows there replace the installed ones.
std::filesystem::path user_vendor_data_path();

// The installed file (the program's resources), else the built-in copy, with the user's copy laid over
// it. Damaged files are logged and left out; the result always holds the built-in rows at least.
VendorData load_vendor_data(const std::filesystem::path& installed, const std::filesystem::path& user);

// The table in use: loaded on first use and again whenever the user's copy changes on disk.
std::shared_ptr<const VendorData> vendor_data();

// The vendor for an engine with the user's own addresses laid over it (settings "vendor_addresses": vendor
// id or engine name → e-mail address or page). An engine without a row gets a row of channel "none" named
// after it. Never absent.
VendorEntry vendor_for(std::string_view engine_name,
                       const std::map<std::string, std::string>& addresses = {});

// Lays the user's addresses over one row: an address with "@" and no scheme replaces the e-mail address
// (and makes a row without channel an e-mail row), any other address replaces the page.
void apply_vendor_address(VendorEntry& entry, std::string_view engine_name,
                          const std::map<std::string, std::string>& addresses);

}  // namespace mcd::core
