#include "core/website_workflow/markup_scan.h"

#include <array>

namespace mcd::core {

namespace {

constexpr std::size_t CANCEL_CHECK_BYTES = 256u * 1024u;
constexpr std::size_t NOT_FOUND = std::string_view::npos;

bool is_space(char c) {
    // The tokenizer's white space; a carriage return has become a line feed before it reads.
    return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

bool is_alpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equals_lower(std::string_view text, std::string_view lower_name) {
    if (text.size() != lower_name.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (lower(text[i]) != lower_name[i]) {
            return false;
        }
    }
    return true;
}

enum class TextKind { data, rcdata, rawtext, script, plaintext };

// How the text after a start tag of this name is read.
TextKind text_after(std::string_view name) {
    struct Raw {
        std::string_view name;
        TextKind kind;
    };
    static constexpr std::array<Raw, 9> RAW = {{{"script", TextKind::script},
                                                {"style", TextKind::rawtext},
                                                {"xmp", TextKind::rawtext},
                                                {"iframe", TextKind::rawtext},
                                                {"noembed", TextKind::rawtext},
                                                {"noframes", TextKind::rawtext},
                                                {"title", TextKind::rcdata},
                                                {"textarea", TextKind::rcdata},
                                                {"plaintext", TextKind::plaintext}}};
    for (const Raw& raw : RAW) {
        if (equals_lower(name, raw.name)) {
            return raw.kind;
        }
    }
    return TextKind::data;
}

struct Tag {
    std::size_t name_end = 0;
    std::size_t end = NOT_FOUND;  // after its ">"; NOT_FOUND when the page ends inside the tag
    bool has_link = false;
};

bool is_link_attribute(std::string_view name) {
    return equals_lower(name, "src") || equals_lower(name, "href") || equals_lower(name, "action");
}

// Reads a start or end tag whose name begins at `name_start`: the name, then attributes with unquoted,
// single- and double-quoted values, up to the ">" that ends it. Between attributes, white space and "/"
// are skipped; any other character begins the next attribute's name (even "=").
Tag read_tag(std::string_view s, std::size_t name_start) {
    const std::size_t n = s.size();
    Tag tag;
    std::size_t k = name_start;
    while (k < n && !is_space(s[k]) && s[k] != '/' && s[k] != '>') {
        ++k;
    }
    tag.name_end = k;
    const auto skip_space = [&] {
        while (k < n && is_space(s[k])) {
            ++k;
        }
    };
    while (true) {
        while (k < n && (is_space(s[k]) || s[k] == '/')) {
            ++k;
        }
        if (k >= n) {
            return tag;
        }
        if (s[k] == '>') {
            tag.end = k + 1;
            return tag;
        }
        const std::size_t attribute_start = k++;
        while (k < n && !is_space(s[k]) && s[k] != '/' && s[k] != '=' && s[k] != '>') {
            ++k;
        }
        if (k >= n) {
            return tag;
        }
        tag.has_link = tag.has_link || is_link_attribute(s.substr(attribute_start, k - attribute_start));
        skip_space();
        if (k >= n || s[k] != '=') {
            continue;  // "/", ">" or the next attribute
        }
        ++k;
        skip_space();
        if (k >= n) {
            return tag;
        }
        if (s[k] == '"' || s[k] == '\'') {
            const std::size_t close = s.find(s[k], k + 1);
            if (close == NOT_FOUND) {
                return tag;
            }
            k = close + 1;
        } else {
            // An unquoted value runs to white space or ">" (a ">" right after "=" ends the tag).
            while (k < n && !is_space(s[k]) && s[k] != '>') {
                ++k;
            }
        }
    }
}

// The letters from `at` on and whether the character after them ends an end tag's name.
struct Letters {
    std::size_t end;
    bool delimited;
};

Letters letters_from(std::string_view s, std::size_t at) {
    std::size_t k = at;
    while (k < s.size() && is_alpha(s[k])) {
        ++k;
    }
    const bool delimited = k < s.size() && (is_space(s[k]) || s[k] == '/' || s[k] == '>');
    return {k, delimited};
}

// Where the end tag "</name" that closes raw text or RCDATA begins, or NOT_FOUND.
std::size_t raw_text_end(std::string_view s, std::size_t from, std::string_view name) {
    for (std::size_t p = s.find("</", from); p != NOT_FOUND; p = s.find("</", p + 2)) {
        const Letters letters = letters_from(s, p + 2);
        if (letters.delimited && equals_lower(s.substr(p + 2, letters.end - p - 2), name)) {
            return p;
        }
    }
    return NOT_FOUND;
}

enum class ScriptState { data, escaped, escaped_dash, escaped_dash_dash, dbl, dbl_dash, dbl_dash_dash };

bool is_double_escaped(ScriptState state) {
    return state == ScriptState::dbl || state == ScriptState::dbl_dash || state == ScriptState::dbl_dash_dash;
}

// Whether the letters from `begin` to `end` spell "script" in any case.
bool names_script(std::string_view s, std::size_t begin, std::size_t end) {
    return equals_lower(s.substr(begin, end - begin), "script");
}

// Reads the "<" at `k` inside a script. True when it begins the "</script" that ends the script;
// otherwise `k` moves past what was read and `state` follows.
bool ends_script_at(std::string_view s, std::size_t& k, ScriptState& state) {
    const char next = k + 1 < s.size() ? s[k + 1] : '\0';
    if (state != ScriptState::data) {
        state = is_double_escaped(state) ? ScriptState::dbl : ScriptState::escaped;
    }
    if (next == '/') {
        const Letters letters = letters_from(s, k + 2);
        const bool script = letters.delimited && names_script(s, k + 2, letters.end);
        if (script && state != ScriptState::dbl) {
            return true;
        }
        // "</script" in a doubly escaped section returns to the escaped one.
        if (script) {
            state = ScriptState::escaped;
        }
        k = script ? letters.end + 1 : letters.end;
    } else if (state == ScriptState::data && next == '!' && s.substr(k + 2, 2) == "--") {
        state = ScriptState::escaped_dash_dash;
        k += 4;
    } else if (state == ScriptState::escaped && is_alpha(next)) {
        const Letters letters = letters_from(s, k + 1);
        const bool script = letters.delimited && names_script(s, k + 1, letters.end);
        if (script) {
            state = ScriptState::dbl;
        }
        k = script ? letters.end + 1 : letters.end;
    } else {
        ++k;
    }
    return false;
}

// The state after a script character other than "<".
ScriptState after_script_char(char c, ScriptState state) {
    switch (state) {
        case ScriptState::data:
            return state;
        case ScriptState::escaped:
        case ScriptState::escaped_dash:
        case ScriptState::escaped_dash_dash:
            if (c == '-') {
                return state == ScriptState::escaped ? ScriptState::escaped_dash
                                                     : ScriptState::escaped_dash_dash;
            }
            return c == '>' && state == ScriptState::escaped_dash_dash ? ScriptState::data
                                                                       : ScriptState::escaped;
        case ScriptState::dbl:
        case ScriptState::dbl_dash:
        case ScriptState::dbl_dash_dash:
            if (c == '-') {
                return state == ScriptState::dbl ? ScriptState::dbl_dash : ScriptState::dbl_dash_dash;
            }
            return c == '>' && state == ScriptState::dbl_dash_dash ? ScriptState::data : ScriptState::dbl;
    }
    return state;
}

// Where the "</script" that ends a script begins, or NOT_FOUND. "<!--" inside a script starts an escaped
// section in which "<script" opens a doubly escaped one; there "</script" only returns to the escaped
// section, and "-->" leaves both.
std::size_t script_end(std::string_view s, std::size_t from) {
    ScriptState state = ScriptState::data;
    std::size_t k = from;
    while (k < s.size()) {
        if (s[k] == '<') {
            if (ends_script_at(s, k, state)) {
                return k;
            }
        } else {
            state = after_script_char(s[k], state);
            ++k;
        }
    }
    return NOT_FOUND;
}

// The end of a comment whose "<!--" ends just before `k`: "-->", "--!>", or the abrupt "<!-->" and "<!--->".
std::size_t comment_end(std::string_view s, std::size_t k) {
    const std::size_t n = s.size();
    if (k < n && s[k] == '>') {
        return k + 1;
    }
    if (k + 1 < n && s[k] == '-' && s[k + 1] == '>') {
        return k + 2;
    }
    enum class State { text, dash, dash_dash, bang };
    State state = State::text;
    if (k < n && s[k] == '-') {
        state = State::dash;
        ++k;
    }
    for (; k < n; ++k) {
        const char c = s[k];
        switch (state) {
            case State::text:
                if (c == '-') {
                    state = State::dash;
                } else {
                    const std::size_t dash = s.find('-', k);
                    if (dash == NOT_FOUND) {
                        return n;
                    }
                    k = dash;
                    state = State::dash;
                }
                break;
            case State::dash:
                state = c == '-' ? State::dash_dash : State::text;
                break;
            case State::dash_dash:
                if (c == '>') {
                    return k + 1;
                }
                state = c == '!' ? State::bang : c == '-' ? State::dash_dash : State::text;
                break;
            case State::bang:
                if (c == '>') {
                    return k + 1;
                }
                state = c == '-' ? State::dash : State::text;
                break;
        }
    }
    return n;
}

std::size_t after_next_gt(std::string_view s, std::size_t from) {
    const std::size_t gt = s.find('>', from);
    return gt == NOT_FOUND ? s.size() : gt + 1;
}

// Reads the start tag whose name begins at `name_start`, appends it to `out` when it has a link
// attribute, and skips the script, raw text or RCDATA that follows it. Returns where reading goes on, or
// NOT_FOUND when the page ends before (a tag cut off by the end of the page is dropped).
std::size_t after_start_tag(std::string_view s, std::size_t name_start, std::string& out) {
    const Tag tag = read_tag(s, name_start);
    if (tag.end == NOT_FOUND) {
        return NOT_FOUND;
    }
    if (tag.has_link) {
        out += "<br";
        out.append(s.substr(tag.name_end, tag.end - tag.name_end));
    }
    const std::string_view name = s.substr(name_start, tag.name_end - name_start);
    std::size_t text_end = NOT_FOUND;
    switch (text_after(name)) {
        case TextKind::data:
            return tag.end;
        case TextKind::plaintext:
            return NOT_FOUND;
        case TextKind::script:
            text_end = script_end(s, tag.end);
            break;
        case TextKind::rcdata:
        case TextKind::rawtext: {
            std::string lower_name(name);
            for (char& letter : lower_name) {
                letter = lower(letter);
            }
            text_end = raw_text_end(s, tag.end, lower_name);
            break;
        }
    }
    return text_end == NOT_FOUND ? NOT_FOUND : read_tag(s, text_end + 2).end;
}

// Skips the end tag, comment, declaration or processing instruction at the "<" at `lt` (a "<" that
// starts none of them is text). Returns where reading goes on, or NOT_FOUND when the page ends first.
std::size_t after_other_markup(std::string_view s, std::size_t lt) {
    const std::size_t n = s.size();
    switch (s[lt + 1]) {
        case '/':
            if (lt + 2 >= n) {
                return NOT_FOUND;
            }
            if (is_alpha(s[lt + 2])) {
                return read_tag(s, lt + 2).end;
            }
            return s[lt + 2] == '>' ? lt + 3 : after_next_gt(s, lt + 2);  // else a bogus comment
        case '!':
            return s.substr(lt + 2, 2) == "--" ? comment_end(s, lt + 4) : after_next_gt(s, lt + 2);
        case '?':
            return after_next_gt(s, lt + 1);
        default:
            return lt + 1;
    }
}

}  // namespace

bool link_tag_document(std::string_view s, std::string& out, std::stop_token cancel) {
    out.clear();
    std::size_t k = 0;
    std::size_t next_check = 0;
    while (k < s.size()) {
        if (k >= next_check) {
            if (cancel.stop_requested()) {
                return false;
            }
            next_check = k + CANCEL_CHECK_BYTES;
        }
        const std::size_t lt = s.find('<', k);
        if (lt == NOT_FOUND || lt + 1 >= s.size()) {
            break;
        }
        k = is_alpha(s[lt + 1]) ? after_start_tag(s, lt + 1, out) : after_other_markup(s, lt);
        if (k == NOT_FOUND) {
            break;
        }
    }
    return true;
}

}  // namespace mcd::core
