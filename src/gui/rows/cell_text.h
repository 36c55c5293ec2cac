#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "gui/rows/row_map.h"

namespace mcd::gui {

// Longest value shown unchanged while cells wrap, and while they are shortened.
inline constexpr std::size_t WRAP_LIMIT = 38;
inline constexpr std::size_t SHORTEN_LIMIT = 56;

// Number of Unicode characters (code points) of UTF-8 text; a stray byte counts as one.
std::size_t char_count(std::string_view text);

// Characters per wrapped line for a column of the given width: the width divided by 8, at least 14.
int wrap_width_for(int column_width_px);

// Word-wraps text to lines of at most `width` characters, breaking at blanks or after hyphens and splitting
// longer words; every white-space character counts as one blank and blanks at line ends are dropped.
std::string wrap_text(std::string_view text, int width);

// What a cell shows: wrapped when wrapping and longer than 38 characters, else shortened to 55 characters
// and "…" when longer than 56.
std::string format_cell(std::string_view value, bool wrap, int column_width_px);

// Sort key of a cell: numbers (with "," read as ".") before texts, texts compared case-folded.
struct SortKey {
    bool is_text = true;
    double number = 0.0;
    std::string folded;

    bool operator<(const SortKey& other) const {
        if (is_text != other.is_text) {
            return !is_text;
        }
        return is_text ? folded < other.folded : number < other.number;
    }
};

SortKey make_sort_key(std::string_view value);

// The value as a decimal number ("," read as ".", blanks around it and exponents accepted); absent when it
// is no number.
std::optional<double> number_value(std::string_view value);

// The text shown when the pointer rests on a row: its summary, else its findings, unless that says nothing.
std::string row_tip_text(const RowMap& row);

}  // namespace mcd::gui
