#pragma once

#include <optional>
#include <string_view>

#include "core/folder_workflow/run_records.h"

namespace mcd::core {

// A saved folder record read from its JSON text: the same as FolderFileResult::from_dict of the parsed
// text, read without building the generic JSON value where the text allows (core/service/saved_element.h).
// Nothing when the text is not valid JSON.
std::optional<FolderFileResult> folder_record_from_text(std::string_view raw);

}  // namespace mcd::core
