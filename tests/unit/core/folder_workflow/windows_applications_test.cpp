/*
 * Checks how program files are found from environment variables, uninstall entries and program
 * folders. The text steps come first: percent references are expanded, and an icon entry is
 * reduced to the executable it names. The later tests pass such values through an in-memory
 * registry, whose two callbacks list subkeys and read values, into the search that filters, merges
 * and sorts. The searches run on real files in a temporary folder, and the environment has to be
 * set before the code under test reads it.
 */
#include "core/folder_workflow/windows_applications.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <tuple>

#include "core/service/errors.h"
#include "support/test_support.h"

namespace mcd::core {
namespace {

namespace fs = std::filesystem;
using platform::RegistryHive;
using platform::RegistryView;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Text that is not a complete reference to a set variable must come back unchanged, so a stray
// percent sign does no damage to a path. In "100% %MCD_TEST_APPS%" the first sign must not pair
// with the second, or the real reference would lose its opening sign.
TEST(WindowsWorkflow, ExpandsPercentReferencesOfSetVariablesOnly) {
    testing::EnvGuard env;
    env.set("MCD_TEST_APPS", "/opt/apps");
    env.set("MCD_TEST_UNSET", std::nullopt);
    const std::vector<std::pair<std::string, std::string>> table{
        {"%MCD_TEST_APPS%/a.exe", "/opt/apps/a.exe"},
        {"x%MCD_TEST_APPS%%MCD_TEST_APPS%y", "x/opt/apps/opt/appsy"},
        {"%MCD_TEST_UNSET%/a.exe", "%MCD_TEST_UNSET%/a.exe"},
        {"100% %MCD_TEST_APPS%", "100% /opt/apps"},
        {"%%", "%%"},
        {"no refs", "no refs"},
        {"50%", "50%"},
    };
    for (const auto& [value, expanded] : table) {
        EXPECT_EQ(expand_environment_references(value), expanded) << value;
    }
}

TEST(WindowsWorkflow, DisplayIconValueTable) {
    testing::TempDir dir;
    testing::EnvGuard env;
    // Lets the first row use a reference, which shows that expansion happens before the path is
    // checked.
    env.set("ProgramFiles", dir.path().string());
    testing::write_file(dir / "App/app.exe", "x");
    testing::write_file(dir / "App/icon.ico", "x");
    testing::write_file(dir / "App/lib.dll", "x");
    testing::write_file(dir / "App/UPPER.EXE", "x");
    // A folder with the right ending: the name alone is not enough for a result.
    fs::create_directories(dir / "App/folder.exe");
    const fs::path app = dir / "App/app.exe";
    const std::string a = app.string();
    struct Case {
        std::string value;
        std::optional<fs::path> expected;
    };
    // Quotes, blanks and a trailing comma with digits are removed before the path is judged, so "
    // <path> , 2  " gives the same file as the bare path. The ending is compared without regard to
    // case, and a value that leaves no path gives nullopt rather than an empty path.
    for (const Case& c : {
             Case{"%ProgramFiles%/App/app.exe,0", app},
             Case{a, app},
             Case{"  " + a + " , 2  ", app},
             Case{"\"" + a + "\",0", app},
             Case{"\"" + a + "\"", app},
             Case{"\"\"" + a + "\"\" , 12", app},
             Case{(dir / "App/UPPER.EXE").string(), dir / "App/UPPER.EXE"},
             Case{(dir / "App/icon.ico").string() + ",0", std::nullopt},
             Case{(dir / "App/lib.dll").string() + ",-101", std::nullopt},
             Case{(dir / "App/missing.exe").string(), std::nullopt},
             Case{(dir / "App/folder.exe").string(), std::nullopt},
             Case{a + ",-1", std::nullopt},  // only plain digits are an icon index
             Case{"", std::nullopt},
             Case{"   ", std::nullopt},
             Case{"\"\"", std::nullopt},
         }) {
        EXPECT_EQ(_display_icon_path(c.value), c.expected) << c.value;
    }
}

// An in-memory registry: (hive, view) -> subkey -> value name -> text.
struct FakeRegistry {
    std::map<std::tuple<RegistryHive, RegistryView>,
             std::map<std::string, std::map<std::string, std::string>>>
        keys;
    // Counts value reads, so a test can tell that the fake was really consulted.
    int reads = 0;

