// The vendor table lives in a data file (assets/vendor-data.json), not in the code: vendors move their
// addresses more often than the program is released, and a user can correct a row by putting a copy of the
// file into the data folder.

#include "core/vendor/vendor_data.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/setup/config.h"
#include "core/support/json_file.h"
#include "core/support/logging.h"
#include "core/support/text.h"

namespace mcd::core {

namespace fs = std::filesystem;
using support::Json;

namespace {

std::string key_of(std::string_view name) {
    return support::casefold(support::trim(name));
}

std::string text_of(const Json& object, const char* name) {
    const auto found = object.find(name);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string{};
}

std::vector<std::string> texts_of(const Json& object, const char* name, bool fold) {
    std::vector<std::string> out;
    const auto found = object.find(name);
    if (found == object.end() || !found->is_array()) {
        return out;
    }
    for (const Json& item : *found) {
        if (item.is_string()) {
            out.push_back(fold ? key_of(item.get<std::string>()) : item.get<std::string>());
        }
    }
    return out;
}

std::optional<double> positive_number(const Json& object, const char* name) {
    const auto found = object.find(name);
    if (found == object.end() || !found->is_number()) {
        return std::nullopt;
    }
    const double value = found->get<double>();
    return std::isfinite(value) && value > 0 ? std::optional<double>(value) : std::nullopt;
}

int whole_number(const Json& object, const char* name, int fallback) {
    const auto found = object.find(name);
    return found != object.end() && found->is_number_integer() ? found->get<int>() : fallback;
}

// {"format": "zip", "password": "infected"}; a null password asks for an archive without one.
SampleArchiveKind archive_of(const Json& value, const SampleArchiveKind& fallback) {
    if (!value.is_object()) {
        return fallback;
    }
    SampleArchiveKind kind;
    const auto password = value.find("password");
    if (password == value.end() || password->is_null()) {
        kind.password.reset();
    } else if (password->is_string()) {
        kind.password = password->get<std::string>();
    } else {
        return fallback;
    }
    return kind;
}

std::vector<FormField> fields_of(const Json& object, const char* name) {
    std::vector<FormField> out;
    const auto found = object.find(name);
    if (found == object.end() || !found->is_array()) {
        return out;
    }
    for (const Json& item : *found) {
        if (item.is_object() && !text_of(item, "label").empty()) {
            out.push_back({text_of(item, "label"), text_of(item, "value")});
        }
    }
    return out;
}

VendorEntry entry_of(const Json& row, const SampleArchiveKind& default_archive) {
    VendorEntry entry;
    entry.id = key_of(text_of(row, "id"));
    entry.display_name = text_of(row, "vendor");
    entry.engines = texts_of(row, "engines", true);
    entry.channel = channel_from_word(text_of(row, "channel")).value_or(VendorChannel::none);
    entry.address = support::trim(text_of(row, "address"));
    entry.page = support::trim(text_of(row, "page"));
    const auto archive = row.find("archive");
    entry.archive = archive == row.end() ? default_archive : archive_of(*archive, default_archive);
    entry.subject_form = text_of(row, "subject");
    entry.attachment_limit_mb = positive_number(row, "attachment_limit_mb");
    entry.form_fields = fields_of(row, "form_fields");
    entry.notes = text_of(row, "notes");
    entry.source = text_of(row, "source");
    entry.checked = text_of(row, "checked");
    if (entry.display_name.empty()) {
        entry.display_name = entry.id;
    }
    return entry;
}

GuidanceRule rule_of(const Json& row) {
    GuidanceRule rule;
    rule.id = text_of(row, "id");
    rule.title = text_of(row, "title");
    rule.text = text_of(row, "text");
    rule.source = text_of(row, "source");
    rule.checked = text_of(row, "checked");
    if (const auto match = row.find("match"); match != row.end() && match->is_object()) {
        rule.kind = text_of(*match, "kind");
        rule.patterns = texts_of(*match, "patterns", true);
        rule.engines = texts_of(*match, "engines", true);
        rule.statuses = texts_of(*match, "statuses", false);
        rule.max_detections = whole_number(*match, "max_detections", 1);
        rule.min_clean = whole_number(*match, "min_clean", 0);
    }
    return rule;
}

Json parsed_data(std::string_view text) {
    const std::optional<Json> parsed = support::parse_json(text);
    if (!parsed || !parsed->is_object()) {
        throw std::runtime_error("Die Herstellerdaten sind kein gültiges JSON-Objekt.");
    }
    if (text_of(*parsed, "schema") != VENDOR_DATA_SCHEMA) {
        throw std::runtime_error("Die Herstellerdaten haben nicht das erwartete Schema „" +
                                 std::string(VENDOR_DATA_SCHEMA) + "“.");
    }
    return *parsed;
}

// Reads the members of `json` into `data`, replacing rows with the same key and appending new ones.
void read_into(VendorData& data, const Json& json) {
    if (const std::string updated = text_of(json, "updated"); !updated.empty()) {
        data.updated = updated;
    }
    if (const auto defaults = json.find("defaults"); defaults != json.end() && defaults->is_object()) {
        if (const auto archive = defaults->find("archive"); archive != defaults->end()) {
            data.default_archive = archive_of(*archive, data.default_archive);
        }
        if (const std::string subject = text_of(*defaults, "subject"); !subject.empty()) {
            data.default_subject = subject;
        }
        if (const auto limit = positive_number(*defaults, "attachment_limit_mb")) {
            data.default_attachment_limit_mb = *limit;
        }
        if (auto fields = fields_of(*defaults, "form_fields"); !fields.empty()) {
            data.default_form_fields = std::move(fields);
        }
    }
    if (const auto vendors = json.find("vendors"); vendors != json.end() && vendors->is_array()) {
        for (const Json& row : *vendors) {
            if (!row.is_object() || key_of(text_of(row, "id")).empty()) {
                continue;
            }
            VendorEntry entry = entry_of(row, data.default_archive);
            // An engine belongs to one vendor: a row that takes an engine over removes it from the others.
            for (VendorEntry& other : data.vendors) {
                if (other.id == entry.id) {
                    continue;
                }
                std::erase_if(other.engines, [&](const std::string& engine) {
                    return std::find(entry.engines.begin(), entry.engines.end(), engine) !=
                           entry.engines.end();
                });
            }
            auto existing = std::find_if(data.vendors.begin(), data.vendors.end(),
                                         [&](const VendorEntry& other) { return other.id == entry.id; });
            if (existing != data.vendors.end()) {
                *existing = std::move(entry);
            } else {
                data.vendors.push_back(std::move(entry));
            }
        }
    }
    if (const auto shared = json.find("shared_engines"); shared != json.end() && shared->is_array()) {
        for (const Json& row : *shared) {
            if (!row.is_object() || key_of(text_of(row, "engine")).empty()) {
                continue;
            }
            SharedEngine item{text_of(row, "engine"), text_of(row, "uses"), text_of(row, "relation"),
                              text_of(row, "source"), text_of(row, "checked")};
            std::erase_if(data.shared_engines, [&](const SharedEngine& other) {
                return key_of(other.engine) == key_of(item.engine);
            });
            // An empty "uses" in a user's copy takes a shared engine out of the table.
            if (!key_of(item.uses).empty()) {
                data.shared_engines.push_back(std::move(item));
            }
        }
    }
    if (const auto guidance = json.find("guidance"); guidance != json.end() && guidance->is_array()) {
        for (const Json& row : *guidance) {
            if (!row.is_object() || text_of(row, "id").empty()) {
                continue;
            }
            GuidanceRule rule = rule_of(row);
            auto same = std::find_if(data.guidance.begin(), data.guidance.end(),
                                     [&](const GuidanceRule& other) { return other.id == rule.id; });
            if (same != data.guidance.end()) {
                *same = std::move(rule);
            } else {
                data.guidance.push_back(std::move(rule));
            }
        }
    }
}

std::optional<std::pair<std::uintmax_t, fs::file_time_type>> stamp_of(const fs::path& path) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (ec) {
        return std::nullopt;
    }
    const auto time = fs::last_write_time(path, ec);
    if (ec) {
        return std::nullopt;
    }
    return std::make_pair(size, time);
}

}  // namespace

