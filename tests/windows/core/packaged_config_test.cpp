// The configuration as the packaged build has it (compiled with MCD_PACKAGED_BUILD): the data folder
// below LOCALAPPDATA, resources beside the program, every development override ignored.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/setup/config.h"
#include "core/support/text.h"
#include "core_test_support.h"
#include "platform/environment.h"
#include "windows_test_support.h"

namespace mcd::core {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnvironment;

TEST(PackagedBuild, DataDirIsBelowLocalAppDataAndIgnoresOverrides) {
    ASSERT_TRUE(is_packaged_build());
    const platform::testing::ScratchFolder scratch;
    const fs::path local = scratch.path() / L"Lokal \u00C4";
    const ScopedEnvironment local_app_data("LOCALAPPDATA", support::path_to_utf8(local));
    const ScopedEnvironment data("MCD_DATA_DIR", support::path_to_utf8(scratch.path() / L"Entwicklung"));
    const ScopedEnvironment base("MCD_VT_API_BASE", "https://127.0.0.1:8443/api/v3");
    const ScopedEnvironment interval("MCD_DEV_MIN_INTERVAL", "0");

    const fs::path expected = local / L"TidewrightSoftware" / L"MerliconDesk";
    EXPECT_EQ(data_dir(), expected);
    EXPECT_TRUE(fs::is_directory(expected));
    EXPECT_EQ(logs_dir(), expected / L"logs");
    EXPECT_TRUE(fs::is_directory(expected / L"logs"));
    EXPECT_FALSE(fs::exists(scratch.path() / L"Entwicklung"));

    EXPECT_EQ(dev_override("MCD_DATA_DIR"), std::nullopt);
    EXPECT_EQ(vt_api_base(), MCD_VT_API_BASE_DEFAULT);
    EXPECT_EQ(dev_min_interval(), std::nullopt);
    EXPECT_EQ(dev_ca_bundle(), std::nullopt);
}

TEST(PackagedBuild, MissingLocalAppDataIsAnError) {
    for (const std::optional<std::string>& value :
         {std::optional<std::string>{}, std::optional<std::string>{""}, std::optional<std::string>{" \t "}}) {
        SCOPED_TRACE(value ? "'" + *value + "'" : "nicht gesetzt");
        const ScopedEnvironment local_app_data("LOCALAPPDATA", value);
        for (auto* folder_function : {&data_dir, &logs_dir, &cases_dir, &prepared_reports_dir}) {
            try {
                folder_function();
                ADD_FAILURE() << "no exception";
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), "LOCALAPPDATA ist nicht gesetzt.");
            }
        }
    }
}

TEST(PackagedBuild, ResourcesLieBesideTheProgram) {
    const fs::path folder = platform::executable_path().parent_path();
    EXPECT_EQ(project_root(), folder);
    EXPECT_EQ(resource_path("logo-256.png"), folder / L"assets" / L"logo-256.png");
    EXPECT_EQ(resource_path("MerliconDesk.ico"), folder / L"assets" / L"MerliconDesk.ico");
}

}  // namespace
}  // namespace mcd::core
