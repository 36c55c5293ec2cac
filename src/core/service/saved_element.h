#pragma once

// Reading saved objects straight from simdjson's parsed form, for the stores that read thousands of them
// (the report cache, run states). Building the generic JSON value first and then looking every member up
// in it costs several times the parse itself.
//
// Each reader gives the same result as the generic one (report_from_saved, from_dict) or, for anything
// it does not read the same way for certain, says so by returning false: a name given twice, a number
// where a text belongs, a text simdjson refuses. The caller then takes the generic path, so both paths
// always agree. Only this program's own files are expected to take the direct path.

#include <simdjson.h>

#include <optional>
#include <string>
#include <string_view>

#include "core/service/models.h"

namespace mcd::core::saved {

// The one parser of this thread; an element it gave is valid until its next parse.
simdjson::dom::parser& thread_parser();

// Parses `raw`; false when simdjson refuses it (the generic reader decides then).
bool parse(std::string_view raw, simdjson::dom::element& root);

// Finds the members named in `names` (a null element where one is missing) in one pass; false when a
// named member occurs twice (the generic reader keeps the last value in the first place).
template <std::size_t N>
bool members(simdjson::dom::element object, const std::string_view (&names)[N],
             std::optional<simdjson::dom::element> (&found)[N]) {
    for (auto& slot : found) {
        slot.reset();
    }
    simdjson::dom::object fields;
    if (object.get_object().get(fields) != simdjson::SUCCESS) {
        return true;  // not an object: every member reads as missing
    }
    for (const auto field : fields) {
        for (std::size_t i = 0; i < N; ++i) {
            if (field.key == names[i]) {
                if (found[i]) {
                    return false;
                }
                found[i] = field.value;
                break;
            }
        }
    }
    return true;
}

// json_text of a member: strings as they are, missing and null as "", flags as "True"/"False". False for
// numbers, objects and arrays, whose text the generic writer makes.
bool text(const std::optional<simdjson::dom::element>& value, std::string& out);

// A saved report object as report_from_saved reads it (nothing for absent, null or empty).
bool report(const std::optional<simdjson::dom::element>& value, std::optional<FileReport>& out);

// A local file object as LocalFileInfo::from_dict reads it.
bool local_file(const std::optional<simdjson::dom::element>& value, LocalFileInfo& out);

}  // namespace mcd::core::saved
