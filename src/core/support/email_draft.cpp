#include "core/support/email_draft.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdlib>

#include "core/support/mail_address.h"
#include "core/support/text.h"

namespace mcd::support {

namespace {

constexpr std::string_view HEX_DIGITS = "0123456789ABCDEF";
constexpr std::string_view BASE64_DIGITS = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// An encoded word may be 75 characters long; "=?utf-8?q?" and "?=" take 12 of them.
constexpr std::size_t ENCODED_WORD_LIMIT = 75;
constexpr std::size_t ENCODED_WORD_FRAME = 12;
// Quoted-printable lines may be 76 characters long (RFC 2045), base64 lines are cut at the same width.
constexpr std::size_t BODY_LINE_LIMIT = 76;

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

bool is_printable_ascii(unsigned char c) {
    return c >= 0x21 && c <= 0x7E;
}

// Length of the UTF-8 sequence that starts with this byte (the text is valid UTF-8 here).
std::size_t utf8_length(unsigned char lead) {
    if (lead < 0x80) {
        return 1;
    }
    if ((lead & 0xE0) == 0xC0) {
        return 2;
    }
    if ((lead & 0xF0) == 0xE0) {
        return 3;
    }
    return 4;
}

std::vector<std::string_view> utf8_characters(std::string_view text) {
    std::vector<std::string_view> out;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = std::min(utf8_length(static_cast<unsigned char>(text[i])), text.size() - i);
        out.push_back(text.substr(i, n));
        i += n;
    }
    return out;
}

void append_hex_escape(std::string& out, unsigned char byte) {
    out += '=';
    out += HEX_DIGITS[byte >> 4];
    out += HEX_DIGITS[byte & 0x0F];
}

std::string base64(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t group = 0;
        for (std::size_t k = 0; k < 3; ++k) {
            group = (group << 8) | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0U);
        }
        for (std::size_t k = 0; k < 4; ++k) {
            out += k <= n ? BASE64_DIGITS[(group >> (18 - 6 * k)) & 0x3F] : '=';
        }
    }
    return out;
}

// "Q" form of one character, restricted to what RFC 2047 allows inside a phrase, so the same words
// serve free text and display names.
std::string q_encode(std::string_view character) {
    std::string out;
    for (const char ch : character) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == ' ') {
            out += '_';
        } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '!' ||
                   c == '*' || c == '+' || c == '-' || c == '/') {
            out += static_cast<char>(c);
        } else {
            append_hex_escape(out, c);
        }
    }
    return out;
}

// Encoded words for the text, never splitting a character. The first word is at most `first_room`
// long (it is empty when not even one character fits there), every further word at most 75.
std::vector<std::string> encoded_words(std::string_view text, std::size_t first_room) {
    const auto characters = utf8_characters(text);
    std::size_t q_length = 0;
    for (const auto character : characters) {
        q_length += q_encode(character).size();
    }
    // "Q" stays readable in a raw message, so "B" is only taken when it is clearly shorter, as for texts
    // in scripts other than Latin.
    const bool use_b = 2 * q_length > 3 * ((text.size() + 2) / 3 * 4);
    const std::string prefix = use_b ? "=?utf-8?b?" : "=?utf-8?q?";

    std::vector<std::string> words;
    std::string raw;     // the bytes of the current word
    std::string q_text;  // their "Q" form
    std::size_t room = std::min(first_room, ENCODED_WORD_LIMIT);
    const auto close_word = [&] {
        words.push_back(raw.empty() ? std::string() : prefix + (use_b ? base64(raw) : q_text) + "?=");
        raw.clear();
        q_text.clear();
        room = ENCODED_WORD_LIMIT;
    };
    for (const auto character : characters) {
        const std::string q = q_encode(character);
        const std::size_t length =
            use_b ? (raw.size() + character.size() + 2) / 3 * 4 : q_text.size() + q.size();
        // One character always fits into a fresh word, so this closes a full word or leaves the first
        // one empty when the caller's line has no room for it.
        if (ENCODED_WORD_FRAME + length > room) {
            close_word();
        }
        raw += character;
        q_text += q;
    }
    if (!raw.empty() || words.empty()) {
        close_word();
    }
    return words;
}

struct Token {
    std::string space;  // blanks before the token; a fold may go in front of them
    std::string text;
    bool encode = false;
};

