#include "core/support/mail_address.h"

#include <algorithm>

namespace mcd::support {

namespace {

constexpr std::size_t MAX_LOCAL_PART = 64;
constexpr std::size_t MAX_ADDRESS = 254;
constexpr std::size_t MAX_LABEL = 63;

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trim_blanks(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

bool is_alnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool is_atext(char c) {
    return is_alnum(c) || std::string_view("!#$%&'*+-/=?^_`{|}~").find(c) != std::string_view::npos;
}

bool is_dot_atom(std::string_view text) {
    if (text.empty() || text.front() == '.' || text.back() == '.' ||
        text.find("..") != std::string_view::npos) {
        return false;
    }
    return std::all_of(text.begin(), text.end(), [](char c) { return c == '.' || is_atext(c); });
}

// A quoted local part: printable ASCII and blanks, a backslash quoting the next character.
bool is_quoted_local_part(std::string_view text) {
    if (text.size() < 2 || text.front() != '"' || text.back() != '"') {
        return false;
    }
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\\') {
            ++i;
            if (i + 1 >= text.size()) {
                return false;
            }
            const auto quoted = static_cast<unsigned char>(text[i]);
            if (quoted < 0x20 || quoted > 0x7E) {
                return false;
            }
        } else if (c == '"' || c < 0x20 || c > 0x7E) {
            return false;
        }
    }
    return true;
}

// Letters, digits and inner hyphens per label, at least one dot-free label.
bool is_host_name(std::string_view host) {
    if (host.empty() || host.size() > 253) {
        return false;
    }
    std::size_t start = 0;
    while (start <= host.size()) {
        std::size_t end = host.find('.', start);
        if (end == std::string_view::npos) {
            end = host.size();
        }
        const std::string_view label = host.substr(start, end - start);
        if (label.empty() || label.size() > MAX_LABEL || label.front() == '-' || label.back() == '-' ||
            !std::all_of(label.begin(), label.end(), [](char c) { return is_alnum(c) || c == '-'; })) {
            return false;
        }
        start = end + 1;
    }
    return true;
}

// Top-level commas of a list (not inside a quoted string or angle brackets).
std::vector<std::string_view> split_entries(std::string_view value) {
    std::vector<std::string_view> out;
    bool quoted = false;
    int angle = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (quoted) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                quoted = false;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == '<') {
            ++angle;
        } else if (c == '>' && angle > 0) {
            --angle;
        } else if (c == ',' && angle == 0) {
            out.push_back(value.substr(start, i - start));
            start = i + 1;
        }
    }
    out.push_back(value.substr(start));
    return out;
}

// The display name as text: a quoted string loses its quotes and quoting backslashes; an unquoted one
// may hold neither quotes, angle brackets nor control characters. Nothing usable: false.
bool read_display_name(std::string_view display, std::string& name) {
    name.clear();
    if (display.size() >= 2 && display.front() == '"' && display.back() == '"') {
        for (std::size_t i = 1; i + 1 < display.size(); ++i) {
            char c = display[i];
            if (c == '\\') {
                if (i + 2 >= display.size()) {
                    return false;
                }
                c = display[++i];
            } else if (c == '"') {
                return false;
            }
            if (static_cast<unsigned char>(c) < 0x20 && !is_blank(c)) {
                return false;
            }
            name += c;
        }
        return true;
    }
    for (const char c : display) {
        if (c == '"' || c == '<' || c == '>' || (static_cast<unsigned char>(c) < 0x20 && !is_blank(c)) ||
            c == 0x7F) {
            return false;
        }
    }
    name = std::string(display);
    return true;
}

}  // namespace

bool is_mail_address(std::string_view address) {
    const std::size_t at = address.rfind('@');
    if (at == std::string_view::npos || address.size() > MAX_ADDRESS) {
        return false;
    }
    const std::string_view local = address.substr(0, at);
    const std::string_view domain = address.substr(at + 1);
    if (local.empty() || local.size() > MAX_LOCAL_PART) {
        return false;
    }
    return (is_dot_atom(local) || is_quoted_local_part(local)) && is_host_name(domain);
}

MailboxList parse_mailbox_list(std::string_view value) {
    MailboxList list;
    for (const std::string_view raw : split_entries(value)) {
        const std::string_view entry = trim_blanks(raw);
        if (entry.empty()) {
            continue;
        }
        Mailbox mailbox;
        bool usable = false;
        const std::size_t open = entry.rfind('<');
        if (entry.back() == '>' && open != std::string_view::npos) {
            const std::string_view address = entry.substr(open + 1, entry.size() - open - 2);
            usable = is_mail_address(address) &&
                     read_display_name(trim_blanks(entry.substr(0, open)), mailbox.display_name);
            mailbox.address = std::string(address);
        } else {
            usable = is_mail_address(entry);
            mailbox.address = std::string(entry);
        }
        if (usable) {
            list.mailboxes.push_back(std::move(mailbox));
        } else {
            list.refused.emplace_back(entry);
        }
    }
    return list;
}

}  // namespace mcd::support
