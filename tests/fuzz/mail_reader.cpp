#include "mail_reader.h"

#include <algorithm>
#include <cstdint>

namespace mcd::fuzz {

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

std::optional<std::string> base64_decode(std::string_view text) {
    static constexpr std::string_view DIGITS =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::uint32_t group = 0;
    int bits = 0;
    std::size_t padding = 0;
    for (const char c : text) {
        if (c == '=') {
            ++padding;
            continue;
        }
        const std::size_t value = DIGITS.find(c);
        if (value == std::string_view::npos || padding > 0) {
            return std::nullopt;
        }
        group = (group << 6) | static_cast<std::uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((group >> bits) & 0xFF);
        }
    }
    if ((text.size() % 4) != 0 || padding > 2) {
        return std::nullopt;
    }
    return out;
}

std::optional<std::string> q_decode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '_') {
            out += ' ';
        } else if (text[i] == '=') {
            if (i + 2 >= text.size()) {
                return std::nullopt;
            }
            const int high = hex_value(text[i + 1]);
            const int low = hex_value(text[i + 2]);
            if (high < 0 || low < 0) {
                return std::nullopt;
            }
            out += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// "=?charset?Q|B?text?=" as a whole word.
bool is_encoded_word(std::string_view word) {
    if (word.size() < 8 || !word.starts_with("=?") || !word.ends_with("?=")) {
        return false;
    }
    const std::string_view inner = word.substr(2, word.size() - 4);
    return std::count(inner.begin(), inner.end(), '?') == 2;
}

std::optional<std::string> decode_word(std::string_view word) {
    const std::string_view inner = word.substr(2, word.size() - 4);
    const std::size_t first = inner.find('?');
    const std::size_t second = inner.find('?', first + 1);
    const std::string_view charset = inner.substr(0, first);
    const std::string_view encoding = inner.substr(first + 1, second - first - 1);
    const std::string_view text = inner.substr(second + 1);
    if (charset != "utf-8" && charset != "UTF-8") {
        return std::nullopt;
    }
    if (encoding == "q" || encoding == "Q") {
        return q_decode(text);
    }
    if (encoding == "b" || encoding == "B") {
        return base64_decode(text);
    }
    return std::nullopt;
}

std::optional<std::string> quoted_printable_decode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '=') {
            out += text[i];
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '\n') {
            ++i;  // soft line break
            continue;
        }
        if (i + 2 >= text.size()) {
            return std::nullopt;
        }
        const int high = hex_value(text[i + 1]);
        const int low = hex_value(text[i + 2]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        lines.push_back(text.substr(0, end));
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return lines;
}

}  // namespace

std::optional<std::string> decode_header_value(std::string_view raw) {
    std::string out;
    bool previous_encoded = false;
    std::size_t i = 0;
    while (i < raw.size()) {
        std::size_t word_start = i;
        while (word_start < raw.size() && is_blank(raw[word_start])) {
            ++word_start;
        }
        std::size_t word_end = word_start;
        while (word_end < raw.size() && !is_blank(raw[word_end])) {
            ++word_end;
        }
        const std::string_view space = raw.substr(i, word_start - i);
        const std::string_view word = raw.substr(word_start, word_end - word_start);
        const bool encoded = is_encoded_word(word);
        if (!(encoded && previous_encoded)) {
            out += space;
        }
        if (encoded) {
            const auto decoded = decode_word(word);
            if (!decoded) {
                return std::nullopt;
            }
            out += *decoded;
        } else {
            out += word;
        }
        previous_encoded = encoded;
        i = word_end;
    }
    return out;
}

std::optional<ReadMail> read_mail(std::string_view message) {
    const std::size_t boundary = message.find("\n\n");
    if (boundary == std::string_view::npos) {
        return std::nullopt;
    }
    ReadMail mail;
    for (const std::string_view line : lines_of(message.substr(0, boundary + 1))) {
        if (!line.empty() && is_blank(line.front())) {
            if (mail.headers.empty()) {
                return std::nullopt;
            }
            mail.headers.back().raw_value += line;  // unfolding removes only the line break
            mail.headers.back().longest_line = std::max(mail.headers.back().longest_line, line.size());
            continue;
        }
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0) {
            return std::nullopt;
        }
        ReadHeader header;
        header.name = std::string(line.substr(0, colon));
        std::string_view value = line.substr(colon + 1);
        if (!value.empty() && value.front() == ' ') {
            value.remove_prefix(1);
        }
        header.raw_value = std::string(value);
        header.longest_line = line.size();
        mail.headers.push_back(std::move(header));
    }
    std::string encoding;
    for (const ReadHeader& header : mail.headers) {
        if (header.name == "Content-Transfer-Encoding") {
            encoding = header.raw_value;
        }
    }
    const std::string_view body = message.substr(boundary + 2);
    for (const std::string_view line : lines_of(body)) {
        mail.longest_body_line = std::max(mail.longest_body_line, line.size());
    }
    if (encoding == "7bit" || encoding == "8bit") {
        mail.body = std::string(body);
    } else if (encoding == "quoted-printable") {
        auto decoded = quoted_printable_decode(body);
        if (!decoded) {
            return std::nullopt;
        }
        mail.body = std::move(*decoded);
    } else if (encoding == "base64") {
        std::string joined;
        for (const std::string_view line : lines_of(body)) {
            joined += line;
        }
        auto decoded = base64_decode(joined);
        if (!decoded) {
            return std::nullopt;
        }
        mail.body = std::move(*decoded);
    } else {
        return std::nullopt;
    }
    return mail;
}

}  // namespace mcd::fuzz