std::string_view channel_word(VendorChannel channel) {
    switch (channel) {
        case VendorChannel::email:
            return "email";
        case VendorChannel::web_form:
            return "web_form";
        case VendorChannel::portal:
            return "portal";
        case VendorChannel::none:
            break;
    }
    return "none";
}

std::optional<VendorChannel> channel_from_word(std::string_view word) {
    for (const VendorChannel channel :
         {VendorChannel::email, VendorChannel::web_form, VendorChannel::portal, VendorChannel::none}) {
        if (channel_word(channel) == word) {
            return channel;
        }
    }
    return std::nullopt;
}

std::string channel_label(VendorChannel channel) {
    switch (channel) {
        case VendorChannel::email:
            return "E-Mail";
        case VendorChannel::web_form:
            return "Webformular";
        case VendorChannel::portal:
            return "Portal (Konto nötig)";
        case VendorChannel::none:
            break;
    }
    return "kein öffentlicher Meldeweg";
}

const VendorEntry* VendorData::entry_for_engine(std::string_view engine_name) const {
    const std::string name = key_of(engine_name);
    if (name.empty()) {
        return nullptr;
    }
    for (const VendorEntry& entry : vendors) {
        for (const std::string& engine : entry.engines) {
            if (engine == name) {
                return &entry;
            }
        }
    }
    for (const VendorEntry& entry : vendors) {
        for (const std::string& engine : entry.engines) {
            if (name.find(engine) != std::string::npos || engine.find(name) != std::string::npos) {
                return &entry;
            }
        }
    }
    return nullptr;
}

