#include "core/folder_workflow/discovery.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/support/text.h"
#include "windows_test_support.h"

namespace mcd::core {
namespace {

namespace fs = std::filesystem;
using platform::testing::fixture_path;
using platform::testing::ScratchFolder;

void touch(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
}

// The build folder holds links/Ziel/app.exe and links/Ordner-Link, a Unix symlink to Ziel that Wine shows
// as a reparse point. The walk must take the file once, through the real folder, and report the link.
TEST(DiscoveryTest, FolderLinkIsReportedAndNotEntered) {
    const fs::path links = fixture_path("links").lexically_normal();
    ASSERT_TRUE(fs::is_regular_file(links / "Ordner-Link" / "app.exe")) << "the link fixture is missing";
    EXPECT_TRUE(_is_reparse_point(links / "Ordner-Link"));
    EXPECT_FALSE(_is_reparse_point(links / "Ziel"));

    std::vector<std::string> errors;
    std::vector<std::string> skips;
    const auto found = discover_executables(
        links, [&](const std::string& m) { errors.push_back(m); },
        [&](const std::string& m) { skips.push_back(m); });
    EXPECT_EQ(found, (std::vector<fs::path>{links / "Ziel" / "app.exe"}));
    EXPECT_EQ(skips, (std::vector<std::string>{"Verknüpfter Ordner übersprungen: " +
                                               support::path_to_utf8(links / "Ordner-Link")}));
    EXPECT_TRUE(errors.empty());

    skips.clear();
    EXPECT_EQ(count_executables(links, {}, [&](const std::string& m) { skips.push_back(m); }), 1u);
    EXPECT_EQ(skips.size(), 1u);
}

TEST(DiscoveryTest, PlainFolderYieldsEveryExeSortedWithoutRegardToCase) {
    const ScratchFolder scratch;
    const fs::path root = scratch.path().lexically_normal();
    touch(root / "Setup.EXE");
    touch(root / "sub" / "tool.exe");
    touch(root / "sub" / "deeper" / support::utf8_to_path("Ärger.exe"));
    touch(root / "folder.exe" / "x.exe");  // a folder named like a program is entered, not taken
    for (const char* other : {"notes.txt", "setup.exe.bak", ".exe", "a.exe.ico"}) {
        touch(root / other);
    }

    const std::vector<fs::path> expected = {root / "folder.exe" / "x.exe", root / "Setup.EXE",
                                            root / "sub" / "deeper" / support::utf8_to_path("Ärger.exe"),
                                            root / "sub" / "tool.exe"};
    std::vector<std::string> messages;
    std::vector<std::size_t> counts;
    const auto record = [&](const std::string& m) { messages.push_back(m); };
    const auto found = discover_executables(
        root, record, record, [&](std::size_t count, const fs::path&) { counts.push_back(count); });
    EXPECT_EQ(found, expected);
    EXPECT_EQ(counts, (std::vector<std::size_t>{1, 2, 3, 4}));
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(count_executables(root), expected.size());

    EXPECT_THROW(discover_executables(root / "Setup.EXE"), fs::filesystem_error);
    EXPECT_THROW(discover_executables(root / "fehlt"), fs::filesystem_error);
}

}  // namespace
}  // namespace mcd::core
