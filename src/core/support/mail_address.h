#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mcd::support {

// One recipient: the address exactly as it is sent, and the display name as text (UTF-8, unquoted).
struct Mailbox {
    std::string display_name;  // empty: none
    std::string address;       // local-part@domain, ASCII only
};

// A recipient list as the user typed it, split into what can be written and what cannot.
struct MailboxList {
    std::vector<Mailbox> mailboxes;
    std::vector<std::string> refused;  // the entries that are no usable mailbox, as typed (trimmed)
};

// Reads a comma-separated list of mailboxes: "name@example.com", "<name@example.com>" or
// "Display Name <name@example.com>" (the name may be quoted). An address is a dot-atom or quoted local
// part, "@", and a host name; ASCII only, at most 64 characters before the "@" and 254 in all. Anything
// else in an entry (text after the address, a missing "@", a second address) makes the entry refused;
// empty entries are skipped.
MailboxList parse_mailbox_list(std::string_view value);

// Whether the text is a usable address by the rules above.
bool is_mail_address(std::string_view address);

}  // namespace mcd::support
