#include "core/service/saved_element.h"

#include <climits>
#include <cmath>

#include "core/support/text.h"

namespace mcd::core::saved {

using simdjson::dom::element;
using simdjson::dom::element_type;

namespace {

using Member = std::optional<element>;

bool is_null(const Member& value) {
    return !value || value->type() == element_type::NULL_VALUE;
}

// As the generic reader's whole_number: integers (held at the signed range), fractions cut off, flags as
// 1 and 0, texts of a whole number; nothing for anything else.
std::optional<long long> whole_number(element value) {
    switch (value.type()) {
        case element_type::UINT64: {
            const std::uint64_t n = value.get_uint64().value_unsafe();
            return n > static_cast<std::uint64_t>(LLONG_MAX) ? LLONG_MAX : static_cast<long long>(n);
        }
        case element_type::INT64:
            return static_cast<long long>(value.get_int64().value_unsafe());
        case element_type::DOUBLE: {
            const double d = value.get_double().value_unsafe();
            if (std::isfinite(d) && std::fabs(d) < 9e18) {
                return static_cast<long long>(std::trunc(d));
            }
            return std::nullopt;
        }
        case element_type::BOOL:
            return value.get_bool().value_unsafe() ? 1 : 0;
        case element_type::STRING:
            return support::whole_number_text(value.get_string().value_unsafe());
        default:
            return std::nullopt;
    }
}

std::uint64_t size_value(const Member& value) {
    if (!value) {
        return 0;
    }
    switch (value->type()) {
        case element_type::UINT64:
            return value->get_uint64().value_unsafe();
        case element_type::INT64: {
            const std::int64_t n = value->get_int64().value_unsafe();
            return n > 0 ? static_cast<std::uint64_t>(n) : 0;
        }
        case element_type::DOUBLE: {
            const double real = value->get_double().value_unsafe();
            return real > 0 ? static_cast<std::uint64_t>(real) : 0;
        }
        default:
            return 0;
    }
}

bool stats(const Member& value, ReportStats& out) {
    out.clear();
    simdjson::dom::object fields;
    if (!value || value->get_object().get(fields) != simdjson::SUCCESS) {
        return true;
    }
    for (const auto field : fields) {
        for (const auto& [key, count] : out) {
            if (key == field.key) {
                return false;  // a repeated name: one member in the generic value
            }
        }
        if (const auto n = whole_number(field.value)) {
            out.emplace_back(std::string(field.key), *n);
        }
    }
    return true;
}

bool engine(element value, EngineResult& out) {
    static constexpr std::string_view NAMES[] = {"engine", "category", "result",
                                                 "method", "version",  "update"};
    Member found[6];
    return members(value, NAMES, found) && text(found[0], out.engine) && text(found[1], out.category) &&
           text(found[2], out.result) && text(found[3], out.method) && text(found[4], out.version) &&
           text(found[5], out.update);
}

}  // namespace

simdjson::dom::parser& thread_parser() {
    thread_local simdjson::dom::parser parser;
    return parser;
}

bool parse(std::string_view raw, element& root) {
    return thread_parser().parse(raw.data(), raw.size(), true).get(root) == simdjson::SUCCESS;
}

bool text(const Member& value, std::string& out) {
    if (!value) {
        out.clear();
        return true;
    }
    switch (value->type()) {
        case element_type::NULL_VALUE:
            out.clear();
            return true;
        case element_type::STRING:
            out.assign(value->get_string().value_unsafe());
            return true;
        case element_type::BOOL:
            out = value->get_bool().value_unsafe() ? "True" : "False";
            return true;
        default:
            return false;
    }
}

bool report(const Member& value, std::optional<FileReport>& out) {
    out.reset();
    simdjson::dom::object object;
    if (!value || value->get_object().get(object) != simdjson::SUCCESS || object.size() == 0) {
        return true;
    }
    static constexpr std::string_view NAMES[] = {"sha256", "file_name", "permalink", "last_analysis_date",
                                                 "stats",  "engines"};
    Member found[6];
    FileReport report;
    if (!members(*value, NAMES, found) || !text(found[0], report.sha256) ||
        !text(found[1], report.file_name) || !text(found[2], report.permalink) ||
        !stats(found[4], report.stats)) {
        return false;
    }
    if (!is_null(found[3])) {
        report.last_analysis_date = whole_number(*found[3]);
    }
    simdjson::dom::array engines;
    if (found[5] && found[5]->get_array().get(engines) == simdjson::SUCCESS) {
        report.engines.reserve(engines.size());
        for (const element item : engines) {
            if (item.type() != element_type::OBJECT) {
                continue;
            }
            EngineResult one;
            if (!engine(item, one)) {
                return false;
            }
            report.engines.push_back(std::move(one));
        }
    }
    out = std::move(report);
    return true;
}

bool local_file(const Member& value, LocalFileInfo& out) {
    static constexpr std::string_view NAMES[] = {"path", "sha256", "size", "signature_status", "signer"};
    Member found[5];
    std::string path;
    std::string signature_status;
    if ((value && !members(*value, NAMES, found)) || !text(found[0], path) || !text(found[1], out.sha256) ||
        !text(found[3], signature_status) || !text(found[4], out.signer)) {
        return false;
    }
    out.path = support::utf8_to_path(path);
    out.size = size_value(found[2]);
    out.signature_status = signature_status.empty() ? "Nicht geprüft" : signature_status;
    return true;
}

}  // namespace mcd::core::saved
