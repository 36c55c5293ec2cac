#pragma once

// A small reader of the drafts the e-mail writer makes, written from the mail standards rather than from
// the writer: unfolds header fields, decodes RFC 2047 encoded words and the body's transfer encoding.
// It reads only what the writer is allowed to produce (LF line ends, UTF-8 encoded words).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mcd::fuzz {

struct ReadHeader {
    std::string name;
    std::string raw_value;  // unfolded, without the blank after the colon
    std::size_t longest_line = 0;
};

struct ReadMail {
    std::vector<ReadHeader> headers;
    std::string body;  // decoded
    std::size_t longest_body_line = 0;
};

// Nothing when the message has no header/body boundary, a header line without a name, a continuation
// before the first field, or a body that does not decode in its transfer encoding.
std::optional<ReadMail> read_mail(std::string_view message);

// The header value as a mail program shows it: encoded words decoded, blanks between two adjacent
// encoded words dropped. Nothing when an encoded word is malformed.
std::optional<std::string> decode_header_value(std::string_view raw);

}  // namespace mcd::fuzz
