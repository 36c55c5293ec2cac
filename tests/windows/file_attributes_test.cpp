#include "platform/file_attributes.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <vector>

#include "windows_test_support.h"

namespace mcd::platform {
namespace {

using testing::ScratchFolder;

// The mount-point layout of REPARSE_DATA_BUFFER, which only the driver headers declare.
struct MountPointReparseBuffer {
    DWORD reparse_tag;
    WORD reparse_data_length;
    WORD reserved;
    WORD substitute_name_offset;
    WORD substitute_name_length;
    WORD print_name_offset;
    WORD print_name_length;
    // followed by the substitute name and the print name, each with a terminating null
};

// Turns a new folder into a directory junction pointing at `target` (what `mklink /J` does); returns the
// Windows error code, ERROR_SUCCESS when it worked.
DWORD make_junction(const std::filesystem::path& junction, const std::filesystem::path& target) {
    std::filesystem::create_directory(junction);
    const std::wstring substitute = L"\\??\\" + target.wstring();
    const std::wstring print = target.wstring();
    const std::size_t names_size = (substitute.size() + 1 + print.size() + 1) * sizeof(wchar_t);
    std::vector<std::byte> buffer(sizeof(MountPointReparseBuffer) + names_size);
    auto* header = reinterpret_cast<MountPointReparseBuffer*>(buffer.data());
    header->reparse_tag = IO_REPARSE_TAG_MOUNT_POINT;
    header->reparse_data_length = static_cast<WORD>(8 + names_size);
    header->substitute_name_offset = 0;
    header->substitute_name_length = static_cast<WORD>(substitute.size() * sizeof(wchar_t));
    header->print_name_offset = static_cast<WORD>((substitute.size() + 1) * sizeof(wchar_t));
    header->print_name_length = static_cast<WORD>(print.size() * sizeof(wchar_t));
    auto* names = reinterpret_cast<wchar_t*>(buffer.data() + sizeof(MountPointReparseBuffer));
    std::copy(substitute.begin(), substitute.end(), names);
    std::copy(print.begin(), print.end(), names + substitute.size() + 1);

    HANDLE folder = ::CreateFileW(junction.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (folder == INVALID_HANDLE_VALUE) {
        return ::GetLastError();
    }
    DWORD returned = 0;
    const BOOL made = ::DeviceIoControl(folder, FSCTL_SET_REPARSE_POINT, buffer.data(),
                                        static_cast<DWORD>(buffer.size()), nullptr, 0, &returned, nullptr);
    const DWORD error = made ? ERROR_SUCCESS : ::GetLastError();
    ::CloseHandle(folder);
    return error;
}

TEST(FileAttributes, PlainEntriesAndMissingPathsAreNoReparsePoints) {
    const ScratchFolder scratch;
    const auto folder = scratch.path() / "Ordner";
    const auto file = scratch.path() / "Datei.exe";
    std::filesystem::create_directory(folder);
    std::ofstream(file) << "x";
    EXPECT_FALSE(is_reparse_point(folder));
    EXPECT_FALSE(is_reparse_point(file));
    EXPECT_FALSE(is_reparse_point(scratch.path() / "fehlt"));
}

// Made by the build with `ln -s`: Wine shows a Unix symbolic link to a folder as a reparse point, which
// is the case this layer must catch when a folder walk meets a link.
TEST(FileAttributes, FolderLinkOfTheFileSystemIsAReparsePoint) {
    const auto links = testing::fixture_path("links");
    ASSERT_TRUE(std::filesystem::is_directory(links / "Ziel")) << links.string();
    EXPECT_TRUE(is_reparse_point(links / "Ordner-Link"));
    // The link's own attributes count, not its target's or what lies behind it.
    EXPECT_FALSE(is_reparse_point(links / "Ziel"));
    EXPECT_FALSE(is_reparse_point(links / "Ordner-Link" / "app.exe"));
}

TEST(FileAttributes, SymbolicLinksMadeHereAreReparsePoints) {
    const ScratchFolder scratch;
    const auto target = scratch.path() / "Ziel";
    std::filesystem::create_directory(target);
    std::ofstream(target / "app.exe") << "x";
    const auto folder_link = scratch.path() / "Verknüpfung";
    const auto file_link = scratch.path() / "app-link.exe";
    const DWORD unprivileged = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
    if (!::CreateSymbolicLinkW(folder_link.c_str(), target.c_str(),
                               SYMBOLIC_LINK_FLAG_DIRECTORY | unprivileged)) {
        ASSERT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_PRIVILEGE_NOT_HELD));
        GTEST_SKIP() << "Symbolische Verknüpfungen brauchen hier Administrator- oder Entwicklerrechte.";
    }
    if (::GetFileAttributesW(folder_link.c_str()) == INVALID_FILE_ATTRIBUTES) {
        GTEST_SKIP() << "CreateSymbolicLinkW meldet Erfolg, legt aber nichts an (Wine).";
    }
    ASSERT_TRUE(::CreateSymbolicLinkW(file_link.c_str(), (target / "app.exe").c_str(), unprivileged))
        << ::GetLastError();

    EXPECT_TRUE(is_reparse_point(folder_link));
    EXPECT_TRUE(is_reparse_point(file_link));
    EXPECT_FALSE(is_reparse_point(target));
    EXPECT_FALSE(is_reparse_point(folder_link / "app.exe"));
}

TEST(FileAttributes, DirectoryJunctionIsAReparsePoint) {
    const ScratchFolder scratch;
    const auto target = scratch.path() / "Ziel";
    std::filesystem::create_directory(target);
    const auto junction = scratch.path() / "Abzweig";
    if (const DWORD error = make_junction(junction, target); error != ERROR_SUCCESS) {
        ASSERT_EQ(error, static_cast<DWORD>(ERROR_NOT_SUPPORTED)) << error;
        GTEST_SKIP()
            << "Das Dateisystem kann keine Abzweigungen anlegen (Wine: FSCTL_SET_REPARSE_POINT fehlt).";
    }
    EXPECT_TRUE(is_reparse_point(junction));
    EXPECT_FALSE(is_reparse_point(target));
}

}  // namespace
}  // namespace mcd::platform
