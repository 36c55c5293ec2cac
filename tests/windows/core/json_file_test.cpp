#include "core/support/json_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "windows_test_support.h"

namespace mcd::support {
namespace {

namespace fs = std::filesystem;

std::vector<std::wstring> folder_names(const fs::path& folder) {
    std::vector<std::wstring> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().wstring());
    }
    return names;
}

// Reads through the wide system call, independent of the library's own path conversions.
std::string read_wide(const fs::path& path) {
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return "<fehlt>";
    }
    std::string content(1 << 16, '\0');
    DWORD read = 0;
    const BOOL ok = ::ReadFile(file, content.data(), static_cast<DWORD>(content.size()), &read, nullptr);
    ::CloseHandle(file);
    content.resize(ok ? read : 0);
    return content;
}

TEST(JsonFileWindows, SecondWriteReplacesTheFirstAndLeavesNoTemporaryFile) {
    const platform::testing::ScratchFolder scratch;
    // A folder and file name outside ASCII, spelled here in UTF-16 so a wrong conversion shows.
    const fs::path folder = scratch.path() / L"Gr\u00FC\u00DFe";
    fs::create_directories(folder);
    const fs::path target = folder / L"Bericht \u2013 \u00E4.json";

    Json first;
    first["name"] = "erste Fassung mit einem l\xC3\xA4ngeren Text";
    first["zahl"] = 1;
    write_json_file(target, first);
    EXPECT_EQ(read_wide(target),
              "{\n  \"name\": \"erste Fassung mit einem l\xC3\xA4ngeren Text\",\n  \"zahl\": 1\n}\n");

    Json second;
    second["name"] = "zweite";
    write_json_file(target, second);
    EXPECT_EQ(read_wide(target), "{\n  \"name\": \"zweite\"\n}\n");
    EXPECT_EQ(folder_names(folder), std::vector<std::wstring>{L"Bericht \u2013 \u00E4.json"});

    // A temporary file of the caller's choice is used and consumed the same way.
    JsonWriteOptions options;
    options.layout = JsonLayout::one_line;
    options.final_newline = false;
    options.temp_path = folder / L"eigene.tmp";
    Json third;
    third["a"] = Json::array({1, 2});
    third["b"] = "\xC3\xB6";
    write_json_file(target, third, options);
    EXPECT_EQ(read_wide(target), "{\"a\": [1, 2], \"b\": \"\xC3\xB6\"}");
    EXPECT_EQ(folder_names(folder), std::vector<std::wstring>{L"Bericht \u2013 \u00E4.json"});
    EXPECT_EQ(read_json_file(target), third);
}

TEST(JsonFileWindows, ReplaceWaitsBrieflyForAnotherHolderToLetGo) {
    const platform::testing::ScratchFolder scratch;
    const fs::path target = scratch.path() / L"kurz gesperrt.json";
    write_file_atomic(target, "alt\n");

    // A reader (a virus scanner, the indexer) holds the file without FILE_SHARE_DELETE for a moment.
    const HANDLE reader = ::CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    std::thread holder([reader] {
        ::Sleep(300);
        ::CloseHandle(reader);
    });
    Json value;
    value["neu"] = true;
    EXPECT_NO_THROW(write_json_file(target, value));
    holder.join();
    EXPECT_EQ(read_wide(target), "{\n  \"neu\": true\n}\n");
    EXPECT_EQ(folder_names(scratch.path()), std::vector<std::wstring>{L"kurz gesperrt.json"});
}

TEST(JsonFileWindows, TargetHeldOpenWithoutDeleteSharingIsNotReplaced) {
    const platform::testing::ScratchFolder scratch;
    const fs::path target = scratch.path() / L"gesperrt.json";
    write_file_atomic(target, "alt\n");

    // Another program reading the file without FILE_SHARE_DELETE, for longer than the writer waits,
    // blocks the replacement on Windows.
    const HANDLE reader = ::CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    try {
        write_file_atomic(target, "neu\n");
        ADD_FAILURE() << "no exception";
    } catch (const fs::filesystem_error& error) {
        const int code = error.code().value();
        EXPECT_TRUE(code == ERROR_SHARING_VIOLATION || code == ERROR_ACCESS_DENIED) << code;
        EXPECT_NE(std::string(error.what()).find("Datei kann nicht ersetzt werden"), std::string::npos)
            << error.what();
        EXPECT_EQ(error.path2(), target);
    }
    ::CloseHandle(reader);
    EXPECT_EQ(read_wide(target), "alt\n");

    // Once the reader is gone the next write goes through.
    write_file_atomic(target, "neu\n");
    EXPECT_EQ(read_wide(target), "neu\n");
    EXPECT_EQ(folder_names(scratch.path()), std::vector<std::wstring>{L"gesperrt.json"});
}

}  // namespace
}  // namespace mcd::support
