#include "core/setup/install_identity.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace mcd::core {
namespace {

using testing::TempDir;

class MemoryRegistry final : public RegistryAccess {
  public:
    std::optional<std::string> read() override { return value; }
    void write(const std::string& v) override {
        value = v;
        ++writes;
    }
    std::optional<std::string> value;
    int writes = 0;
};

const std::string KNOWN = "0f8fad5b-d9cb-469f-a165-70867728950e";
const std::string OTHER = "7c9e6679-7425-40de-944b-e07fc1f90ae7";

TEST(InstallationIdentity, UuidForms) {
    EXPECT_EQ(InstallationIdentity::_valid_uuid("{0F8FAD5B-D9CB-469F-A165-70867728950E}"), KNOWN);
    EXPECT_EQ(InstallationIdentity::_valid_uuid("0f8fad5bd9cb469fa16570867728950e"), KNOWN);
    EXPECT_EQ(InstallationIdentity::_valid_uuid(" " + KNOWN + "\n"), KNOWN);
    EXPECT_FALSE(InstallationIdentity::_valid_uuid("c232ab00-9414-11ec-b3c8-9f6bdeced846"));  // version 1
    EXPECT_FALSE(InstallationIdentity::_valid_uuid("0f8fad5b-d9cb-469f-c165-70867728950e"));  // wrong variant
    EXPECT_FALSE(InstallationIdentity::_valid_uuid(""));
    EXPECT_FALSE(InstallationIdentity::_valid_uuid(std::nullopt));
    EXPECT_FALSE(InstallationIdentity::_valid_uuid("0f8fad5b-d9cb-469f-a165-70867728950"));
    const std::string fresh = InstallationIdentity::new_uuid4();
    EXPECT_EQ(InstallationIdentity::_valid_uuid(fresh), fresh);
    EXPECT_NE(fresh, InstallationIdentity::new_uuid4());
}

TEST(InstallationIdentity, FirstStartStoresBothAndSecondCallWritesNothing) {
    TempDir dir;
    auto registry = std::make_shared<MemoryRegistry>();
    InstallationIdentity identity(dir / "installation-id.txt", registry);
    const std::string id = identity.get_or_create();
    EXPECT_EQ(registry->value, id);
    EXPECT_EQ(testing::read_file(dir / "installation-id.txt"), id + "\n");
    const auto before = std::filesystem::last_write_time(dir / "installation-id.txt");
    EXPECT_EQ(identity.get_or_create(), id);
    EXPECT_EQ(registry->writes, 1);
    EXPECT_EQ(std::filesystem::last_write_time(dir / "installation-id.txt"), before);
    EXPECT_FALSE(std::filesystem::exists(dir / "installation-id.tmp"));
}

TEST(InstallationIdentity, EachSideRestoresTheOther) {
    TempDir dir;
    const auto file = dir / "installation-id.txt";
    auto registry = std::make_shared<MemoryRegistry>();
    InstallationIdentity identity(file, registry);

    testing::write_file(file, KNOWN + "\n");  // registry lost
    EXPECT_EQ(identity.get_or_create(), KNOWN);
    EXPECT_EQ(registry->value, KNOWN);

    testing::write_file(file, "kaputt");  // file damaged
    EXPECT_EQ(identity.get_or_create(), KNOWN);
    EXPECT_EQ(testing::read_file(file), KNOWN + "\n");

    registry->value = "{" + OTHER + "}";  // both valid and different: the registry wins, unchanged
    const int writes = registry->writes;
    EXPECT_EQ(identity.get_or_create(), OTHER);
    EXPECT_EQ(testing::read_file(file), OTHER + "\n");
    EXPECT_EQ(registry->writes, writes);

    registry->value = "c232ab00-9414-11ec-b3c8-9f6bdeced846";  // version 1: replaced from the file
    EXPECT_EQ(identity.get_or_create(), OTHER);
    EXPECT_EQ(registry->value, OTHER);

    testing::write_file(file, "\xC3\xA4" + KNOWN);  // not ASCII: absent
    EXPECT_FALSE(identity._read_file());
}

}  // namespace
}  // namespace mcd::core
