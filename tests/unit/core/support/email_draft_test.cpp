#include "core/support/email_draft.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <memory>

#include "support/test_support.h"
#include "unit/core/support/python_mail_reader.h"

namespace mcd::support {
namespace {

using nlohmann::json;

std::vector<std::string> lines_of(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            break;
        }
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string unfold(std::string text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && i + 1 < text.size() && (text[i + 1] == ' ' || text[i + 1] == '\t')) {
            continue;
        }
        out += text[i];
    }
    return out;
}

std::string repeat(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += piece;
    }
    return out;
}

TEST(EmailDraft, QuotedPrintableLines) {
    const std::string a74(74, 'a');
    const std::string a75(75, 'a');
    const std::pair<std::string, std::string> cases[] = {
        {"plain text\n", "plain text\n"},
        {"a=b\n", "a=3Db\n"},
        {"blank at end \nand tab\t\n", "blank at end=20\nand tab=09\n"},
        {"Grüße\n", "Gr=C3=BC=C3=9Fe\n"},
        {"a\x01z\n", "a=01z\n"},
        // A line of exactly 76 characters needs no soft break; one more does.
        {std::string(76, 'a') + "\n", std::string(76, 'a') + "\n"},
        {std::string(77, 'a') + "\n", a75 + "=\n" + "aa\n"},
        // An escape is never cut by a soft break.
        {a74 + "ü\n", a74 + "=\n=C3=BC\n"},
        // A blank before a soft break is not at the end of the line and stays as it is.
        {a74 + " bb\n", a74 + " =\nbb\n"},
        {"no final line end", "no final line end"},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(quoted_printable(input), expected) << input;
        for (const auto& line : lines_of(quoted_printable(input))) {
            EXPECT_LE(line.size(), 76u) << input;
        }
    }
}

TEST(EmailDraft, BodyEncodingFollowsLineLengthAndCharacters) {
    struct Case {
        std::string input;
        std::string encoding;
        std::string text;  // expected encoded text, empty: not compared
    };
    const Case cases[] = {
        {"Hello\r\nWorld\rend", "7bit", "Hello\nWorld\nend\n"},
        {"Grüße\n", "8bit", "Grüße\n"},
        {std::string(78, 'x') + "\n", "7bit", std::string(78, 'x') + "\n"},
        {std::string(79, 'x') + "\n", "quoted-printable", std::string(75, 'x') + "=\nxxxx\n"},
        // Line lengths count bytes: 39 umlauts are 78 bytes, 40 are 80 and then base64 is shorter.
        {repeat("ü", 39) + "\n", "8bit", repeat("ü", 39) + "\n"},
        {repeat("ü", 40) + "\n", "base64", ""},
        {"bell\a\n", "quoted-printable", "bell=07\n"},
        {"\xff\n", "8bit", "\xEF\xBF\xBD\n"},
        {"", "7bit", "\n"},
    };
    for (const auto& c : cases) {
        const EncodedBody body = encode_text_body(c.input);
        EXPECT_EQ(body.transfer_encoding, c.encoding) << c.input;
        if (!c.text.empty()) {
            EXPECT_EQ(body.text, c.text) << c.input;
        }
    }
    // A long English line with one umlaut stays readable as quoted-printable.
    const EncodedBody mixed = encode_text_body(repeat("Plain words ", 10) + "für alle\n");
    EXPECT_EQ(mixed.transfer_encoding, "quoted-printable");
    EXPECT_NE(mixed.text.find("f=C3=BCr alle"), std::string::npos);
}

