#pragma once

#include <QCollatorSortKey>

#include <optional>
#include <string_view>

namespace mcd::gui {

// Sort key of a table cell: numbers (with "," read as ".") come first and compare by value; texts follow
// and compare the German way, ignoring case, with digit runs read as numbers, so "Ärger" sorts with the
// A words and "Datei 10" after "Datei 9".
struct CollatedKey {
    std::optional<double> number;
    std::optional<QCollatorSortKey> text;

    bool operator<(const CollatedKey& other) const;
};

CollatedKey make_collated_key(std::string_view value);

}  // namespace mcd::gui
