#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/release_gate/release_gate.h"
#include "core/support/time_text.h"
#include "core/tracking/tracked_entry.h"

namespace mcd::core {

// The page's form, by the end of its name.
enum class StatusPageFormat { markdown, html };

// ".md" or ".markdown" give Markdown, ".html" or ".htm" HTML (any letter case); nothing for other names.
std::optional<StatusPageFormat> status_page_format(const std::filesystem::path& page);

// What the page shows: the run's files (as the release gate reads them) and what the tracker knows.
struct StatusPageInput {
    std::string target;  // the folder or the website's address
    std::vector<GateFile> files;
    std::vector<TrackedEntry> entries;  // every tracked entry; those of other files are left out
    support::TimePoint now;
};

// The block between the markers (both included, ending with a line end): per file its name, SHA-256 and
// detections now; per detecting or tracked engine its state, dates and days.
std::string status_block(const StatusPageInput& input, StatusPageFormat format);

// The page with the block put in: its own block replaced, every other byte kept. A new or unmarked
// Markdown page gets the block at its end; an HTML page before its "</body>", and a new one a whole
// document around it.
std::string merged_status_page(std::string_view page, std::string_view block, StatusPageFormat format);

// Reads the page (missing: empty), puts the block in and writes it in one step. Raises
// std::invalid_argument (German) for a name of neither form; file errors pass through.
void write_status_page(const std::filesystem::path& page, const StatusPageInput& input);

}  // namespace mcd::core
