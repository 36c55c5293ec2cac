#include "platform/authenticode.h"

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <vector>

#include "windows_test_support.h"

namespace mcd::platform {
namespace {

using testing::fixture_path;

struct SignatureCase {
    const char* fixture;
    const char* status;
};

// The three fixtures are made by the build: a plain program, a copy signed with a self-signed code
// signing certificate, and that signed copy with one byte of its signed content changed.
const SignatureCase SIGNATURE_CASES[] = {
    {"unsigned.exe", "Nicht signiert"},
    {"signed.exe", "Gültig"},
    {"tampered.exe", "Signaturfehler 0x80096010"},
};

TEST(Authenticode, FixturesGiveTheirStatusAndNoSigner) {
    for (const auto& c : SIGNATURE_CASES) {
        SCOPED_TRACE(c.fixture);
        const auto path = fixture_path(c.fixture);
        ASSERT_TRUE(std::filesystem::is_regular_file(path)) << path.string();
        const SignatureCheck check = verify_authenticode(path);
        EXPECT_EQ(check.status, c.status);
        EXPECT_EQ(check.signer, "");
    }
}

TEST(Authenticode, FileThatIsNoProgramCountsAsUnsigned) {
    // Not a PE file at all: the trust provider does not know the subject form.
    const testing::ScratchFolder folder;
    const auto path = folder.path() / "notiz.txt";
    std::ofstream(path) << "keine ausführbare Datei\n";
    EXPECT_EQ(verify_authenticode(path).status, "Nicht signiert");
}

TEST(Authenticode, PathWithUmlautsIsPassedAsWideText) {
    const testing::ScratchFolder folder;
    const auto path = folder.path() / std::filesystem::path(u8"Prüfprogramm Ä.exe");
    std::filesystem::copy_file(fixture_path("signed.exe"), path);
    EXPECT_EQ(verify_authenticode(path).status, "Gültig");
}

TEST(Authenticode, ParallelChecksAgree) {
    std::vector<std::future<bool>> runs;
    for (int thread = 0; thread < 4; ++thread) {
        runs.push_back(std::async(std::launch::async, [] {
            bool all_match = true;
            for (int round = 0; round < 3; ++round) {
                for (const auto& c : SIGNATURE_CASES) {
                    all_match = all_match && verify_authenticode(fixture_path(c.fixture)).status == c.status;
                }
            }
            return all_match;
        }));
    }
    for (auto& run : runs) {
        EXPECT_TRUE(run.get());
    }
}

}  // namespace
}  // namespace mcd::platform
