#include "core/support/text.h"

#include <gtest/gtest.h>

namespace mcd::support {
namespace {

TEST(Text, CaseFoldingIsFullUnicode) {
    EXPECT_EQ(casefold("Avast"), "avast");
    EXPECT_EQ(casefold("Straße"), "strasse");
    EXPECT_EQ(casefold("ÄÖÜ"), "äöü");
    EXPECT_EQ(casefold("bad\xff"), "bad\xEF\xBF\xBD");
}

TEST(Text, TrimAndUtf8Validity) {
    EXPECT_EQ(trim("  \t x y \n"), "x y");
    EXPECT_EQ(trim("\xC2\xA0wert\xE2\x80\x83"), "wert");
    EXPECT_EQ(trim(""), "");
    EXPECT_TRUE(is_valid_utf8("Grüße"));
    EXPECT_FALSE(is_valid_utf8("\xC3"));
    EXPECT_EQ(sanitize_utf8("a\xC3z"), "a\xEF\xBF\xBDz");
}

}  // namespace
}  // namespace mcd::support

namespace mcd::support {

// Names of files and engines come from outside: in a report's markup they stay text.
TEST(Text, MarkupEscapesKeepOutsideTextText) {
    EXPECT_EQ(xml_escaped("Setup <\"a\" & 'b'>.exe"), "Setup &lt;&quot;a&quot; &amp; &apos;b&apos;&gt;.exe");
    EXPECT_EQ(xml_escaped(std::string("a\x01z\tb\nc", 7)), "a?z\tb\nc");
    EXPECT_EQ(xml_escaped("Prüfbericht"), "Prüfbericht");
    EXPECT_EQ(markdown_cell("a|b\nc\r\nd"), "a\\|b c  d");
    EXPECT_EQ(markdown_cell(""), "");
}

}  // namespace mcd::support