TEST(EmailDraft, HeaderEncodingAndFolding) {
    EXPECT_EQ(render_header({"Subject", "Hallo Welt"}), "Subject: Hallo Welt");
    EXPECT_EQ(render_header({"Subject", "  Grüße aus Köln \t"}),
              "Subject: =?utf-8?q?Gr=C3=BC=C3=9Fe?= aus =?utf-8?q?K=C3=B6ln?=");
    // Neighbouring encoded words share one encoded run, because the blank between two encoded words
    // disappears when they are decoded.
    EXPECT_EQ(render_header({"Subject", "Ärger über Öl"}),
              "Subject: =?utf-8?q?=C3=84rger_=C3=BCber_=C3=96l?=");
    // Text that looks like an encoded word is encoded itself, so it reads back literally.
    EXPECT_EQ(render_header({"Subject", "=?utf-8?q?x?="}), "Subject: =?utf-8?q?=3D=3Futf-8=3Fq=3Fx=3F=3D?=");

    // Recipients are written as mailboxes: an address never encoded, a display name as atoms, a quoted
    // string or encoded words, whatever it looked like before.
    const std::pair<std::string, std::string> recipients[] = {
        {"a@vendor.example,  b@vendor.example", "To: a@vendor.example, b@vendor.example"},
        {"Jürgen Müller <labor@vendor.example>",
         "To: =?utf-8?q?J=C3=BCrgen_M=C3=BCller?= <labor@vendor.example>"},
        {"Vendor Inc. <fp@vendor.example>", "To: \"Vendor Inc.\" <fp@vendor.example>"},
        {"\"Say \\\"hi\\\"\" <fp@vendor.example>", "To: \"Say \\\"hi\\\"\" <fp@vendor.example>"},
        {"=?utf-8?q?Evil?= <fp@vendor.example>",
         "To: =?utf-8?q?=3D=3Futf-8=3Fq=3FEvil=3F=3D?= <fp@vendor.example>"},
        {"<fp@vendor.example>", "To: fp@vendor.example"},
        // What is no mailbox is left out; without one usable mailbox the field is left out.
        {"vendor@example.com =?utf-8?q?Evil?=", ""},
        {"kein@, good@vendor.example, x y <z>", "To: good@vendor.example"},
        {"a@vendor.example\r\nBcc: x@evil.example", ""},
        {"müller@vendor.example", ""},
        {" , ", ""},
    };
    for (const auto& [value, expected] : recipients) {
        EXPECT_EQ(render_header({"To", value, HeaderKind::address}), expected) << value;
    }

    std::string long_value = "False-positive review request:";
    for (int i = 0; i < 20; ++i) {
        long_value += " Werkzeug-" + std::to_string(i);
    }
    const std::string folded = render_header({"Subject", long_value});
    const auto lines = lines_of(folded);
    ASSERT_GT(lines.size(), 2u);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_LE(lines[i].size(), 78u) << lines[i];
        if (i + 1 < lines.size()) {
            EXPECT_GT(lines[i].size(), 64u) << "folded too early: " << lines[i];
        }
        if (i > 0) {
            EXPECT_EQ(lines[i].front(), ' ');
        }
    }
    EXPECT_EQ(unfold(folded), "Subject: " + long_value);
}

TEST(EmailDraft, LineBreaksNeverStartAHeader) {
    const std::pair<std::string, std::string> cases[] = {
        {"Tool\r\nBcc: x@evil.example", "Subject: ToolBcc: x@evil.example"},
        {"Tool\nBcc: x", "Subject: ToolBcc: x"},
        {"Tool\rBcc: x", "Subject: ToolBcc: x"},
        {"Tool\u2028Bcc: x\u2029", "Subject: ToolBcc: x"},
        {"Tool\u0085Bcc: x\v\f", "Subject: ToolBcc: x"},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(render_header({"Subject", value}), expected);
    }
    EXPECT_EQ(render_header({"To", "a@vendor.example\r\nBcc: x@evil.example", HeaderKind::address}), "");
    EXPECT_EQ(render_header({"To", "Ann\r\n <a@vendor.example>", HeaderKind::address}),
              "To: Ann <a@vendor.example>");
}

class EmailDateTest : public ::testing::Test {
  protected:
    void SetUp() override { set_zone("Europe/Berlin"); }
    void TearDown() override {
        env_.reset();
        tzset();
    }
    void set_zone(const std::string& zone) {
        env_ = std::make_unique<testing::EnvGuard>();
        env_->set("TZ", zone);
        tzset();
    }
    std::unique_ptr<testing::EnvGuard> env_;
};

