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
// single- and double-quoted values, up to the ">" that ends it.
Tag read_tag(std::string_view s, std::size_t name_start) {
    enum class State { before_name, name, after_name, before_value, unquoted, after_quoted, self_closing };
    const std::size_t n = s.size();
    Tag tag;
    std::size_t k = name_start;
    while (k < n && !is_space(s[k]) && s[k] != '/' && s[k] != '>') {
        ++k;
    }
    tag.name_end = k;
    State state = State::before_name;
    std::size_t attribute_start = 0;
    const auto end_name = [&](std::size_t at) {
        if (is_link_attribute(s.substr(attribute_start, at - attribute_start))) {
            tag.has_link = true;
        }
    };
    while (k < n) {
        const char c = s[k];
        switch (state) {
            case State::before_name:
                if (c == '/') {
                    state = State::self_closing;
                } else if (c == '>') {
                    tag.end = k + 1;
                    return tag;
                } else if (!is_space(c)) {
                    attribute_start = k;
                    state = State::name;
                }
                ++k;
                break;
            case State::name:
                if (is_space(c) || c == '/' || c == '=' || c == '>') {
                    end_name(k);
                    state = c == '/'   ? State::self_closing
                            : c == '=' ? State::before_value
                                       : State::after_name;
                    if (c == '>') {
                        tag.end = k + 1;
                        return tag;
                    }
                }
                ++k;
                break;
            case State::after_name:
                if (c == '/') {
                    state = State::self_closing;
                } else if (c == '=') {
                    state = State::before_value;
                } else if (c == '>') {
                    tag.end = k + 1;
                    return tag;
                } else if (!is_space(c)) {
                    attribute_start = k;
                    state = State::name;
                }
                ++k;
                break;
            case State::before_value:
                if (c == '"' || c == '\'') {
                    const std::size_t close = s.find(c, k + 1);
                    if (close == NOT_FOUND) {
                        return tag;
                    }
                    k = close + 1;
                    state = State::after_quoted;
                } else if (c == '>') {
                    tag.end = k + 1;
                    return tag;
                } else {
                    if (!is_space(c)) {
                        state = State::unquoted;
                    }
                    ++k;
                }
                break;
            case State::unquoted:
                if (c == '>') {
                    tag.end = k + 1;
                    return tag;
                }
                if (is_space(c)) {
                    state = State::before_name;
                }
                ++k;
                break;
            case State::after_quoted:
            case State::self_closing:
                // Anything but white space, "/" or ">" is read again as the start of the next attribute.
                if (c == '>') {
                    tag.end = k + 1;
                    return tag;
                }
                if (c == '/' && state == State::after_quoted) {
                    state = State::self_closing;
                    ++k;
                } else if (is_space(c)) {
                    state = State::before_name;
                    ++k;
                } else {
                    state = State::before_name;
                }
                break;
        }
    }
    return tag;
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

// Where the "</script" that ends a script begins, or NOT_FOUND. "<!--" inside a script starts an escaped
// section in which "<script" opens a doubly escaped one; there "</script" only returns to the escaped
// section, and "-->" leaves both.
std::size_t script_end(std::string_view s, std::size_t from) {
    enum class State { data, escaped, escaped_dash, escaped_dash_dash, dbl, dbl_dash, dbl_dash_dash };
    State state = State::data;
    const std::size_t n = s.size();
    std::size_t k = from;
    const auto is_script = [&s](std::size_t begin, std::size_t end) {
        return equals_lower(s.substr(begin, end - begin), "script");
    };
    while (k < n) {
        const char c = s[k];
        const bool in_escape =
            state == State::escaped || state == State::escaped_dash || state == State::escaped_dash_dash;
        const bool in_double =
            state == State::dbl || state == State::dbl_dash || state == State::dbl_dash_dash;
        if (c == '<') {
            const char next = k + 1 < n ? s[k + 1] : '\0';
            if (state == State::data) {
                if (next == '/') {
                    const Letters letters = letters_from(s, k + 2);
                    if (letters.delimited && is_script(k + 2, letters.end)) {
                        return k;
                    }
                    k = letters.end;
                } else if (next == '!' && s.substr(k + 2, 2) == "--") {
                    state = State::escaped_dash_dash;
                    k += 4;
                } else {
                    ++k;
                }
            } else if (in_escape) {
                state = State::escaped;
                if (next == '/') {
                    const Letters letters = letters_from(s, k + 2);
                    if (letters.delimited && is_script(k + 2, letters.end)) {
                        return k;
                    }
                    k = letters.end;
                } else if (is_alpha(next)) {
                    const Letters letters = letters_from(s, k + 1);
                    if (letters.delimited && is_script(k + 1, letters.end)) {
                        state = State::dbl;
                        k = letters.end + 1;
                    } else {
                        k = letters.end;
                    }
                } else {
                    ++k;
                }
            } else {
                state = State::dbl;
                if (next == '/') {
                    const Letters letters = letters_from(s, k + 2);
                    if (letters.delimited && is_script(k + 2, letters.end)) {
                        state = State::escaped;
                        k = letters.end + 1;
                    } else {
                        k = letters.end;
                    }
                } else {
                    ++k;
                }
            }
            continue;
        }
        if (c == '-') {
            if (state == State::escaped) {
                state = State::escaped_dash;
            } else if (state == State::escaped_dash) {
                state = State::escaped_dash_dash;
            } else if (state == State::dbl) {
                state = State::dbl_dash;
            } else if (state == State::dbl_dash) {
                state = State::dbl_dash_dash;
            }
        } else if (c == '>' && (state == State::escaped_dash_dash || state == State::dbl_dash_dash)) {
            state = State::data;
        } else if (in_escape) {
            state = State::escaped;
        } else if (in_double) {
            state = State::dbl;
        }
        ++k;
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

}  // namespace

bool _link_tag_document(std::string_view s, std::string& out, std::stop_token cancel) {
    out.clear();
    const std::size_t n = s.size();
    std::size_t k = 0;
    std::size_t next_check = 0;
    while (k < n) {
        if (k >= next_check) {
            if (cancel.stop_requested()) {
                return false;
            }
            next_check = k + CANCEL_CHECK_BYTES;
        }
        const std::size_t lt = s.find('<', k);
        if (lt == NOT_FOUND || lt + 1 >= n) {
            break;
        }
        const char c = s[lt + 1];
        if (is_alpha(c)) {
            const Tag tag = read_tag(s, lt + 1);
            if (tag.end == NOT_FOUND) {
                break;  // the page ends inside the tag, which is then dropped
            }
            if (tag.has_link) {
                out += "<br";
                out.append(s.substr(tag.name_end, tag.end - tag.name_end));
            }
            k = tag.end;
            const std::string_view name = s.substr(lt + 1, tag.name_end - lt - 1);
            switch (text_after(name)) {
                case TextKind::data:
                    break;
                case TextKind::plaintext:
                    return true;
                case TextKind::script: {
                    const std::size_t end = script_end(s, k);
                    if (end == NOT_FOUND) {
                        return true;
                    }
                    const Tag closing = read_tag(s, end + 2);
                    if (closing.end == NOT_FOUND) {
                        return true;
                    }
                    k = closing.end;
                    break;
                }
                case TextKind::rcdata:
                case TextKind::rawtext: {
                    std::string lower_name(name);
                    for (char& letter : lower_name) {
                        letter = lower(letter);
                    }
                    const std::size_t end = raw_text_end(s, k, lower_name);
                    if (end == NOT_FOUND) {
                        return true;
                    }
                    const Tag closing = read_tag(s, end + 2);
                    if (closing.end == NOT_FOUND) {
                        return true;
                    }
                    k = closing.end;
                    break;
                }
            }
        } else if (c == '/') {
            if (lt + 2 >= n) {
                break;
            }
            if (is_alpha(s[lt + 2])) {
                const Tag tag = read_tag(s, lt + 2);
                if (tag.end == NOT_FOUND) {
                    break;
                }
                k = tag.end;
            } else if (s[lt + 2] == '>') {
                k = lt + 3;
            } else {
                k = after_next_gt(s, lt + 2);  // a bogus comment
            }
        } else if (c == '!') {
            k = s.substr(lt + 2, 2) == "--" ? comment_end(s, lt + 4) : after_next_gt(s, lt + 2);
        } else if (c == '?') {
            k = after_next_gt(s, lt + 1);
        } else {
            k = lt + 1;
        }
    }
    return true;
}

}  // namespace mcd::core