const VendorEntry* VendorData::entry_by_id(std::string_view id) const {
    const std::string key = key_of(id);
    for (const VendorEntry& entry : vendors) {
        if (entry.id == key) {
            return &entry;
        }
    }
    return nullptr;
}

std::uintmax_t VendorData::attachment_limit_bytes(const VendorEntry& entry) const {
    const double megabytes = entry.attachment_limit_mb.value_or(default_attachment_limit_mb);
    return static_cast<std::uintmax_t>(megabytes * 1024.0 * 1024.0);
}

const std::string& VendorData::subject_form(const VendorEntry& entry) const {
    return entry.subject_form.empty() ? default_subject : entry.subject_form;
}

std::string VendorData::source_engine(std::string_view engine_name) const {
    const std::string name = key_of(engine_name);
    for (const SharedEngine& shared : shared_engines) {
        if (key_of(shared.engine) == name) {
            return shared.uses;
        }
    }
    return std::string(engine_name);
}

VendorData parse_vendor_data(std::string_view text) {
    const Json json = parsed_data(text);
    VendorData data;
    data.default_subject = "False-positive review request: {product} / {engine} / {sha256_prefix}";
    read_into(data, json);
    return data;
}

void overlay_vendor_data(VendorData& base, std::string_view update_text) {
    read_into(base, parsed_data(update_text));
}

fs::path user_vendor_data_path() {
    return data_dir() / std::string(VENDOR_DATA_FILE);
}

VendorData load_vendor_data(const fs::path& installed, const fs::path& user) {
    VendorData data = parse_vendor_data(embedded_vendor_data());
    if (const auto text = support::read_text_file(installed)) {
        try {
            data = parse_vendor_data(*text);
        } catch (const std::exception& error) {
            support::log_warning("Herstellerdaten " + support::path_to_utf8(installed) +
                                 " nicht lesbar, die eingebauten gelten: " + error.what());
        }
    }
    if (const auto text = support::read_text_file(user)) {
        try {
            overlay_vendor_data(data, *text);
        } catch (const std::exception& error) {
            support::log_warning("Eigene Herstellerdaten " + support::path_to_utf8(user) +
                                 " nicht lesbar und übergangen: " + error.what());
        }
    }
    return data;
}

std::shared_ptr<const VendorData> vendor_data() {
    static std::mutex mutex;
    static std::shared_ptr<const VendorData> loaded;
    static fs::path loaded_user;
    static std::optional<std::pair<std::uintmax_t, fs::file_time_type>> loaded_stamp;
    const fs::path user = user_vendor_data_path();
    const auto stamp = stamp_of(user);
    std::lock_guard lock(mutex);
    if (!loaded || user != loaded_user || stamp != loaded_stamp) {
        loaded = std::make_shared<const VendorData>(load_vendor_data(resource_path(VENDOR_DATA_FILE), user));
        loaded_user = user;
        loaded_stamp = stamp;
    }
    return loaded;
}

void apply_vendor_address(VendorEntry& entry, std::string_view engine_name,
                          const std::map<std::string, std::string>& addresses) {
    const std::string* chosen = nullptr;
    for (const auto& [key, value] : addresses) {
        const std::string folded = key_of(key);
        if (folded == entry.id) {
            chosen = &value;
        }
    }
    // An engine's own address wins over its vendor's.
    for (const auto& [key, value] : addresses) {
        if (key_of(key) == key_of(engine_name)) {
            chosen = &value;
        }
    }
    if (chosen == nullptr || support::trim(*chosen).empty()) {
        return;
    }
    const std::string address = support::trim(*chosen);
    const bool mail = address.find('@') != std::string::npos && address.find("://") == std::string::npos;
    if (mail) {
        entry.address = address.rfind("mailto:", 0) == 0 ? address.substr(7) : address;
        if (entry.channel == VendorChannel::none) {
            entry.channel = VendorChannel::email;
        }
    } else {
        entry.page = address;
        if (entry.channel == VendorChannel::none) {
            entry.channel = VendorChannel::web_form;
        }
    }
    entry.source = "eigene Einstellung (vendor_addresses)";
}

VendorEntry vendor_for(std::string_view engine_name, const std::map<std::string, std::string>& addresses) {
    const auto data = vendor_data();
    VendorEntry entry;
    if (const VendorEntry* found = data->entry_for_engine(engine_name)) {
        entry = *found;
    } else {
        entry.id = key_of(engine_name);
        entry.display_name = std::string(engine_name);
        entry.engines = {key_of(engine_name)};
        entry.archive = data->default_archive;
        entry.source = "nicht in den Herstellerdaten";
        entry.checked = "nicht geprüft";
    }
    apply_vendor_address(entry, engine_name, addresses);
    return entry;
}

}  // namespace mcd::core