bool needs_encoding(std::string_view word) {
    if (word.size() + 1 > MAIL_LINE_LIMIT) {
        return true;  // too long for a line of its own
    }
    if (word.find("=?") != std::string_view::npos && word.find("?=") != std::string_view::npos) {
        return true;  // would read as an encoded word
    }
    return !std::all_of(word.begin(), word.end(),
                        [](char c) { return is_printable_ascii(static_cast<unsigned char>(c)); });
}

// Splits at blanks into words; neighbouring words that need encoding share one token together with
// the blanks between them, because blanks between encoded words vanish when they are decoded.
std::vector<Token> text_tokens(std::string_view value, bool allow_encoding) {
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < value.size()) {
        std::size_t word_start = i;
        while (word_start < value.size() && is_blank(value[word_start])) {
            ++word_start;
        }
        std::size_t word_end = word_start;
        while (word_end < value.size() && !is_blank(value[word_end])) {
            ++word_end;
        }
        const std::string_view space = value.substr(i, word_start - i);
        const std::string_view word = value.substr(word_start, word_end - word_start);
        const bool encode = allow_encoding && needs_encoding(word);
        if (encode && !tokens.empty() && tokens.back().encode) {
            tokens.back().text += std::string(space) + std::string(word);
        } else {
            tokens.push_back({std::string(space), std::string(word), encode});
        }
        i = word_end;
    }
    return tokens;
}

bool is_plain_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        return is_blank(c) || is_printable_ascii(static_cast<unsigned char>(c));
    });
}

bool is_atom_text(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("!#$%&'*+-/=?^_`{|}~").find(c) != std::string_view::npos;
}

// A display name as a phrase (RFC 2047, section 5): plain atoms when it is nothing else, a quoted string
// when it is printable ASCII with other characters, encoded words when it holds text outside ASCII or
// something a reader would decode as an encoded word. Never as one token with the address.
std::vector<Token> display_name_tokens(const std::string& name) {
    const std::vector<Token> words = text_tokens(name, false);
    const bool looks_encoded = name.find("=?") != std::string::npos;
    const bool atoms = !looks_encoded && std::all_of(words.begin(), words.end(), [](const Token& word) {
        return !word.text.empty() && word.text.size() + 1 < MAIL_LINE_LIMIT &&
               std::all_of(word.text.begin(), word.text.end(), is_atom_text);
    });
    if (atoms) {
        return words;
    }
    if (!looks_encoded && is_plain_ascii(name)) {
        std::string quoted = "\"";
        for (const char c : name) {
            if (c == '"' || c == '\\') {
                quoted += '\\';
            }
            quoted += c;
        }
        quoted += '"';
        std::vector<Token> tokens = text_tokens(quoted, false);
        if (std::all_of(tokens.begin(), tokens.end(),
                        [](const Token& token) { return token.text.size() + 1 < MAIL_LINE_LIMIT; })) {
            return tokens;
        }
    }
    return {{"", name, true}};
}

// Only usable mailboxes are written (see parse_mailbox_list): each address as it is, never encoded, in
// angle brackets after its display name.
std::vector<Token> address_tokens(std::string_view value) {
    std::vector<Token> tokens;
    const MailboxList list = parse_mailbox_list(value);
    for (std::size_t m = 0; m < list.mailboxes.size(); ++m) {
        const Mailbox& mailbox = list.mailboxes[m];
        std::vector<Token> part;
        std::string address = mailbox.address;
        if (!mailbox.display_name.empty() && !trim_blanks(mailbox.display_name).empty()) {
            part = display_name_tokens(std::string(trim_blanks(mailbox.display_name)));
            address.insert(0, 1, '<');
            address.push_back('>');
        }
        Token address_token;
        address_token.space.assign(part.empty() ? 0 : 1, ' ');
        address_token.text = std::move(address);
        part.push_back(std::move(address_token));
        if (m + 1 < list.mailboxes.size()) {
            part.back().text += ',';
        }
        if (!tokens.empty()) {
            part.front().space.assign(1, ' ');
        }
        std::move(part.begin(), part.end(), std::back_inserter(tokens));
    }
    return tokens;
}

