#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace mcd::testing {

// A fresh folder below the system's temporary folder, removed with everything in it at the end.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

// Sets (or removes) environment variables for the lifetime of the object and restores them afterwards.
class EnvGuard {
  public:
    EnvGuard() = default;
    ~EnvGuard();
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;
    void set(const std::string& name, const std::optional<std::string>& value);

  private:
    std::map<std::string, std::optional<std::string>> saved_;
};

void write_file(const std::filesystem::path& path, const std::string& content);
std::string read_file(const std::filesystem::path& path);

// Whether file modes stop this process: false for root with CAP_DAC_OVERRIDE, true for ordinary users and for
// root started without that capability (scripts/test does so). Tests of unreadable files skip when false.
bool file_modes_bind();
inline constexpr const char* FILE_MODES_DO_NOT_BIND =
    "file modes do not stop this process (root with CAP_DAC_OVERRIDE); scripts/test runs the tests without "
    "it";

// A small file system of its own (a tmpfs of `kib` KiB) mounted on a fresh folder, for tests of a full
// disk; unmounted at the end. Needs the right to mount (root); mounted() says whether it worked.
class SmallDisk {
  public:
    explicit SmallDisk(int kib);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool mounted() const { return mounted_; }
    const std::filesystem::path& path() const { return dir_.path(); }
    std::filesystem::path operator/(const std::string& name) const { return dir_ / name; }
    // Takes every free byte with one file ("fill") so that the next write fails; free() removes it.
    void fill() const;
    void free() const;

  private:
    TempDir dir_;
    bool mounted_ = false;
};
inline constexpr const char* SMALL_DISK_UNAVAILABLE =
    "no tmpfs can be mounted here (it needs root); the full-disk tests run as root";

struct ProcessResult {
    int status = -1;  // exit status, or 128 + signal
    std::string out;
    std::string err;
};

struct ProcessOptions {
    std::filesystem::path working_dir;                      // empty: the current one
    std::map<std::string, std::optional<std::string>> env;  // changes to the inherited environment
    std::string stdin_text;
    int timeout_seconds = 120;
};

// Runs a program (no shell) and collects its output.
ProcessResult run_process(const std::filesystem::path& program, const std::vector<std::string>& args,
                          const ProcessOptions& options = {});

}  // namespace mcd::testing
