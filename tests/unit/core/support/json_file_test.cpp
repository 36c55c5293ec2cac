#include "core/support/json_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "core/support/large_json.h"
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

std::size_t open_descriptors() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

TEST(JsonFile, AFailedFlushClosesTheFileRemovesItAndKeepsTheTarget) {
    TempDir dir;
    const auto target = dir / "ziel.json";
    write_json_file(target, Json{{"alt", true}});
    // A named pipe as the temporary file takes the bytes but cannot be flushed to disk (fsync: EINVAL).
    const auto pipe = dir / "ziel.json.tmp";
    const std::size_t before = open_descriptors();
    for (int attempt = 0; attempt < 3; ++attempt) {
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
        const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        try {
            write_json_file(target, Json{{"neu", true}});
            ADD_FAILURE() << "no error";
        } catch (const std::filesystem::filesystem_error& error) {
            EXPECT_EQ(error.code(), std::errc::invalid_argument) << error.what();
        }
        ::close(reader);
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(pipe)));
    }
    EXPECT_EQ(open_descriptors(), before);
    EXPECT_EQ(read_file(target), "{\n  \"alt\": true\n}\n");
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
    // A value followed by NUL bytes (a file a crash left padded with zeros) and whatever comes after
    // them is no JSON, as the linear reader says too.
    using namespace std::string_literals;
    for (const std::string& text : {"{\"a\": 1}\0\0\0\0"s, "\"a\"\0\0 true, \"b\": 00}"s}) {
        SCOPED_TRACE(text.substr(0, text.find('\0')));
        testing::write_file(dir / "padded.json", text);
        EXPECT_FALSE(read_json_file(dir / "padded.json"));
        EXPECT_FALSE(parse_json(text));
        EXPECT_FALSE(parse_json_linear(text));
    }
}

}  // namespace
}  // namespace mcd::support
