#include "core/setup/settings.h"

#include <algorithm>
#include <cmath>

#include "core/setup/config.h"
#include "core/support/damaged_file.h"
#include "core/support/json_file.h"
#include "core/support/text.h"

namespace mcd::core {

namespace fs = std::filesystem;
using support::Json;

namespace {

// Truth value of a JSON member as a dynamic language would see it: empty texts, lists and maps, zero and
// null are false.
bool truth(const Json& value) {
    if (value.is_boolean()) {
        return value.get<bool>();
    }
    if (value.is_number_integer()) {
        return value.get<long long>() != 0;
    }
    if (value.is_number()) {
        return value.get<double>() != 0.0;
    }
    if (value.is_string() || value.is_array() || value.is_object()) {
        return !value.empty();
    }
    return false;
}

// The member as a whole number; missing, null, 0, empty or not a number gives the default; then clamped.
int bounded_number(const Json& object, const char* name, int fallback, int low, int high) {
    const auto found = object.find(name);
    if (found == object.end()) {
        return fallback;
    }
    const Json& value = *found;
    long long number = 0;
    if (value.is_boolean()) {
        number = value.get<bool>() ? 1 : 0;
    } else if (value.is_number_integer()) {
        number = value.get<long long>();
    } else if (value.is_number_float()) {
        const double d = value.get<double>();
        if (!std::isfinite(d)) {
            return fallback;
        }
        number = static_cast<long long>(std::trunc(std::clamp(d, -1e15, 1e15)));
    } else if (value.is_string()) {
        const auto written = support::whole_number_text(value.get<std::string>());
        if (!written) {
            return fallback;
        }
        number = *written;
    } else {
        return fallback;
    }
    if (number == 0) {
        return fallback;
    }
    return static_cast<int>(std::clamp<long long>(number, low, high));
}

std::string text_member(const Json& object, const char* name) {
    const auto found = object.find(name);
    if (found == object.end() || found->is_null()) {
        return {};
    }
    if (found->is_string()) {
        return found->get<std::string>();
    }
    return support::dump_json(*found, support::JsonLayout::one_line);
}

std::vector<std::string> text_list(const Json& object, const char* name) {
    std::vector<std::string> texts;
    if (const auto found = object.find(name); found != object.end() && found->is_array()) {
        for (const auto& entry : *found) {
            if (entry.is_string() && !entry.get<std::string>().empty()) {
                texts.push_back(entry.get<std::string>());
            }
        }
    }
    return texts;
}

// Layouts of a damaged or older file are taken as far as they make sense; the table checks the rest.
std::map<std::string, TableLayout> table_layouts_from(const Json& data) {
    std::map<std::string, TableLayout> layouts;
    const auto found = data.find("table_layouts");
    if (found == data.end() || !found->is_object()) {
        return layouts;
    }
    for (const auto& [name, value] : found->items()) {
        if (!value.is_object()) {
            continue;
        }
        TableLayout layout;
        layout.order = text_list(value, "order");
        layout.hidden = text_list(value, "hidden");
        if (const auto widths = value.find("widths"); widths != value.end() && widths->is_object()) {
            for (const auto& [key, width] : widths->items()) {
                if (width.is_number_integer() && width.get<long long>() > 0 &&
                    width.get<long long>() < 100000) {
                    layout.widths[key] = static_cast<int>(width.get<long long>());
                }
            }
        }
        layout.width = bounded_number(value, "width", 0, 0, 100000);
        layout.sort_column = text_member(value, "sort");
        if (const auto descending = value.find("descending"); descending != value.end()) {
            layout.sort_descending = truth(*descending);
        }
        layouts.emplace(name, std::move(layout));
    }
    return layouts;
}

Json table_layouts_json(const std::map<std::string, TableLayout>& layouts) {
    Json out = Json::object();
    for (const auto& [name, layout] : layouts) {
        Json entry = Json::object();
        entry["order"] = layout.order;
        Json widths = Json::object();
        for (const auto& [key, width] : layout.widths) {
            widths[key] = width;
        }
        entry["widths"] = std::move(widths);
        entry["width"] = layout.width;
        entry["hidden"] = layout.hidden;
        entry["sort"] = layout.sort_column;
        entry["descending"] = layout.sort_descending;
        out[name] = std::move(entry);
    }
    return out;
}

}  // namespace

std::string normalized_folder_text(const std::string& folder) {
#ifdef _WIN32
    const std::string separators = "/\\";
    const char preferred = '\\';
#else
    const std::string separators = "/";
    const char preferred = '/';
#endif
    const auto is_separator = [&separators](char c) { return separators.find(c) != std::string::npos; };
    std::string prefix;
    std::size_t pos = 0;
    bool rooted = false;
#ifdef _WIN32
    // A network path (\\server\share\dir) or a device path (\\?\C:\dir) keeps its two leading separators.
    if (folder.size() >= 3 && is_separator(folder[0]) && is_separator(folder[1]) &&
        !is_separator(folder[2])) {
        prefix = std::string(2, preferred);
        pos = 2;
        rooted = true;
    } else if (folder.size() >= 2 && folder[1] == ':') {
        prefix = folder.substr(0, 2);
        pos = 2;
    }
#endif
    if (!rooted && pos < folder.size() && is_separator(folder[pos])) {
        prefix += preferred;
    }
    std::vector<std::string> parts;
    std::string part;
    for (; pos <= folder.size(); ++pos) {
        if (pos == folder.size() || is_separator(folder[pos])) {
            if (!part.empty() && part != ".") {
                parts.push_back(part);
            }
            part.clear();
        } else {
            part += folder[pos];
        }
    }
    std::string out = prefix;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            out += preferred;
        }
        out += parts[i];
    }
    return out.empty() ? "." : out;
}

