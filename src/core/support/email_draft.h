#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/support/time_text.h"

namespace mcd::support {

// How a header value is read by mail programs, which decides what may be encoded.
enum class HeaderKind {
    text,     // free text (Subject, X-…): any word may become an encoded word
    address,  // mailbox list (To): only usable mailboxes are written (parse_mailbox_list); display names
              // are encoded where needed, addresses never
};

struct MailHeader {
    std::string name;
    std::string value;
    HeaderKind kind = HeaderKind::text;
};

// A single-part text/plain message in UTF-8.
struct PlainTextMail {
    std::vector<MailHeader> headers;  // written in this order, before the MIME fields
    std::string body;                 // UTF-8 text; CR LF and lone CR count as line ends
};

// A file sent along with the text, as bytes.
struct MailAttachment {
    std::string file_name;
    std::string content_type = "application/zip";
    std::string bytes;
};

// The body's transfer encoding and the encoded body (LF line ends, ending with a line end).
struct EncodedBody {
    std::string transfer_encoding;  // "7bit", "8bit", "quoted-printable" or "base64"
    std::string text;
};

// Longest header line the writer aims for, and the longest line of an encoded body.
inline constexpr std::size_t MAIL_LINE_LIMIT = 78;

// The message as bytes with LF line ends: the given headers, then Content-Type (text/plain, utf-8),
// Content-Transfer-Encoding and MIME-Version, an empty line and the encoded body. Header values lose
// every line break (CR, LF, VT, FF, the separators U+001C to U+001E, NEL, U+2028, U+2029) so that no
// value can start a header of its own, and blanks at both ends; text outside printable ASCII becomes
// RFC 2047 encoded words and long lines are folded at blanks. Invalid UTF-8 is replaced by U+FFFD. An
// address header without one usable mailbox is left out.
std::string render_plain_text_mail(const PlainTextMail& mail);

// The same message with the file attached: multipart/mixed, the text as its first part (encoded as above)
// and the file as a base64 part with its name (RFC 2231 when it is not plain ASCII).
std::string render_mail_with_attachment(const PlainTextMail& mail, const MailAttachment& attachment);

// One header field as written, "Name: value" folded with LF and without a final line end; empty for an
// address header without one usable mailbox.
std::string render_header(const MailHeader& header);

// 7bit when every line is ASCII and at most 78 bytes long, 8bit when the lines are that short but not
// all ASCII, otherwise quoted-printable, or base64 when that comes out shorter. The text is taken as
// UTF-8 (invalid sequences replaced by U+FFFD) and ends with a line end afterwards.
EncodedBody encode_text_body(std::string_view text);

// Quoted-printable (RFC 2045) of bytes whose lines end with LF; encoded lines are at most 76 long.
std::string quoted_printable(std::string_view text);

// The moment in local time as an RFC 5322 date with numeric offset: "Fri, 07 Mar 2025 14:05:09 +0100".
// Names of days and months are English whatever the process locale.
std::string rfc5322_date(TimePoint moment);

// The value with every line break character removed (see render_plain_text_mail).
std::string strip_line_breaks(std::string_view value);

}  // namespace mcd::support
