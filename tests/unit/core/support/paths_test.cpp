#include "core/support/paths.h"

#include <gtest/gtest.h>

#include <string>

namespace mcd::support {
namespace {

TEST(ExpandHome, ReplacesOnlyALeadingTildeOfTheUser) {
    const std::filesystem::path home = "/home/anna";
    struct Case {
        std::string text;
        std::string expected;
    };
    for (const Case& c :
         {Case{"~", "/home/anna"}, Case{"~/Cache", "/home/anna/Cache"}, Case{"~\\Cache", "/home/anna\\Cache"},
          Case{"~bernd/Cache", "~bernd/Cache"}, Case{"/daten/~/x", "/daten/~/x"}, Case{"", ""}}) {
        EXPECT_EQ(expand_home(c.text, home), c.expected) << c.text;
    }
    EXPECT_EQ(expand_home("~/Cache", {}), "~/Cache");  // no known home: the text stays
}

}  // namespace
}  // namespace mcd::support
