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

// Turns an empty folder into a directory junction pointing at `target` (what `mklink /J` does).
bool make_junction(const std::filesystem::path& junction, const std::filesystem::path& target) {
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
        return false;
    }
    DWORD returned = 0;
    const BOOL made = ::DeviceIoControl(folder, FSCTL_SET_REPARSE_POINT, buffer.data(),
                                        static_cast<DWORD>(buffer.size()), nullptr, 0, &returned, nullptr);
    ::CloseHandle(folder);
    return made != FALSE;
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

TEST(FileAttributes, SymbolicLinksToFolderAndFileAreReparsePoints) {
    const ScratchFolder scratch;
    const auto target = scratch.path() / "Ziel";
    std::filesystem::create_directory(target);
    std::ofstream(target / "app.exe") << "x";
    const auto folder_link = scratch.path() / "Verknüpfung";
    const auto file_link = scratch.path() / "app-link.exe";
    ASSERT_TRUE(
        ::CreateSymbolicLinkW(folder_link.c_str(), target.c_str(),
                              SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE))
        << ::GetLastError();
    ASSERT_TRUE(::CreateSymbolicLinkW(file_link.c_str(), (target / "app.exe").c_str(),
                                      SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE))
        << ::GetLastError();

    EXPECT_TRUE(is_reparse_point(folder_link));
    EXPECT_TRUE(is_reparse_point(file_link));
    // The link's own attributes count, not its target's.
    EXPECT_FALSE(is_reparse_point(target));
    EXPECT_FALSE(is_reparse_point(folder_link / "app.exe"));
}

TEST(FileAttributes, DirectoryJunctionIsAReparsePoint) {
    const ScratchFolder scratch;
    const auto target = scratch.path() / "Ziel";
    std::filesystem::create_directory(target);
    const auto junction = scratch.path() / "Abzweig";
    ASSERT_TRUE(make_junction(junction, target)) << ::GetLastError();
    EXPECT_TRUE(is_reparse_point(junction));
    EXPECT_FALSE(is_reparse_point(target));
}

}  // namespace
}  // namespace mcd::platform