std::string fold(std::string_view name, const std::vector<Token>& tokens) {
    std::string out = std::string(name) + ":";
    std::size_t line = out.size();
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const Token& token = tokens[i];
        const bool first = i == 0;
        const std::string space = first ? std::string(" ") : token.space;
        if (!token.encode) {
            if (!first && !space.empty() && line + space.size() + token.text.size() > MAIL_LINE_LIMIT) {
                out += '\n';
                line = 0;
            }
            out += space + token.text;
            line += space.size() + token.text.size();
            continue;
        }
        const auto room_after = [&](std::size_t used) {
            return used + space.size() < MAIL_LINE_LIMIT ? MAIL_LINE_LIMIT - used - space.size() : 0;
        };
        auto words = encoded_words(token.text, room_after(line));
        if (words.front().empty()) {
            if (!first && !space.empty()) {
                out += '\n';
                line = 0;
            }
            words = encoded_words(token.text, std::max(room_after(line), ENCODED_WORD_LIMIT));
        }
        out += space + words.front();
        line += space.size() + words.front().size();
        for (std::size_t w = 1; w < words.size(); ++w) {
            out += "\n " + words[w];
            line = 1 + words[w].size();
        }
    }
    return out;
}

std::string normalise_line_ends(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
        } else {
            out += text[i];
        }
    }
    if (out.empty() || out.back() != '\n') {
        out += '\n';
    }
    return out;
}

std::string base64_lines(std::string_view bytes) {
    const std::string encoded = base64(bytes);
    std::string out;
    for (std::size_t i = 0; i < encoded.size(); i += BODY_LINE_LIMIT) {
        out += encoded.substr(i, BODY_LINE_LIMIT);
        out += '\n';
    }
    return out;
}

}  // namespace

std::string strip_line_breaks(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        const auto c = static_cast<unsigned char>(value[i]);
        if (c == '\r' || c == '\n' || c == 0x0B || c == 0x0C || (c >= 0x1C && c <= 0x1E)) {
            continue;
        }
        const std::string_view rest = value.substr(i);
        if (rest.starts_with("\xC2\x85")) {  // NEL
            ++i;
            continue;
        }
        if (rest.starts_with("\xE2\x80\xA8") || rest.starts_with("\xE2\x80\xA9")) {  // LS, PS
            i += 2;
            continue;
        }
        out += value[i];
    }
    return out;
}

std::string render_header(const MailHeader& header) {
    const std::string clean = strip_line_breaks(sanitize_utf8(header.value));
    const std::string_view value = trim_blanks(clean);
    if (header.kind == HeaderKind::address) {
        const auto tokens = address_tokens(value);
        return tokens.empty() ? std::string() : fold(header.name, tokens);
    }
    return fold(header.name, text_tokens(value, true));
}

std::string quoted_printable(std::string_view text) {
    std::string out;
    std::size_t line_start = 0;
    while (line_start < text.size()) {
        std::size_t line_end = text.find('\n', line_start);
        const bool has_end = line_end != std::string_view::npos;
        if (!has_end) {
            line_end = text.size();
        }
        const std::string_view line = text.substr(line_start, line_end - line_start);
        std::string current;
        for (std::size_t i = 0; i < line.size(); ++i) {
            const auto c = static_cast<unsigned char>(line[i]);
            const bool last = i + 1 == line.size();
            std::string unit;
            if ((is_printable_ascii(c) && c != '=') || (is_blank(static_cast<char>(c)) && !last)) {
                unit = static_cast<char>(c);
            } else {
                append_hex_escape(unit, c);
            }
            // A soft break "=" needs one column, except after the line's last unit.
            const std::size_t limit = last ? BODY_LINE_LIMIT : BODY_LINE_LIMIT - 1;
            if (current.size() + unit.size() > limit) {
                out += current + "=\n";
                current.clear();
            }
            current += unit;
        }
        out += current;
        if (has_end) {
            out += '\n';
        }
        line_start = line_end + 1;
    }
    return out;
}

EncodedBody encode_text_body(std::string_view text) {
    const std::string body = normalise_line_ends(sanitize_utf8(text));
    bool short_lines = true;
    bool ascii = true;
    bool controls = false;
    std::size_t line_length = 0;
    for (const char ch : body) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\n') {
            line_length = 0;
            continue;
        }
        if (++line_length > MAIL_LINE_LIMIT) {
            short_lines = false;
        }
        ascii = ascii && c < 0x80;
        controls = controls || (c < 0x20 && c != '\t') || c == 0x7F;
    }
    if (short_lines && !controls) {
        return {ascii ? "7bit" : "8bit", body};
    }
    std::string qp = quoted_printable(body);
    std::string b64 = base64_lines(body);
    if (b64.size() < qp.size()) {
        return {"base64", std::move(b64)};
    }
    return {"quoted-printable", std::move(qp)};
}

