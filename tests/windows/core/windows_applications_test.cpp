#include "core/folder_workflow/windows_applications.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/support/text.h"
#include "core_test_support.h"
#include "windows_test_support.h"

namespace mcd::core {
namespace {

namespace fs = std::filesystem;
using platform::testing::ScratchFolder;
using platform::testing::unique_suffix;
using testing::ScopedEnvironment;
using testing::ScopedRegistryValues;
using testing::write_raw_text;

const std::wstring UNINSTALL = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

void touch(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
}

std::wstring text_of(const fs::path& path) {
    return path.lexically_normal().wstring();
}

// Case-insensitive text of a path, for comparing with what the registry walk returns.
std::string key_of(const fs::path& path) {
    return support::casefold(support::path_to_utf8(path.lexically_normal()));
}

// Uninstall entries of the current user named MerliconDeskTest*, removed again (with the Uninstall key
// itself when the test made it) when the object ends.
class UninstallEntries {
  public:
    void add(const std::wstring& name, const std::wstring& install_location,
             const std::wstring& display_icon) {
        const std::wstring key = UNINSTALL + L"\\MerliconDeskTest" + name + L"-" +
                                 support::utf8_to_path(unique_suffix()).wstring();
        scopes_.push_back(std::make_unique<ScopedRegistryValues>(
            key, std::vector<std::wstring>{L"InstallLocation", L"DisplayIcon"}));
        if (!install_location.empty()) {
            ASSERT_TRUE(write_raw_text(key, L"InstallLocation", install_location));
        }
        if (!display_icon.empty()) {
            ASSERT_TRUE(write_raw_text(key, L"DisplayIcon", display_icon));
        }
    }
    ~UninstallEntries() {
        while (!scopes_.empty()) {
            scopes_.pop_back();  // newest first, so the Uninstall key is empty when its maker ends
        }
    }

  private:
    std::vector<std::unique_ptr<ScopedRegistryValues>> scopes_;
};

TEST(WindowsWorkflowTest, UninstallEntriesNameTheirExecutablesOnce) {
    const ScratchFolder scratch;
    const fs::path root = scratch.path().lexically_normal();
    const fs::path programs = root / "Programme";
    const ScopedEnvironment program_files{"ProgramFiles", support::path_to_utf8(programs)};

    touch(root / "App Eins" / "eins.exe");
    touch(root / "App Eins" / "lib" / "helper.exe");
    touch(root / "App Eins" / "readme.txt");
    touch(root / "Zwei" / "zwei.exe");
    touch(programs / "Drei" / "drei.exe");
    touch(programs / "Drei" / "extra.exe");
    touch(root / "Vier" / "vier.ico");
    touch(root / "Vier" / "vier.exe");  // only the icon is registered: this one must not appear

    {
        UninstallEntries entries;
        const std::wstring eins = text_of(root / "App Eins");
        // Install folder with surrounding blanks, icon quoted with index 0.
        entries.add(L"Eins", L"  " + eins + L" ", L"\"" + eins + L"\\eins.exe\",0");
        // The same program registered a second time, spelled in other letter case.
        entries.add(L"EinsNochmal", text_of(root / "APP EINS"),
                    L"\"" + text_of(root / "app eins" / "EINS.EXE") + L"\"");
        // Icon index after a blank, no install folder.
        entries.add(L"Zwei", L"", text_of(root / "Zwei" / "zwei.exe") + L", 2");
        // Both values below %ProgramFiles%.
        entries.add(L"Drei", L"%ProgramFiles%\\Drei", L"%ProgramFiles%\\Drei\\drei.exe,0");
        // An icon file and missing files and folders give nothing.
        entries.add(L"Vier", L"", text_of(root / "Vier" / "vier.ico") + L",0");
        entries.add(L"Fuenf", text_of(root / "fehlt"),
                    L"\"" + text_of(root / "Zwei" / "fehlt.exe") + L"\",0");

        const std::vector<fs::path> found = installed_application_executables();
        std::vector<std::string> ours;
        const std::string prefix = key_of(root) + "\\";
        for (const fs::path& path : found) {
            const std::string key = key_of(path);
            if (key.starts_with(prefix)) {
                ours.push_back(key);
            }
        }
        const std::vector<std::string> expected = {
            key_of(root / "App Eins" / "eins.exe"), key_of(root / "App Eins" / "lib" / "helper.exe"),
            key_of(programs / "Drei" / "drei.exe"), key_of(programs / "Drei" / "extra.exe"),
            key_of(root / "Zwei" / "zwei.exe"),
        };
        EXPECT_EQ(ours, expected);
    }
    EXPECT_FALSE(testing::key_exists(UNINSTALL + L"\\MerliconDeskTestEins-" +
                                     support::utf8_to_path(unique_suffix()).wstring()));
}

}  // namespace
}  // namespace mcd::core