void AppSettings::remember_folder(const std::string& folder, std::size_t limit) {
    const std::string text = normalized_folder_text(folder);
    std::vector<std::string> updated{text};
    for (const auto& entry : recent_folders) {
        if (entry != text) {
            updated.push_back(entry);
        }
    }
    if (updated.size() > limit) {
        updated.resize(limit);
    }
    last_folder = text;
    recent_folders = std::move(updated);
}

SettingsStore::SettingsStore(fs::path path)
    : path_(path.empty() ? data_dir() / "settings.json" : std::move(path)) {}

AppSettings SettingsStore::load() const {
    AppSettings settings;
    const auto parsed = support::read_json_file(path_);
    if (!parsed || !parsed->is_object()) {
        return settings;
    }
    const Json& data = *parsed;
    const auto flag = [&](const char* name) {
        const auto found = data.find(name);
        return found != data.end() && truth(*found);
    };
    settings.automatic_upload_own_files = flag("automatic_upload_own_files");
    settings.automatic_upload_windows_files = flag("automatic_upload_windows_files");
    settings.max_reports_per_subject = bounded_number(data, "max_reports_per_subject", 30, 1, 500);
    settings.last_folder = text_member(data, "last_folder");
    if (const auto found = data.find("recent_folders"); found != data.end() && found->is_array()) {
        for (const auto& entry : *found) {
            if (entry.is_string() && !support::trim(entry.get<std::string>()).empty()) {
                settings.recent_folders.push_back(entry.get<std::string>());
                if (settings.recent_folders.size() == 100) {
                    break;
                }
            }
        }
    }
    settings.website_cache_directory = text_member(data, "website_cache_directory");
    settings.website_cache_max_gib = bounded_number(data, "website_cache_max_gib", 8, 1, 100);
    settings.website_cache_max_age_days = bounded_number(data, "website_cache_max_age_days", 90, 1, 3650);
    settings.author_name = text_member(data, "author_name");
    settings.author_company = text_member(data, "author_company");
    settings.author_email = text_member(data, "author_email");
    settings.product_name = text_member(data, "product_name");
    settings.product_download_url = text_member(data, "product_download_url");
    settings.dialog_folder = text_member(data, "dialog_folder");
    if (const auto found = data.find("release_major_vendors"); found != data.end() && found->is_array()) {
        for (const auto& entry : *found) {
            if (entry.is_string() && !support::trim(entry.get<std::string>()).empty()) {
                settings.release_major_vendors.push_back(support::trim(entry.get<std::string>()));
            }
        }
    }
    settings.release_fail_on = text_member(data, "release_fail_on");
    settings.release_allow_file = text_member(data, "release_allow_file");
    if (const auto found = data.find("matrix_heights"); found != data.end() && found->is_object()) {
        for (const auto& [view, height] : found->items()) {
            if (height.is_number_integer() && height.get<long long>() > 0 &&
                height.get<long long>() <= 10000) {
                settings.matrix_heights[view] = static_cast<int>(height.get<long long>());
            }
        }
    }
    // The user's own vendor addresses: vendor id or engine name → e-mail address or page.
    if (const auto found = data.find("vendor_addresses"); found != data.end() && found->is_object()) {
        for (const auto& [key, value] : found->items()) {
            if (value.is_string() && !support::trim(key).empty() &&
                !support::trim(value.get<std::string>()).empty()) {
                settings.vendor_addresses[support::trim(key)] = support::trim(value.get<std::string>());
            }
        }
    }
    settings.table_layouts = table_layouts_from(data);
    return settings;
}

void SettingsStore::save(const AppSettings& settings) const {
    if (path_.has_parent_path()) {
        fs::create_directories(path_.parent_path());
    }
    Json data = Json::object();
    data["automatic_upload_own_files"] = settings.automatic_upload_own_files;
    data["automatic_upload_windows_files"] = settings.automatic_upload_windows_files;
    data["max_reports_per_subject"] = settings.max_reports_per_subject;
    data["last_folder"] = settings.last_folder;
    data["recent_folders"] = settings.recent_folders;
    data["website_cache_directory"] = settings.website_cache_directory;
    data["website_cache_max_gib"] = settings.website_cache_max_gib;
    data["website_cache_max_age_days"] = settings.website_cache_max_age_days;
    data["author_name"] = settings.author_name;
    data["author_company"] = settings.author_company;
    data["author_email"] = settings.author_email;
    data["product_name"] = settings.product_name;
    data["product_download_url"] = settings.product_download_url;
    data["dialog_folder"] = settings.dialog_folder;
    data["release_major_vendors"] = settings.release_major_vendors;
    data["release_fail_on"] = settings.release_fail_on;
    data["release_allow_file"] = settings.release_allow_file;
    Json heights = Json::object();
    for (const auto& [view, height] : settings.matrix_heights) {
        heights[view] = height;
    }
    data["matrix_heights"] = std::move(heights);
    if (!settings.vendor_addresses.empty()) {
        data["vendor_addresses"] = settings.vendor_addresses;
    }
    if (!settings.table_layouts.empty()) {
        data["table_layouts"] = table_layouts_json(settings.table_layouts);
    }
    if (const auto before = support::read_json_file(path_); !before || !before->is_object()) {
        support::keep_damaged_file(path_);
    }
    support::write_json_file(path_, data);
}

}  // namespace mcd::core
