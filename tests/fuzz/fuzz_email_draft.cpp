// The e-mail draft writer fed hostile header values and bodies. Whatever the input, the draft reads back
// with exactly the headers given (no value starts a header of its own) and with the same values and body
// as the writer's documented clean-up leaves them.
// Input: a byte with the number of headers (1..3) and whether To is among them, the header values
// separated by NUL bytes, then the body.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/support/email_draft.h"
#include "core/support/mail_address.h"
#include "core/support/text.h"
#include "mail_reader.h"
#include "target_support.h"

using namespace mcd::support;

namespace {

using mcd::fuzz::check;

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

std::string trim_blanks(std::string text) {
    const auto first = std::find_if_not(text.begin(), text.end(), is_blank);
    text.erase(text.begin(), first);
    while (!text.empty() && is_blank(text.back())) {
        text.pop_back();
    }
    return text;
}

// The value as the writer promises to keep it: valid UTF-8, no line breaks, no blanks at the ends.
std::string expected_value(std::string_view value) {
    return trim_blanks(strip_line_breaks(sanitize_utf8(value)));
}

std::string expected_body(std::string_view body) {
    const std::string text = sanitize_utf8(body);
    std::string out;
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

// What stays of an address list when display names may be re-quoted and re-spaced: no blanks, quotes or
// quoting backslashes.
std::string address_skeleton(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (!is_blank(c) && c != '"' && c != '\\') {
            out += c;
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    mcd::fuzz::InputReader input(data, size);
    const std::uint8_t shape = input.byte();
    const std::size_t count = 1 + shape % 3;
    const bool with_to = (shape & 4) != 0;

    PlainTextMail mail;
    for (std::size_t i = 0; i < count; ++i) {
        MailHeader header;
        if (i == 0 && with_to) {
            header = {"To", "", HeaderKind::address};
        } else {
            header = {i == 1 ? "Subject" : "X-Merlicon-Case-" + std::to_string(i), "", HeaderKind::text};
        }
        header.value = std::string(input.piece());
        mail.headers.push_back(std::move(header));
    }
    mail.body = std::string(input.rest());

    const std::string draft = render_plain_text_mail(mail);
    const auto read = mcd::fuzz::read_mail(draft);
    check(read.has_value());

    // Exactly the given headers (an address list only when one of its mailboxes is usable) and the three
    // MIME fields, in this order: nothing injected.
    std::vector<std::string> names;
    std::vector<const MailHeader*> written;
    for (const auto& header : mail.headers) {
        if (header.kind == HeaderKind::address &&
            parse_mailbox_list(expected_value(header.value)).mailboxes.empty()) {
            continue;
        }
        names.push_back(header.name);
        written.push_back(&header);
    }
    names.insert(names.end(), {"Content-Type", "Content-Transfer-Encoding", "MIME-Version"});
    check(read->headers.size() == names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        check(read->headers[i].name == names[i]);
    }

    for (std::size_t i = 0; i < written.size(); ++i) {
        const MailHeader& given = *written[i];
        const auto& found = read->headers[i];
        const std::string expected = expected_value(given.value);
        const auto decoded = mcd::fuzz::decode_header_value(found.raw_value);
        check(decoded.has_value());
        check(found.longest_line <= 998);
        if (given.kind == HeaderKind::text) {
            check(*decoded == expected);
        } else {
            // The usable mailboxes, each address as given and nothing after it; display names may be
            // re-quoted and re-spaced.
            std::string mailboxes;
            for (const Mailbox& mailbox : parse_mailbox_list(expected).mailboxes) {
                mailboxes += mailboxes.empty() ? "" : ", ";
                const bool named = !trim_blanks(mailbox.display_name).empty();
                mailboxes += named ? mailbox.display_name + " <" + mailbox.address + ">" : mailbox.address;
            }
            check(address_skeleton(*decoded) == address_skeleton(mailboxes));
        }
    }

    check(read->body == expected_body(mail.body));
    check(read->longest_body_line <= 998);
    return 0;
}
