#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace mcd::core {

// How the user left a result table of the window: its columns in shown order, their widths at a table
// width, the hidden ones and the sort. Column keys the table no longer has are passed over when applied.
struct TableLayout {
    std::vector<std::string> order;
    std::map<std::string, int> widths;
    int width = 0;  // the table's width that the column widths were taken at
    std::vector<std::string> hidden;
    std::string sort_column;  // empty: the rows in their given order
    bool sort_descending = false;

    bool operator==(const TableLayout&) const = default;
};

struct AppSettings {
    bool automatic_upload_own_files = false;
    bool automatic_upload_windows_files = false;
    int max_reports_per_subject = 30;
    std::string last_folder;
    std::vector<std::string> recent_folders;
    std::string website_cache_directory;
    int website_cache_max_gib = 8;
    int website_cache_max_age_days = 90;
    // Who signs the vendor reports and what product they are about; empty: placeholders and file names.
    std::string author_name;
    std::string author_company;
    std::string author_email;
    std::string product_name;
    std::string product_download_url;
    // Where the window's file and folder dialogs open: the folder of the user's last choice in one of them.
    std::string dialog_folder;
    // The engines whose verdict alone refuses a release under the rule "major"; empty: the built-in list.
    std::vector<std::string> release_major_vendors;
    // The window's release policy for folder runs and website scans: rules as --fail-on takes them
    // (empty: no verdict) and the path of an allow file (empty: none).
    std::string release_fail_on;
    std::string release_allow_file;
    // The height in pixels the user gave the detection matrix below a scan view's results, by view
    // ("folder", "website"); a view without entry shows its default split.
    std::map<std::string, int> matrix_heights;
    // The user's own addresses for vendors (vendor id of the vendor data or engine name → e-mail address or
    // page); they replace the vendor data's address in the submission packs.
    std::map<std::string, std::string> vendor_addresses;
    // The window's result tables by their name (object name of the table).
    std::map<std::string, TableLayout> table_layouts;

    // Puts the folder (in normalised text form) in front of the recent folders and makes it the last one.
    void remember_folder(const std::string& folder, std::size_t limit = 100);

    bool operator==(const AppSettings&) const = default;
};

// Normalised text form of a folder: one kind of separator, no doubled separators, no "." parts and no
// trailing separator; ".." parts are kept.
std::string normalized_folder_text(const std::string& folder);

class SettingsStore {
  public:
    // Default: settings.json in the data folder.
    explicit SettingsStore(std::filesystem::path path = {});

    // Never fails: a missing or damaged file gives the defaults.
    AppSettings load() const;
    // Write errors reach the caller as std::filesystem::filesystem_error.
    void save(const AppSettings& settings) const;

    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

}  // namespace mcd::core
