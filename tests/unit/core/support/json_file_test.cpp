#include "core/support/json_file.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace mcd::support {
namespace {

using testing::read_file;
using testing::TempDir;

TEST(JsonFile, IndentedAndOneLineLayouts) {
    Json value = Json::object();
    value["date_utc"] = "2026-12-15";
    value["requests"] = 3;
    value["name"] = "Prüfung";
    value["list"] = Json::array({1, "x"});
    EXPECT_EQ(dump_json(value, JsonLayout::one_line),
              R"({"date_utc": "2026-12-15", "requests": 3, "name": "Prüfung", "list": [1, "x"]})");
    EXPECT_EQ(dump_json(value),
              "{\n  \"date_utc\": \"2026-12-15\",\n  \"requests\": 3,\n  \"name\": \"Prüfung\",\n"
              "  \"list\": [\n    1,\n    \"x\"\n  ]\n}");
}

TEST(JsonFile, InvalidUtf8IsReplacedNotThrown) {
    Json value = Json::object();
    value["file"] = std::string("bad\xff\xfe name");
    EXPECT_EQ(dump_json(value, JsonLayout::one_line), "{\"file\": \"bad\xEF\xBF\xBD\xEF\xBF\xBD name\"}");
}

TEST(JsonFile, AtomicWriteReplacesTargetAndLeavesNoTemporaryFile) {
    TempDir dir;
    const auto target = dir / "state.json";
    write_json_file(target, Json{{"a", 1}});
    write_json_file(target, Json{{"a", 2}}, {JsonLayout::one_line, false, dir / "custom.tmp"});
    EXPECT_EQ(read_file(target), "{\"a\": 2}");
    EXPECT_FALSE(std::filesystem::exists(dir / "custom.tmp"));
    EXPECT_FALSE(std::filesystem::exists(dir / "state.json.tmp"));
    write_json_file(target, Json{{"a", 3}});
    EXPECT_EQ(read_file(target), "{\n  \"a\": 3\n}\n");
}

TEST(JsonFile, WriteIntoMissingFolderThrowsFilesystemError) {
    TempDir dir;
    EXPECT_THROW(write_json_file(dir / "missing" / "x.json", Json::object()),
                 std::filesystem::filesystem_error);
}

TEST(JsonFile, UnreadableOrDamagedFilesReadAsNothing) {
    TempDir dir;
    testing::write_file(dir / "broken.json", "{\"a\": ");
    EXPECT_FALSE(read_json_file(dir / "broken.json"));
    EXPECT_FALSE(read_json_file(dir / "missing.json"));
    EXPECT_FALSE(read_json_file(dir.path()));
    testing::write_file(dir / "ok.json", "[1, 2]");
    ASSERT_TRUE(read_json_file(dir / "ok.json"));
    EXPECT_TRUE(read_json_file(dir / "ok.json")->is_array());
}

}  // namespace
}  // namespace mcd::support
