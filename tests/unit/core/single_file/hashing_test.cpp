#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stop_token>
#include <string>
#include <vector>

#include "core/service/errors.h"
#include "core/single_file/hashing.h"
#include "support/test_support.h"

namespace mcd::core {
namespace {

namespace fs = std::filesystem;
using mcd::testing::TempDir;
using mcd::testing::write_file;

// Runs a callable that must throw a filesystem error and returns its text.
template <typename Call>
std::string filesystem_error_text(Call&& call) {
    try {
        call();
    } catch (const fs::filesystem_error& error) {
        return error.what();
    }
    ADD_FAILURE() << "no filesystem_error";
    return {};
}

class CurrentDirGuard {
  public:
    explicit CurrentDirGuard(const fs::path& folder) : saved_(fs::current_path()) {
        fs::current_path(folder);
    }
    ~CurrentDirGuard() { fs::current_path(saved_); }

  private:
    fs::path saved_;
};

TEST(Sha256FileTest, KnownContentsGiveThePublishedDigests) {
    TempDir dir;
    const struct {
        std::string content;
        std::string digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases) {
        write_file(dir / "f.bin", c.content);
        EXPECT_EQ(sha256_file(dir / "f.bin"), c.digest) << c.content.size() << " bytes";
    }
}

TEST(Sha256FileTest, MultiBlockFileMatchesOpenssl) {
    TempDir dir;
    std::string content;
    content.reserve(3 * 1048576 + 17);
    for (std::size_t i = 0; i < 3 * 1048576 + 17; ++i) {
        content.push_back(static_cast<char>((i * 131 + i / 7) & 0xff));
    }
    write_file(dir / "big.bin", content);
    const auto openssl =
        mcd::testing::run_process("/usr/bin/openssl", {"dgst", "-sha256", "-r", (dir / "big.bin").string()});
    ASSERT_EQ(openssl.status, 0) << openssl.err;
    EXPECT_EQ(sha256_file(dir / "big.bin"), openssl.out.substr(0, 64));
}

TEST(Sha256FileTest, ProgressIsReportedOncePerBlock) {
    TempDir dir;
    const struct {
        std::size_t size;
        std::vector<int> expected;
    } cases[] = {
        {0, {}}, {1, {100}}, {1048576, {100}}, {1048577, {99, 100}}, {2621440, {40, 80, 100}},  // 2.5 MiB
    };
    for (const auto& c : cases) {
        write_file(dir / "f.bin", std::string(c.size, 'x'));
        std::vector<int> seen;
        sha256_file(dir / "f.bin", {}, [&](int percent) { seen.push_back(percent); });
        EXPECT_EQ(seen, c.expected) << c.size << " bytes";
    }
}

TEST(Sha256FileTest, StopRequestEndsHashingAtTheNextBlock) {
    TempDir dir;
    write_file(dir / "f.bin", std::string(2621440, 'x'));
    std::stop_source stop;
    std::vector<int> seen;
    try {
        sha256_file(dir / "f.bin", stop.get_token(), [&](int percent) {
            seen.push_back(percent);
            stop.request_stop();
        });
        FAIL() << "no cancellation";
    } catch (const VirusTotalError& error) {
        EXPECT_STREQ(error.what(), "Vorgang wurde abgebrochen.");
        EXPECT_FALSE(error.status_code.has_value());
    }
    EXPECT_EQ(seen, std::vector<int>{40});
}

TEST(Sha256FileTest, StopRequestedBeforehandIsSeenAtTheFirstBlock) {
    // An empty file has no block, so there is no point at which the stop is looked at.
    TempDir dir;
    write_file(dir / "empty.bin", "");
    std::stop_source stop;
    stop.request_stop();
    EXPECT_EQ(sha256_file(dir / "empty.bin", stop.get_token()),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    write_file(dir / "one.bin", "1");
    EXPECT_THROW(sha256_file(dir / "one.bin", stop.get_token()), VirusTotalError);
}

TEST(Sha256FileTest, FolderOrMissingPathRaisesFileNotFoundWithTheAbsolutePath) {
    TempDir dir;
    fs::create_directory(dir / "folder");
    CurrentDirGuard cwd(dir.path());
    const struct {
        fs::path given;
        fs::path shown;
    } cases[] = {
        {dir / "missing.exe", dir / "missing.exe"},
        {dir / "folder", dir / "folder"},
        {"folder/../missing.exe", dir / "missing.exe"},
        {"./folder", dir / "folder"},
    };
    for (const auto& c : cases) {
        bool progressed = false;
        const auto on_progress = [&](int) { progressed = true; };
        EXPECT_EQ(filesystem_error_text([&] { sha256_file(c.given, {}, on_progress); }), c.shown.string());
        EXPECT_EQ(filesystem_error_text([&] { inspect_local_file(c.given, {}, on_progress); }),
                  c.shown.string());
        EXPECT_FALSE(progressed);
    }
    try {
        inspect_local_file(dir / "missing.exe");
        FAIL() << "no error";
    } catch (const fs::filesystem_error& error) {
        EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
        EXPECT_EQ(error.path1(), dir / "missing.exe");
    }
}

TEST(Sha256FileTest, ReadFailureRaisesAGermanFileError) {
    // /proc/self/mem is a regular file whose first page can never be read: a read error even for root.
    const std::string text = filesystem_error_text([] { sha256_file("/proc/self/mem"); });
    EXPECT_EQ(text, "Datei kann nicht gelesen werden: /proc/self/mem");
}

TEST(Sha256FileTest, FileWithoutReadPermissionRaisesAGermanFileError) {
    if (!testing::file_modes_bind()) {
        GTEST_SKIP() << testing::FILE_MODES_DO_NOT_BIND;
    }
    TempDir dir;
    write_file(dir / "locked.exe", "content");
    ASSERT_EQ(::chmod((dir / "locked.exe").c_str(), 0), 0);
    EXPECT_EQ(filesystem_error_text([&] { inspect_local_file(dir / "locked.exe"); }),
              "Datei kann nicht gelesen werden: " + (dir / "locked.exe").string());
}

TEST(InspectLocalFileTest, GathersPathHashSizeAndSignatureState) {
    TempDir dir;
    fs::create_directories(dir / "sub");
    write_file(dir / "tool.exe", std::string(1536, 'z'));
    CurrentDirGuard cwd(dir / "sub");
    std::vector<int> seen;
    const LocalFileInfo info =
        inspect_local_file("../sub/./../tool.exe", {}, [&](int p) { seen.push_back(p); });
    EXPECT_EQ(info.path, dir / "tool.exe");
    EXPECT_EQ(info.sha256, sha256_file(dir / "tool.exe"));
    EXPECT_EQ(info.sha256.size(), 64u);
    EXPECT_EQ(info.size, 1536u);
    EXPECT_EQ(info.signature_status, "Nicht verfügbar");
    EXPECT_EQ(info.signer, "");
    EXPECT_EQ(seen, std::vector<int>{100});
}

TEST(InspectLocalFileTest, LinksAreNotResolvedInThePath) {
    TempDir dir;
    write_file(dir / "real.exe", "x");
    fs::create_symlink(dir / "real.exe", dir / "link.exe");
    EXPECT_EQ(inspect_local_file(dir / "link.exe").path, dir / "link.exe");
}

}  // namespace
}  // namespace mcd::core
