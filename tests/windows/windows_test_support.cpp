#include "windows_test_support.h"

#include <atomic>
#include <system_error>

#include "platform/environment.h"

namespace mcd::platform::testing {

std::filesystem::path fixture_path(const std::string& name) {
    return executable_path().parent_path() / "fixtures" / name;
}

std::string unique_suffix() {
    return std::to_string(::GetCurrentProcessId());
}

ScratchFolder::ScratchFolder() {
    static std::atomic<int> counter{0};
    path_ = temp_directory() / ("mcd-windows-test-" + unique_suffix() + "-" + std::to_string(++counter));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
}

ScratchFolder::~ScratchFolder() {
    std::error_code ec;
    // remove_all does not follow links, so linked targets outside the folder stay untouched.
    std::filesystem::remove_all(path_, ec);
}

int run_self(const std::wstring& argument) {
    const std::wstring program = executable_path().wstring();
    std::wstring command_line = L"\"" + program + L"\" " + argument;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &startup, &process)) {
        return -1;
    }
    ::CloseHandle(process.hThread);
    ::WaitForSingleObject(process.hProcess, 60000);
    DWORD exit_code = 0;
    const bool known = ::GetExitCodeProcess(process.hProcess, &exit_code) && exit_code != STILL_ACTIVE;
    ::CloseHandle(process.hProcess);
    return known ? static_cast<int>(exit_code) : -1;
}

}  // namespace mcd::platform::testing
