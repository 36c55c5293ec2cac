#pragma once

#include <map>
#include <string>

namespace mcd::gui {

// Column key to the description shown when the pointer rests on the column's heading.
using DescriptionMap = std::map<std::string, std::string, std::less<>>;

// Heading descriptions of the engine, folder and website tables.
extern const DescriptionMap TABLE_DESCRIPTIONS;
extern const DescriptionMap FOLDER_TABLE_DESCRIPTIONS;
extern const DescriptionMap WEBSITE_TABLE_DESCRIPTIONS;

}  // namespace mcd::gui
