#include "core/setup/install_identity.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "core/support/json_file.h"
#include "core/support/text.h"
#include "core_test_support.h"
#include "windows_test_support.h"

namespace mcd::core {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnvironment;
using testing::ScopedRegistryValues;

const std::wstring KEY = L"Software\\TidewrightSoftware\\MerliconDesk";
const std::wstring VALUE = L"rQ9x7B2m";

constexpr char ID_A[] = "0f8fad5b-d9cb-469f-a165-70867728950e";
constexpr char ID_B[] = "7c9e6679-7425-40de-944b-e07fc1f90ae7";

std::wstring wide(const std::string& ascii) {
    return std::wstring(ascii.begin(), ascii.end());
}

// The real registry value and a data folder of its own (MCD_DATA_DIR), so the identity is built with
// its defaults: installation-id.txt in the data folder and WindowsRegistryAccess. The value and any key
// the test creates are removed afterwards, a value that existed before is put back.
class InstallIdentityTest : public ::testing::Test {
  protected:
    void SetUp() override { fs::create_directories(file_.parent_path()); }

    std::optional<std::wstring> registry_text() const {
        const auto raw = testing::read_raw_value(KEY, VALUE);
        if (!raw || raw->type != REG_SZ) {
            return std::nullopt;
        }
        std::wstring text(reinterpret_cast<const wchar_t*>(raw->bytes.data()),
                          raw->bytes.size() / sizeof(wchar_t));
        EXPECT_TRUE(!text.empty() && text.back() == L'\0') << "stored with its terminator";
        return text.substr(0, text.find(L'\0'));
    }
    std::optional<std::string> file_text() const { return support::read_text_file(file_); }

    const ScopedRegistryValues registry_{KEY, {VALUE}};
    const platform::testing::ScratchFolder scratch_;
    const ScopedEnvironment data_dir_{"MCD_DATA_DIR", support::path_to_utf8(scratch_.path() / L"Daten")};
    const fs::path file_ = scratch_.path() / L"Daten" / L"installation-id.txt";
};

TEST_F(InstallIdentityTest, FirstStartStoresOneIdentifierInBothPlaces) {
    ASSERT_FALSE(testing::read_raw_value(KEY, VALUE));
    const std::string id = InstallationIdentity().get_or_create();
    EXPECT_EQ(InstallationIdentity::_valid_uuid(id), id) << "canonical version 4";
    EXPECT_EQ(registry_text(), wide(id)) << "REG_SZ below HKEY_CURRENT_USER";
    EXPECT_EQ(file_text(), id + "\n");
    EXPECT_FALSE(fs::exists(file_.parent_path() / L"installation-id.tmp"));

    // A second start finds both and leaves the file untouched.
    // Whole seconds, which NTFS's 100 ns file times hold exactly.
    const auto old_time = std::chrono::floor<std::chrono::seconds>(fs::file_time_type::clock::now() -
                                                                   std::chrono::hours(24 * 400));
    fs::last_write_time(file_, old_time);
    EXPECT_EQ(InstallationIdentity().get_or_create(), id);
    EXPECT_EQ(fs::last_write_time(file_), old_time);

    // Each installation gets its own identifier.
    testing::delete_value(KEY, VALUE);
    fs::remove(file_);
    const std::string other = InstallationIdentity().get_or_create();
    EXPECT_NE(other, id);
    EXPECT_EQ(registry_text(), wide(other));
}

TEST_F(InstallIdentityTest, EachPlaceRestoresTheOther) {
    const std::string id = InstallationIdentity().get_or_create();

    testing::delete_value(KEY, VALUE);
    EXPECT_EQ(InstallationIdentity().get_or_create(), id);
    EXPECT_EQ(registry_text(), wide(id)) << "restored from the file";

    fs::remove(file_);
    EXPECT_EQ(InstallationIdentity().get_or_create(), id);
    EXPECT_EQ(file_text(), id + "\n") << "restored from the registry";

    support::write_file_atomic(file_, "kein Bezeichner\n");
    EXPECT_EQ(InstallationIdentity().get_or_create(), id);
    EXPECT_EQ(file_text(), id + "\n") << "damaged file rewritten";
}

TEST_F(InstallIdentityTest, RegistryWinsAndKeepsItsOwnForm) {
    // Upper case in braces is valid; it is used in canonical form and the registry is not rewritten.
    const std::wstring braced = L"{7C9E6679-7425-40DE-944B-E07FC1F90AE7}";
    ASSERT_TRUE(testing::write_raw_text(KEY, VALUE, braced));
    support::write_file_atomic(file_, std::string(ID_A) + "\n");
    EXPECT_EQ(InstallationIdentity().get_or_create(), ID_B);
    EXPECT_EQ(file_text(), std::string(ID_B) + "\n");
    EXPECT_EQ(registry_text(), braced);
}

TEST_F(InstallIdentityTest, UnusableRegistryValuesAreReplacedFromTheFile) {
    struct Case {
        const char* what;
        bool (*store)();
    };
    const Case cases[] = {
        {"version 1",
         [] { return testing::write_raw_text(KEY, VALUE, L"c232ab00-9414-11ec-b3c8-9e6bdeced846"); }},
        {"not a UUID", [] { return testing::write_raw_text(KEY, VALUE, L"Installations-ID"); }},
        {"a number", [] { return testing::write_raw_dword(KEY, VALUE, 4); }},
        {"an empty text", [] { return testing::write_raw_text(KEY, VALUE, L""); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.store());
        support::write_file_atomic(file_, std::string("  ") + ID_A + "\r\n");
        EXPECT_EQ(InstallationIdentity().get_or_create(), ID_A);
        EXPECT_EQ(registry_text(), wide(ID_A)) << "rewritten as REG_SZ";
        EXPECT_EQ(file_text(), std::string("  ") + ID_A + "\r\n") << "same identifier, file left as it is";
    }
}

}  // namespace
}  // namespace mcd::core
