#include "core/vendor/report_texts.h"

#include <gtest/gtest.h>

#include <chrono>
#include <utility>

#include "support/test_support.h"
#include "unit/core/support/python_mail_reader.h"

namespace mcd::core {
namespace {

namespace fs = std::filesystem;

const std::string SHA = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

LocalFileInfo local_file(const std::string& name = "Bildwerkzeug.exe") {
    LocalFileInfo info;
    info.path = fs::path("/opt/tools") / name;
    info.sha256 = SHA;
    info.size = 1234;
    info.signature_status = "Nicht signiert";
    return info;
}

EngineResult microsoft() {
    return {"Microsoft", "malicious", "Trojan:Win32/Wacatac.B!ml", "blacklist", "1.1.24", "20250301"};
}

EngineResult unnamed_suspicion() {
    return {"ESET-NOD32", "suspicious", "", "", "", ""};
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

bool has_line(const std::string& text, const std::string& line) {
    for (const auto& l : lines_of(text)) {
        if (l == line) {
            return true;
        }
    }
    return false;
}

const ReportAuthor AUTHOR{"Jana Roth", "Roth Softwarebau", "jana@roth.example"};

TEST(VendorReporting, GermanReportText) {
    const std::string expected =
        "Guten Tag,\n"
        "\n"
        "bitte prüfen Sie die folgende Erkennung als möglichen Fehlalarm.\n"
        "Die Datei gehört zu einer von mir entwickelten und rechtmäßig verteilten Software.\n"
        "\n"
        "Produkt: Bildwerkzeug Pro\n"
        "Datei: Bildwerkzeug.exe\n"
        "Dateigröße: 1.234 Byte\n"
        "SHA-256: " +
        SHA +
        "\n"
        "Ihre Erkennung: Trojan:Win32/Wacatac.B!ml\n"
        "Digitale Signatur: Nicht signiert\n"
        "Herausgeber: Roth Softwarebau\n"
        "\n"
        "Bitte analysieren Sie die Datei erneut und korrigieren Sie die Erkennung, falls sie sich als "
        "Fehlalarm bestätigt.\n"
        "\n"
        "Vielen Dank und freundliche Grüße\n"
        "Jana Roth\n"
        "Roth Softwarebau\n"
        "jana@roth.example\n";
    EXPECT_EQ(prepared_text(local_file(), microsoft(), "  Bildwerkzeug Pro ", AUTHOR), expected);

    // Without a product name the file name without its last extension stands in; a detection without a
    // name shows its German category.
    const std::string text =
        prepared_text(local_file("setup.exe"), unnamed_suspicion(), " ", {"Jana Roth", "", ""});
    EXPECT_TRUE(has_line(text, "Produkt: setup"));
    EXPECT_TRUE(has_line(text, "Datei: setup.exe"));
    EXPECT_TRUE(has_line(text, "Ihre Erkennung: Verdächtig"));
    EXPECT_TRUE(has_line(text, "Herausgeber: Jana Roth"));
    EXPECT_TRUE(text.ends_with("Grüße\nJana Roth\n"));
    EXPECT_TRUE(has_line(prepared_text(local_file("tool.tar.gz"), microsoft()), "Produkt: tool.tar"));
}

// Who signs: name, company and address each where set; with neither name nor company the placeholder
// stands where the name belongs, and no name of anyone else.
TEST(VendorReporting, SignatureAndPublisherFollowTheAuthor) {
    const struct {
        ReportAuthor author;
        std::string publisher;
        std::vector<std::string> signature;
    } cases[] = {
        {AUTHOR, "Roth Softwarebau", {"Jana Roth", "Roth Softwarebau", "jana@roth.example"}},
        {{" Jana Roth ", " ", ""}, "Jana Roth", {"Jana Roth"}},
        {{"", "Roth Softwarebau", ""}, "Roth Softwarebau", {"Roth Softwarebau"}},
        {{"", "", "jana@roth.example"}, "[Ihr Name]", {"[Ihr Name]", "jana@roth.example"}},
        {{}, "[Ihr Name]", {"[Ihr Name]"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.publisher);
        EXPECT_EQ(publisher_of(c.author, GERMAN_NAME_PLACEHOLDER), c.publisher);
        EXPECT_EQ(signature_lines(c.author, GERMAN_NAME_PLACEHOLDER), c.signature);
        std::string ending = "Grüße\n";
        for (const std::string& line : c.signature) {
            ending += line + "\n";
        }
        const std::string text = prepared_text(local_file(), microsoft(), {}, c.author);
        EXPECT_TRUE(text.ends_with(ending)) << text;
        EXPECT_TRUE(has_line(text, "Herausgeber: " + c.publisher));
        EXPECT_EQ(c.author.is_blank(), c.publisher == "[Ihr Name]");
    }
    const std::string unsigned_mail = prepared_mail_text(local_file(), microsoft());
    EXPECT_TRUE(has_line(unsigned_mail, "Publisher: [Your name]"));
    EXPECT_TRUE(unsigned_mail.ends_with("regards\n[Your name]\n"));
    for (const std::string& text : {prepared_text(local_file(), microsoft()), unsigned_mail}) {
        EXPECT_EQ(text.find("Tidewright"), std::string::npos);
        EXPECT_EQ(text.find("Ansel"), std::string::npos);
    }
}

TEST(VendorReporting, EnglishSignatureStatusesAndSizes) {
    const std::pair<std::string, std::string> statuses[] = {
        {"Gültig", "Valid signature"},
        {"Gültig (Windows-Katalog)", "Valid signature (Windows catalog)"},
        {"Nicht signiert", "Not signed"},
        {"Signaturfehler 0x80096010", "Signature error 0x80096010"},
        {"Nicht verfügbar", "Not checked (signature check not available on this system)"},
        {"Nicht geprüft", "Not checked"},
        {"", "Not checked"},
    };
    for (const auto& [german, english] : statuses) {
        EXPECT_EQ(english_signature_status(german), english) << german;
    }
    EXPECT_EQ(german_byte_size(0), "0 Byte");
    EXPECT_EQ(german_byte_size(999), "999 Byte");
    EXPECT_EQ(german_byte_size(1234567), "1.234.567 Byte");
    EXPECT_EQ(english_byte_size(1), "1 byte");
    EXPECT_EQ(english_byte_size(1000), "1,000 bytes");
    EXPECT_EQ(english_byte_size(18446744073709551615ULL), "18,446,744,073,709,551,615 bytes");
}

TEST(VendorReporting, EnglishSubjectAndBody) {
    EXPECT_EQ(prepared_mail_subject(local_file(), microsoft(), "Bildwerkzeug Pro"),
              "False-positive review request: Bildwerkzeug Pro / Microsoft / 0123456789ab");
    EXPECT_EQ(prepared_mail_subject(local_file("setup.exe"), unnamed_suspicion()),
              "False-positive review request: setup / ESET-NOD32 / 0123456789ab");

    const MailDetails details{"ignored@vendor.example", "Bildwerkzeug Pro",
                              "  Resizes pictures on request.\n",
                              " https://downloads.example/bildwerkzeug.exe "};
    const std::string expected =
        "Hello,\n"
        "\n"
        "please review the following detection as a possible false positive. The file is part of software "
        "developed and legitimately distributed by me.\n"
        "\n"
        "Product: Bildwerkzeug Pro\n"
        "File: Bildwerkzeug.exe\n"
        "File size: 1,234 bytes\n"
        "SHA-256: " +
        SHA +
        "\n"
        "Detection by Microsoft: Trojan:Win32/Wacatac.B!ml\n"
        "Digital signature: Not signed\n"
        "Publisher: Roth Softwarebau\n"
        "Official download URL: https://downloads.example/bildwerkzeug.exe\n"
        "\n"
        "Expected program behavior:\n"
        "Resizes pictures on request.\n"
        "\n"
        "Please re-analyze the file and correct the detection if your review confirms that it is a false "
        "positive.\n"
        "\n"
        "Thank you and kind regards\n"
        "Jana Roth\n"
        "Roth Softwarebau\n"
        "jana@roth.example\n";
    EXPECT_EQ(prepared_mail_text(local_file(), microsoft(), details, AUTHOR), expected);

    // Blank download address and behaviour: no download line, the default sentence with the product; a
    // detection without a name shows its category in English.
    const std::string plain = prepared_mail_text(local_file("setup.exe"), unnamed_suspicion(),
                                                 {"", "", " \n ", "  "}, {"A. B.", "", ""});
    EXPECT_EQ(plain.find("Official download URL"), std::string::npos);
    EXPECT_TRUE(has_line(plain, "Detection by ESET-NOD32: Suspicious"));
    EXPECT_TRUE(has_line(plain, "Publisher: A. B."));
    EXPECT_TRUE(
        has_line(plain,
                 "setup performs only the user-initiated function described in its documentation. It is "
                 "not intended to download or execute unrelated software, evade security controls, or "
                 "make undisclosed system changes."));
    EXPECT_TRUE(plain.ends_with("\nA. B.\n"));
}

class VendorFilesTest : public ::testing::Test {
  protected:
    void SetUp() override { env_.set("MCD_DATA_DIR", dir_.path().string()); }
    fs::path folder() const { return dir_.path() / "prepared-reports" / SHA; }

    testing::TempDir dir_;
    testing::EnvGuard env_;
};

TEST_F(VendorFilesTest, WritesOneTextPerDetection) {
    EXPECT_TRUE(write_prepared_reports(local_file(), {}).empty());
    EXPECT_FALSE(fs::exists(dir_.path() / "prepared-reports"));

    testing::write_file(folder() / "Microsoft.txt", "old content that is longer than nothing");
    const std::vector<EngineResult> detections = {
        microsoft(), unnamed_suspicion(), {"Avast Mobile", "malicious", "Win32:Malware-gen", "", "", ""}};
    const auto paths = write_prepared_reports(local_file(), detections, "Bildwerkzeug Pro");
    ASSERT_EQ(paths.size(), 3u);
    EXPECT_EQ(paths[0], folder() / "Microsoft.txt");
    EXPECT_EQ(paths[1], folder() / "ESET-NOD32.txt");
    EXPECT_EQ(paths[2], folder() / "Avast-Mobile.txt");
    for (std::size_t i = 0; i < paths.size(); ++i) {
        EXPECT_EQ(testing::read_file(paths[i]),
                  prepared_text(local_file(), detections[i], "Bildwerkzeug Pro"));
    }
    EXPECT_FALSE(fs::exists(folder() / "Microsoft.txt.tmp"));

    // Engines whose safe names coincide share one file; the later one wins.
    const std::vector<EngineResult> twins = {{"Avast Mobile", "malicious", "First", "", "", ""},
                                             {"Avast-Mobile", "malicious", "Second", "", "", ""}};
    const auto twin_paths = write_prepared_reports(local_file(), twins);
    ASSERT_EQ(twin_paths.size(), 2u);
    EXPECT_EQ(twin_paths[0], twin_paths[1]);
    EXPECT_TRUE(has_line(testing::read_file(twin_paths[0]), "Ihre Erkennung: Second"));
}

TEST_F(VendorFilesTest, DraftWithoutRecipient) {
    const auto before = std::chrono::system_clock::now();
    const fs::path draft = write_email_draft(local_file(), microsoft());
    const auto after = std::chrono::system_clock::now();
    EXPECT_EQ(draft, folder() / "Microsoft-E-Mail-Entwurf.eml");
    const std::string bytes = testing::read_file(draft);
    // The subject line would be 79 characters long and is folded before its last word.
    EXPECT_TRUE(
        bytes.starts_with("Subject: False-positive review request: Bildwerkzeug / Microsoft /\n"
                          " 0123456789ab\nDate: "))
        << bytes;
    EXPECT_NE(bytes.find("\nX-Unsent: 1\nContent-Type: text/plain; charset=\"utf-8\"\n"
                         "Content-Transfer-Encoding: quoted-printable\nMIME-Version: 1.0\n\n"),
              std::string::npos)
        << bytes;
    EXPECT_EQ(bytes.find('\r'), std::string::npos);
    EXPECT_EQ(bytes.find("From:"), std::string::npos);

    const auto python = testing::find_python3();
    if (!python) {
        GTEST_SKIP() << testing::NO_PYTHON_MESSAGE;
    }
    const auto parsed = testing::read_draft_with_python(*python, draft);
    ASSERT_TRUE(parsed.contains("header_names")) << parsed.dump();
    EXPECT_EQ(parsed["header_names"], nlohmann::json({"Subject", "Date", "X-Unsent", "Content-Type",
                                                      "Content-Transfer-Encoding", "MIME-Version"}));
    EXPECT_EQ(parsed["subject"], prepared_mail_subject(local_file(), microsoft()));
    EXPECT_EQ(parsed["body"], prepared_mail_text(local_file(), microsoft()));
    EXPECT_EQ(parsed["defects"], nlohmann::json::array());
    const double sent = parsed["date_timestamp"].get<double>();
    EXPECT_GE(sent, std::chrono::duration<double>(before.time_since_epoch()).count() - 1.0);
    EXPECT_LE(sent, std::chrono::duration<double>(after.time_since_epoch()).count() + 1.0);
}

TEST_F(VendorFilesTest, DraftWithUserDetails) {
    const MailDetails details{
        " Jürgen Müller <labor@vendor.example> ", "Größenänderung\r\nBcc: x@evil.example",
        "Ändert die Größe von Bildern. " + std::string(200, 'x'), "https://downloads.example/groesse.exe"};
    const EngineResult detection{"Avast Mobile", "malicious", "Win32:Malware-gen", "", "", ""};
    const fs::path draft = write_email_draft(local_file(), detection, details);
    EXPECT_EQ(draft, folder() / "Avast-Mobile-E-Mail-Entwurf.eml");
    EXPECT_TRUE(testing::read_file(draft).starts_with("To: "));

    const auto python = testing::find_python3();
    if (!python) {
        GTEST_SKIP() << testing::NO_PYTHON_MESSAGE;
    }
    const auto parsed = testing::read_draft_with_python(*python, draft);
    ASSERT_TRUE(parsed.contains("header_names")) << parsed.dump();
    EXPECT_EQ(parsed["header_names"], nlohmann::json({"To", "Subject", "Date", "X-Unsent", "Content-Type",
                                                      "Content-Transfer-Encoding", "MIME-Version"}));
    ASSERT_EQ(parsed["to_addresses"].size(), 1u);
    EXPECT_EQ(parsed["to_addresses"][0]["display_name"], "Jürgen Müller");
    EXPECT_EQ(parsed["to_addresses"][0]["addr_spec"], "labor@vendor.example");
    EXPECT_EQ(parsed["subject"],
              "False-positive review request: Größenänderung"
              "Bcc: x@evil.example / Avast Mobile / 0123456789ab");
    EXPECT_EQ(parsed["transfer_encoding"], "quoted-printable");
    // The body keeps the user's text; its line break is a plain line end there.
    std::string expected_body = prepared_mail_text(local_file(), detection, details);
    const std::size_t crlf = expected_body.find("\r\n");
    ASSERT_NE(crlf, std::string::npos);
    expected_body.erase(crlf, 1);
    EXPECT_EQ(parsed["body"], expected_body);
    EXPECT_EQ(parsed["defects"], nlohmann::json::array());
}

// A recipient is kept only as a mailbox: what follows the address cannot turn into part of it, and an
// entry that is no address is left out with a note, as a blank recipient is.
TEST_F(VendorFilesTest, RecipientsThatAreNoAddressAreLeftOutWithANote) {
    MailDetails hostile;
    hostile.recipient = "vendor@example.com =?utf-8?q?Evil?=";
    MailDetails mixed;
    mixed.recipient = "=?utf-8?q?Evil?= <fp@vendor.example>, kein Empfänger";
    MailDetails fine;
    fine.recipient = " fp@vendor.example ";
    EXPECT_EQ(recipient_note(hostile),
              "Keine gültige E-Mail-Adresse, im Entwurf weggelassen: „vendor@example.com =?utf-8?q?Evil?=“.");
    EXPECT_EQ(recipient_note(mixed),
              "Keine gültige E-Mail-Adresse, im Entwurf weggelassen: „kein Empfänger“.");
    EXPECT_EQ(recipient_note(fine), "");
    EXPECT_EQ(recipient_note(MailDetails{}), "");

    const EngineResult detection = microsoft();
    const fs::path hostile_draft = write_email_draft(local_file(), detection, hostile);
    EXPECT_TRUE(testing::read_file(hostile_draft).starts_with("Subject: "));
    EngineResult other = detection;
    other.engine = "Sophos";
    const fs::path mixed_draft = write_email_draft(local_file(), other, mixed);
    EXPECT_TRUE(testing::read_file(mixed_draft).starts_with("To: =?utf-8?q?"));

    const auto python = testing::find_python3();
    if (!python) {
        GTEST_SKIP() << testing::NO_PYTHON_MESSAGE;
    }
    const auto parsed = testing::read_drafts_with_python(*python, {hostile_draft, mixed_draft});
    ASSERT_EQ(parsed.size(), 2u);
    EXPECT_EQ(parsed[0]["to"], nullptr);
    EXPECT_EQ(parsed[0]["defects"], nlohmann::json::array());
    ASSERT_EQ(parsed[1]["to_addresses"].size(), 1u) << parsed[1]["to"];
    EXPECT_EQ(parsed[1]["to_addresses"][0]["display_name"], "=?utf-8?q?Evil?=");
    EXPECT_EQ(parsed[1]["to_addresses"][0]["addr_spec"], "fp@vendor.example");
    EXPECT_EQ(parsed[1]["defects"], nlohmann::json::array());
}

}  // namespace
}  // namespace mcd::core