    // Both callbacks hold a pointer to this object, so it must outlive the source it returns.
    UninstallRegistry source() {
        return {[this](RegistryHive hive, const std::string& key,
                       RegistryView view) -> std::optional<std::vector<std::string>> {
                    EXPECT_EQ(key, std::string(_UNINSTALL_KEY));
                    const auto found = keys.find({hive, view});
                    if (found == keys.end()) {
                        // A pair that was not filled in counts as an absent key, which is not the
                        // same as a key without subkeys.
                        return std::nullopt;
                    }
                    std::vector<std::string> names;
                    for (const auto& [name, values] : found->second) {
                        names.push_back(name);
                    }
                    return names;
                },
                [this](RegistryHive hive, const std::string& key, const std::string& value,
                       RegistryView view) -> std::optional<std::string> {
                    ++reads;
                    const std::string prefix = std::string(_UNINSTALL_KEY) + "\\";
                    EXPECT_EQ(key.rfind(prefix, 0), 0u);
                    // operator[] creates an empty entry for an unknown pair, so the lookup below
                    // needs no check of its own and ends in nullopt.
                    const auto& subkeys = keys[{hive, view}];
                    const auto sub = subkeys.find(key.substr(prefix.size()));
                    if (sub == subkeys.end()) {
                        return std::nullopt;
                    }
                    const auto found = sub->second.find(value);
                    // An absent value gives nullopt, while a stored empty text stays an empty
                    // text.
                    return found == sub->second.end() ? std::nullopt
                                                      : std::optional<std::string>(found->second);
                }};
    }
};

TEST(WindowsWorkflow, RegisteredApplicationsFromBothHivesAndViewsAreMergedAndSorted) {
    testing::TempDir dir;
    testing::EnvGuard env;
    env.set("MCD_TEST_ROOT", dir.path().string());
    testing::write_file(dir / "Shared/shared.exe", "x");
    testing::write_file(dir / "Shared/sub/Helper.exe", "x");
    testing::write_file(dir / "Icons/only-icon.exe", "x");
    testing::write_file(dir / "Shared/readme.txt", "x");
    testing::write_file(dir / "Outside/b.exe", "x");
    // The link leads to b.exe, which is not among the expected paths: the folder walk must not
    // leave the install location through a linked directory.
    fs::create_directory_symlink(dir / "Outside", dir / "Shared/link");

    FakeRegistry registry;
    // Folder and icon both lead to shared.exe, and the entry is registered under two hives, so
    // four routes end at a file that must be listed once.
    const std::map<std::string, std::string> shared{
        {"InstallLocation", "%MCD_TEST_ROOT%/Shared"},
        {"DisplayIcon", "\"" + (dir / "Shared/shared.exe").string() + "\",0"}};
    registry.keys[{RegistryHive::current_user, RegistryView::default_view}]["Shared"] = shared;
    registry.keys[{RegistryHive::local_machine, RegistryView::wow64_32}]["SharedMachine"] = shared;
    // The icon is the only route to this file; the empty location must not be taken for a folder
    // to search.
    registry.keys[{RegistryHive::local_machine, RegistryView::wow64_64}]["Icon"] = {
        {"DisplayIcon", (dir / "Icons/only-icon.exe").string()}, {"InstallLocation", ""}};
    // A missing folder and an icon that is no executable add nothing, and they must not end the
    // search for the other entries.
    registry.keys[{RegistryHive::local_machine, RegistryView::default_view}]["Broken"] = {
        {"InstallLocation", (dir / "missing").string()}, {"DisplayIcon", (dir / "x.ico").string()}};

    const auto found = registered_executables(registry.source());
    EXPECT_THAT(found, ElementsAre(dir / "Icons/only-icon.exe", dir / "Shared/shared.exe",
                                   dir / "Shared/sub/Helper.exe"));
    EXPECT_GT(registry.reads, 0);

    // The stop is requested before the call, so the search must end in the exception instead of
    // returning a list.
    std::stop_source cancel;
    cancel.request_stop();
    EXPECT_THROW(registered_executables(registry.source(), cancel.get_token()), VirusTotalError);
}

// The tilde is resolved against HOME. Taken literally, "~/Apps" would be a path relative to the
// working directory and the tool would not be found.
TEST(WindowsWorkflow, InstallLocationWithTildeIsTheHomeFolder) {
    testing::TempDir dir;
    testing::EnvGuard env;
    env.set("HOME", dir.path().string());
    testing::write_file(dir / "Apps/tool.exe", "x");
    FakeRegistry registry;
    registry.keys[{RegistryHive::current_user, RegistryView::default_view}]["Tilde"] = {
        {"InstallLocation", "~/Apps"}};
    EXPECT_THAT(registered_executables(registry.source()), ElementsAre(dir / "Apps/tool.exe"));
}

#ifndef _WIN32
TEST(WindowsWorkflow, OffWindowsOnlyExistingProgramRootsAreSearched) {
    EXPECT_THAT(installed_application_executables(), IsEmpty());

    testing::TempDir dir;
    testing::EnvGuard env;
    testing::write_file(dir / "pf/A/a.exe", "x");
    testing::write_file(dir / "local/Programs/B/b.exe", "x");
    // Lies outside "Programs", so its absence below shows that only that subfolder of LOCALAPPDATA
    // is searched.
    testing::write_file(dir / "local/Other/c.exe", "x");
    env.set("ProgramFiles", (dir / "pf").string());
    env.set("ProgramFiles(x86)", (dir / "pf").string());  // named twice, searched once
    env.set("LOCALAPPDATA", std::nullopt);
    EXPECT_THAT(all_program_executables(), ElementsAre(dir / "pf/A/a.exe"));

    env.set("LOCALAPPDATA", (dir / "local").string());
    // A root that is set but does not exist is skipped. The hits of the remaining roots are sorted
    // together, which puts "local" before "pf".
    env.set("ProgramFiles(x86)", (dir / "missing").string());
    EXPECT_THAT(all_program_executables(), ElementsAre(dir / "local/Programs/B/b.exe", dir / "pf/A/a.exe"));

    env.set("ProgramFiles", std::nullopt);
    env.set("ProgramFiles(x86)", std::nullopt);
    env.set("LOCALAPPDATA", std::nullopt);
    EXPECT_THAT(all_program_executables(), IsEmpty());
}
#endif

}  // namespace
}  // namespace mcd::core