TEST_F(EmailDateTest, LocalTimeWithNumericOffset) {
    EXPECT_EQ(rfc5322_date(from_unix_seconds(1741352709)), "Fri, 07 Mar 2025 14:05:09 +0100");
    EXPECT_EQ(rfc5322_date(from_unix_seconds(1751371509)), "Tue, 01 Jul 2025 14:05:09 +0200");
    set_zone("America/St_Johns");
    EXPECT_EQ(rfc5322_date(from_unix_seconds(1741352709)), "Fri, 07 Mar 2025 09:35:09 -0330");
    set_zone("UTC");
    EXPECT_EQ(rfc5322_date(from_unix_seconds(0)), "Thu, 01 Jan 1970 00:00:00 +0000");
}

// Drafts as Python's e-mail package reads them: what was given must come back, and nothing more.
TEST(EmailDraft, PythonParserReadsWhatWasWritten) {
    const auto python = testing::find_python3();
    if (!python) {
        GTEST_SKIP() << testing::NO_PYTHON_MESSAGE;
    }
    struct Address {
        std::string display_name;
        std::string addr_spec;
    };
    struct Case {
        std::string label;
        std::string recipient;
        std::string subject;
        std::string body;
        std::string expected_subject;
        std::vector<Address> expected_addresses;
        std::string encoding;
    };
    std::string long_ascii = "False-positive review request:";
    for (int i = 0; i < 25; ++i) {
        long_ascii += " Produkt" + std::to_string(i);
    }
    const std::string long_umlauts = "Prüfbericht für das Werkzeug „Größenänderung“ – " +
                                     repeat("Überprüfung ", 8) + std::string(120, 'W');
    const std::string long_body = "Expected program behavior:\n" + repeat("The tool resizes pictures. ", 12) +
                                  "\nEnds with blanks   \nA=B and a final line\n";
    // Few letters outside ASCII: quoted-printable; many: base64 is shorter.
    const std::string umlaut_body =
        repeat("The tool changes the Größe of pictures when asked. ", 4) + "\t\nZeile mit = Zeichen\n";
    const std::string dense_umlaut_body = repeat("Größenänderung für Bilder; ", 6) + "\n";
    const std::string cjk_body = repeat("画像のサイズを変更するツールです。", 8) + "\n";
    const std::vector<Case> cases = {
        {"ascii",
         "samples@vendor.example",
         "False-positive review request: Tool / Microsoft / 0123456789ab",
         "Hello,\n\nshort lines only.\n",
         "False-positive review request: Tool / Microsoft / 0123456789ab",
         {{"", "samples@vendor.example"}},
         "7bit"},
        {"umlauts",
         "Jürgen Müller <labor@vendor.example>",
         "Prüfbericht für „Werkzeug“ – Grüße …",
         "Grüße aus Köln.\nÄÖÜ äöü ß\n",
         "Prüfbericht für „Werkzeug“ – Grüße …",
         {{"Jürgen Müller", "labor@vendor.example"}},
         "8bit"},
        {"quoted display name and a list",
         "\"Müller, Jürgen\" <labor@vendor.example>, second@vendor.example",
         "Kurz",
         "Kurz.\n",
         "Kurz",
         {{"Müller, Jürgen", "labor@vendor.example"}, {"", "second@vendor.example"}},
         "7bit"},
        {"long ascii subject and long body lines",
         "",
         long_ascii,
         long_body,
         long_ascii,
         {},
         "quoted-printable"},
        {"long subject with umlauts and a long word",
         "",
         long_umlauts,
         umlaut_body,
         long_umlauts,
         {},
         "quoted-printable"},
        {"body dense with umlauts", "", "Größenänderung", dense_umlaut_body, "Größenänderung", {}, "base64"},
        {"far east text",
         "",
         "画像ツール " + repeat("誤検出の報告", 8),
         cjk_body,
         "画像ツール " + repeat("誤検出の報告", 8),
         {},
         "base64"},
        // The injected text makes the recipient unusable: it is left out.
        {"injected header",
         "a@vendor.example\r\nBcc: x@evil.example",
         "Tool\r\nBcc: y@evil.example\u2028X-Injected: 1",
         "Body\n",
         "ToolBcc: y@evil.exampleX-Injected: 1",
         {},
         "7bit"},
        {"recipient followed by an encoded word",
         "vendor@example.com =?utf-8?q?Evil?=",
         "Kurz",
         "Kurz.\n",
         "Kurz",
         {},
         "7bit"},
        {"display names that look encoded or need quotes, and an unusable entry",
         "=?utf-8?q?Evil?= <fp@vendor.example>, Vendor Inc. (FP) <lab@vendor.example>, kaputt",
         "Kurz",
         "Kurz.\n",
         "Kurz",
         {{"=?utf-8?q?Evil?=", "fp@vendor.example"}, {"Vendor Inc. (FP)", "lab@vendor.example"}},
         "7bit"},
    };
    const TimePoint moment = from_unix_seconds(1741352709);
    testing::TempDir dir;
    std::vector<std::filesystem::path> paths;
    std::vector<std::string> headers;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        PlainTextMail mail;
        if (!c.recipient.empty()) {
            mail.headers.push_back({"To", c.recipient, HeaderKind::address});
        }
        mail.headers.push_back({"Subject", c.subject});
        mail.headers.push_back({"Date", rfc5322_date(moment)});
        mail.headers.push_back({"X-Unsent", "1"});
        mail.body = c.body;
        const std::string bytes = render_plain_text_mail(mail);
        EXPECT_EQ(bytes.find('\r'), std::string::npos);
        const std::size_t header_end = bytes.find("\n\n");
        ASSERT_NE(header_end, std::string::npos);
        headers.push_back(bytes.substr(0, header_end));
        for (const auto& line : lines_of(bytes)) {
            EXPECT_LE(line.size(), 78u) << line;
        }
        // Every address here is ASCII, so the header needs no raw byte outside ASCII; nor does the body
        // unless it is sent as 8bit.
        const auto is_ascii = [](std::string_view text) {
            return std::all_of(text.begin(), text.end(),
                               [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
        };
        EXPECT_TRUE(is_ascii(headers.back())) << headers.back();
        if (c.encoding != "8bit") {
            EXPECT_TRUE(is_ascii(bytes));
        }
        paths.push_back(dir / ("draft-" + std::to_string(paths.size()) + ".eml"));
        testing::write_file(paths.back(), bytes);
    }

    const json all = testing::read_drafts_with_python(*python, paths);
    ASSERT_EQ(all.size(), cases.size());
    for (std::size_t n = 0; n < cases.size(); ++n) {
        const Case& c = cases[n];
        const json& parsed = all[n];
        SCOPED_TRACE(c.label);
        std::vector<std::string> expected_names = {
            "Subject", "Date", "X-Unsent", "Content-Type", "Content-Transfer-Encoding", "MIME-Version"};
        if (!c.expected_addresses.empty()) {
            expected_names.insert(expected_names.begin(), "To");
        }
        EXPECT_EQ(parsed["header_names"].get<std::vector<std::string>>(), expected_names);
        EXPECT_EQ(parsed["subject"].get<std::string>(), c.expected_subject);
        EXPECT_EQ(parsed["body"].get<std::string>(), c.body);
        EXPECT_EQ(parsed["transfer_encoding"], c.encoding);
        EXPECT_EQ(parsed["content_type"], "text/plain");
        EXPECT_EQ(parsed["charset"], "utf-8");
        EXPECT_EQ(parsed["date_timestamp"].get<double>(), 1741352709.0);
        {
            const json& addresses = parsed["to_addresses"];
            ASSERT_EQ(addresses.size(), c.expected_addresses.size()) << parsed["to"];
            for (std::size_t i = 0; i < addresses.size(); ++i) {
                EXPECT_EQ(addresses[i]["display_name"], c.expected_addresses[i].display_name);
                EXPECT_EQ(addresses[i]["addr_spec"], c.expected_addresses[i].addr_spec);
            }
        }
        EXPECT_TRUE(parsed["defects"].empty()) << parsed["defects"].dump();
        for (const auto& line : lines_of(headers[n])) {
            EXPECT_FALSE(line.starts_with("Bcc") || line.starts_with("X-Injected")) << line;
        }
    }
}

}  // namespace
}  // namespace mcd::support
