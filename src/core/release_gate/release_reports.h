#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/release_gate/release_gate.h"

namespace mcd::core {

// The markers of the block that --summary-md writes into a page; the rest of the page stays as it is.
inline constexpr std::string_view SUMMARY_BEGIN = "<!-- merlicon-desk:begin -->";
inline constexpr std::string_view SUMMARY_END = "<!-- merlicon-desk:end -->";

// SARIF 2.1.0: one run of this tool, one rule per detecting engine (its vendor as help), one result per
// file × detecting engine: "error" where it refuses the release, "note" where an allow entry holds (with
// its reason), "warning" otherwise.
nlohmann::ordered_json sarif_log(const GateVerdict& verdict, std::string_view tool_version);

// JUnit XML: one suite named `suite_name`, one case per distinct file named by its first place; a failure
// listing the engines where the file refuses the release, skipped for files the service does not know.
std::string junit_xml(const GateVerdict& verdict, std::string_view suite_name);

// `page` with its marked block replaced by `block` (markers included), or `block` added at its end (after
// a blank line) when the page has none; every byte outside the block stays.
std::string replace_marked_block(std::string_view page, std::string_view block);

}  // namespace mcd::core
