#include "core/support/paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace mcd::support {
namespace {

namespace fs = std::filesystem;

// Spelled in UTF-16 so that a wrong conversion on the way shows.
TEST(PathKeyWindows, NamesMatchAsTheFileSystemMatchesThem) {
    struct Case {
        const wchar_t* a;
        const wchar_t* b;
        bool same;
    };
    const Case cases[] = {
        {L"C:\\Programme\\App", L"c:\\PROGRAMME\\app", true},
        {L"C:/Programme/App", L"c:\\programme\\app", true},
        {L"C:\\\u00C4rger\\\u00D6l", L"C:\\\u00E4rger\\\u00F6l", true},  // Ärger\Öl, ärger\öl
        // Two folders on NTFS: full case folding would make "ß" into "ss" and join them.
        {L"C:\\Ma\u00DFe", L"C:\\Masse", false},
        {L"C:\\MASSE", L"C:\\masse", true},
        // The Kelvin sign and the dotted capital I lower to ASCII letters, but NTFS keeps them apart.
        {L"C:\\\u212A", L"C:\\k", false},
        {L"C:\\\u0130", L"C:\\i", false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(fs::path(test.a).string() + " / " + fs::path(test.b).string());
        EXPECT_EQ(path_compare_key(test.a) == path_compare_key(test.b), test.same);
    }
    // The key is the lower-case text with backslashes.
    EXPECT_EQ(path_compare_key(L"C:/Users/J\u00D6RG/Builds"), "c:\\users\\j\xC3\xB6rg\\builds");
}

}  // namespace
}  // namespace mcd::support
