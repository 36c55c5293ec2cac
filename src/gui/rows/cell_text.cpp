#include "gui/rows/cell_text.h"

#include "gui/rows/row_keys.h"
#include "gui/rows/shown_values.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

#include "core/support/text.h"

namespace mcd::gui {

namespace {

// Decodes UTF-8 leniently: a byte that starts no valid sequence stands for itself as one character.
std::u32string decode(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = lead < 0x80           ? 1
                             : (lead >> 5) == 0x6  ? 2
                             : (lead >> 4) == 0xE  ? 3
                             : (lead >> 3) == 0x1E ? 4
                                                   : 0;
        char32_t value = length == 2   ? lead & 0x1Fu
                         : length == 3 ? lead & 0x0Fu
                         : length == 4 ? lead & 0x07u
                                       : lead;
        bool valid = length != 0 && i + length <= text.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            valid = (next & 0xC0u) == 0x80u;
            value = (value << 6) | (next & 0x3Fu);
        }
        if (!valid) {
            out.push_back(lead);
            ++i;
            continue;
        }
        out.push_back(value);
        i += length;
    }
    return out;
}

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

bool is_space(char32_t c) {
    return c == U' ' || (c >= U'\t' && c <= U'\r') || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

bool is_letter_like(char32_t c) {
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || c >= 0x80;
}

struct Chunk {
    std::size_t begin;
    std::size_t end;
    bool space;
    std::size_t size() const { return end - begin; }
};

// White-space runs, and words split after a hyphen that joins two word parts ("Win32-Trojan").
std::vector<Chunk> split_chunks(const std::u32string& text) {
    std::vector<Chunk> chunks;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t j = i;
        const bool space = is_space(text[i]);
        while (j < text.size() && is_space(text[j]) == space) {
            ++j;
            if (!space && text[j - 1] == U'-' && j - 1 > i && text[j - 2] != U'-' && j < text.size() &&
                is_letter_like(text[j])) {
                break;
            }
        }
        chunks.push_back({i, j, space});
        i = j;
    }
    return chunks;
}

}  // namespace

std::size_t char_count(std::string_view text) {
    std::size_t count = 0;
    for (const char c : text) {
        count += (static_cast<unsigned char>(c) & 0xC0u) != 0x80u ? 1 : 0;
    }
    return count;
}

int wrap_width_for(int column_width_px) {
    return std::max(14, column_width_px / 8);
}

std::string wrap_text(std::string_view text, int width) {
    std::u32string chars = decode(text);
    for (char32_t& c : chars) {
        if (is_space(c)) {
            c = U' ';
        }
    }
    const auto limit = static_cast<std::size_t>(std::max(width, 1));
    std::vector<Chunk> chunks = split_chunks(chars);
    std::reverse(chunks.begin(), chunks.end());  // taken from the back
    std::vector<std::u32string> lines;
    while (!chunks.empty()) {
        if (chunks.back().space) {
            chunks.pop_back();  // no blanks at a line start
            continue;
        }
        std::vector<Chunk> line;
        std::size_t length = 0;
        while (!chunks.empty() && length + chunks.back().size() <= limit) {
            length += chunks.back().size();
            line.push_back(chunks.back());
            chunks.pop_back();
        }
        if (!chunks.empty() && chunks.back().size() > limit) {
            // A word longer than a line fills the rest of this line and goes on in the next.
            Chunk& word = chunks.back();
            std::size_t take = limit - length;
            if (take == 0 && line.empty()) {
                take = 1;
            }
            line.push_back({word.begin, word.begin + take, word.space});
            word.begin += take;
        }
        while (!line.empty() && (line.back().space || line.back().size() == 0)) {
            line.pop_back();
        }
        if (!line.empty()) {
            std::u32string joined;
            for (const Chunk& chunk : line) {
                joined.append(chars, chunk.begin, chunk.size());
            }
            lines.push_back(std::move(joined));
        }
    }
    std::string out;
    for (std::size_t n = 0; n < lines.size(); ++n) {
        if (n > 0) {
            out.push_back('\n');
        }
        for (const char32_t c : lines[n]) {
            append_utf8(out, c);
        }
    }
    return out;
}

std::string format_cell(std::string_view value, bool wrap, int column_width_px) {
    const std::size_t count = char_count(value);
    if (wrap) {
        return count <= WRAP_LIMIT ? std::string(value) : wrap_text(value, wrap_width_for(column_width_px));
    }
    if (count <= SHORTEN_LIMIT) {
        return std::string(value);
    }
    // Cut after the 55th character, never inside one.
    std::size_t seen = 0;
    std::size_t cut = 0;
    while (cut < value.size()) {
        if ((static_cast<unsigned char>(value[cut]) & 0xC0u) != 0x80u) {
            if (seen == SHORTEN_LIMIT - 1) {
                break;
            }
            ++seen;
        }
        ++cut;
    }
    return std::string(value.substr(0, cut)) + "\u2026";
}

std::optional<double> number_value(std::string_view value) {
    double date = 0.0;
    if (german_date_value(support::trim(value), date)) {
        return date;  // shown dates sort by time, not by their day
    }
    std::string number(value);
    std::replace(number.begin(), number.end(), ',', '.');
    const std::string trimmed = support::trim(number);
    std::string_view digits = trimmed;
    if (digits.size() > 1 && digits[0] == '+' && digits[1] != '-' && digits[1] != '+') {
        digits.remove_prefix(1);  // from_chars takes a minus sign only
    }
    double parsed = 0.0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), parsed);
    if (!digits.empty() && error == std::errc() && end == digits.data() + digits.size() &&
        !std::isnan(parsed)) {
        return parsed;
    }
    return std::nullopt;
}

SortKey make_sort_key(std::string_view value) {
    SortKey key;
    if (const std::optional<double> number = number_value(value)) {
        key.is_text = false;
        key.number = *number;
        return key;
    }
    key.folded = support::casefold(value);
    return key;
}

std::string row_tip_text(const RowMap& row) {
    std::string text;
    for (const char* key : {"summary", "with_findings", "findings"}) {
        const auto found = row.find(key);
        if (found != row.end() && !found->second.empty()) {
            text = found->second;
            break;
        }
    }
    if (text == "\u2013" || text == "\u2014" || text == "Lauf läuft") {
        text.clear();
    }
    // Why an unknown file was not uploaded, saved with the run.
    const auto skip = row.find(ROW_SKIP_REASON);
    if (skip != row.end() && !skip->second.empty()) {
        text = text.empty() ? skip->second : text + "\n" + skip->second;
    }
    return text;
}

}  // namespace mcd::gui
