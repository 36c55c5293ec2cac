#pragma once

// Helpers shared by the tests of the Windows platform layer (run under Wine or on Windows).

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <filesystem>
#include <string>

namespace mcd::platform::testing {

// A file made during the build beside the test program: fixtures/unsigned.exe, signed.exe, tampered.exe.
std::filesystem::path fixture_path(const std::string& name);

// A text unique to this test process, for mutex, registry and folder names.
std::string unique_suffix();

// A fresh folder below the temporary folder, removed with everything in it when the object ends.
class ScratchFolder {
  public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// The command-line switch under which the test program only tries the instance lock and exits with
// 0 (acquired), 1 (held elsewhere) or 2 (failed); used to check the lock across processes.
inline constexpr char TRY_INSTANCE_LOCK_SWITCH[] = "--try-instance-lock=";
// The same for the data folder lock of the file named after the switch.
inline constexpr char TRY_FOLDER_LOCK_SWITCH[] = "--try-folder-lock=";

// Runs this test program again with one argument and returns its exit code, or -1 when it cannot start.
int run_self(const std::wstring& argument);

}  // namespace mcd::platform::testing