std::string rfc5322_date(TimePoint moment) {
    // iso_local gives "YYYY-MM-DDTHH:MM:SS[.ffffff]+HH:MM" with the zone offset the system uses.
    const std::string iso = iso_local(moment);
    const int year = std::atoi(iso.substr(0, 4).c_str());
    const int month = std::atoi(iso.substr(5, 2).c_str());
    const int day = std::atoi(iso.substr(8, 2).c_str());
    const std::string time = iso.substr(11, 8);
    std::string offset = iso.substr(iso.size() - 6);
    offset.erase(3, 1);

    static constexpr std::array<std::string_view, 7> DAYS = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr std::array<std::string_view, 12> MONTHS = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::chrono::year_month_day date{std::chrono::year{year},
                                           std::chrono::month{static_cast<unsigned>(month)},
                                           std::chrono::day{static_cast<unsigned>(day)}};
    const std::chrono::weekday weekday{std::chrono::sys_days{date}};

    std::string out;
    out += DAYS[weekday.c_encoding()];
    out += ", ";
    out += iso.substr(8, 2);
    out += ' ';
    out += MONTHS[static_cast<std::size_t>(month - 1)];
    out += ' ';
    out += iso.substr(0, 4);
    out += ' ';
    out += time;
    out += ' ';
    out += offset;
    return out;
}

namespace {

// The mail's own header lines, each ended; a header that renders empty is left out.
std::string rendered_headers(const std::vector<MailHeader>& headers) {
    std::string out;
    for (const auto& header : headers) {
        const std::string field = render_header(header);
        if (!field.empty()) {
            out += field;
            out += '\n';
        }
    }
    return out;
}

}  // namespace

std::string render_plain_text_mail(const PlainTextMail& mail) {
    const EncodedBody body = encode_text_body(mail.body);
    std::string out = rendered_headers(mail.headers);
    out += "Content-Type: text/plain; charset=\"utf-8\"\n";
    out += "Content-Transfer-Encoding: " + body.transfer_encoding + "\n";
    out += "MIME-Version: 1.0\n";
    out += '\n';
    out += body.text;
    return out;
}

namespace {

// filename="name" for plain ASCII names, else filename*=utf-8''percent-encoded (RFC 2231).
std::string file_name_parameter(std::string_view name) {
    const bool plain = std::all_of(name.begin(), name.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return c >= 0x20 && c < 0x7F && ch != '"' && ch != '\\';
    });
    if (plain) {
        return "filename=\"" + std::string(name) + "\"";
    }
    std::string out = "filename*=utf-8''";
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (std::isalnum(c) != 0 || ch == '.' || ch == '-' || ch == '_') {
            out += ch;
        } else {
            out += '%';
            out += HEX_DIGITS[c >> 4];
            out += HEX_DIGITS[c & 0x0F];
        }
    }
    return out;
}

}  // namespace

std::string render_mail_with_attachment(const PlainTextMail& mail, const MailAttachment& attachment) {
    const EncodedBody body = encode_text_body(mail.body);
    // "=_" never occurs in quoted-printable or base64 text; a plain body is checked all the same.
    std::string boundary = "=_merlicon-desk-part";
    while (body.text.find(boundary) != std::string::npos) {
        boundary += "_";
    }
    const std::string name = strip_line_breaks(sanitize_utf8(attachment.file_name));
    std::string out = rendered_headers(mail.headers);
    out += "MIME-Version: 1.0\n";
    out += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\n";
    out += '\n';
    out += "--" + boundary + "\n";
    out += "Content-Type: text/plain; charset=\"utf-8\"\n";
    out += "Content-Transfer-Encoding: " + body.transfer_encoding + "\n";
    out += '\n';
    out += body.text;
    // The line end before a boundary belongs to the boundary: without this one the text would lose its last.
    out += '\n';
    out += "--" + boundary + "\n";
    out += "Content-Type: " + attachment.content_type + "\n";
    out += "Content-Transfer-Encoding: base64\n";
    out += "Content-Disposition: attachment; " + file_name_parameter(name) + "\n";
    out += '\n';
    out += base64_lines(attachment.bytes);
    out += "--" + boundary + "--\n";
    return out;
}

}  // namespace mcd::support
