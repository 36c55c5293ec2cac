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
