#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace mcd::core {

// Where the registry side of the installation identifier lives.
class RegistryAccess {
  public:
    virtual ~RegistryAccess() = default;
    virtual std::optional<std::string> read() = 0;
    virtual void write(const std::string& value) = 0;
};

// HKEY_CURRENT_USER\Software\TidewrightSoftware\MerliconDesk, value "rQ9x7B2m"; inert off Windows.
class WindowsRegistryAccess final : public RegistryAccess {
  public:
    std::optional<std::string> read() override;
    void write(const std::string& value) override;
};

inline constexpr const char* REGISTRY_PATH = "Software\\TidewrightSoftware\\MerliconDesk";
inline constexpr const char* REGISTRY_VALUE = "rQ9x7B2m";

// A random identifier per installation, kept in the registry and in installation-id.txt, each restoring
// the other.
class InstallationIdentity {
  public:
    // Defaults: installation-id.txt in the data folder and the Windows registry.
    explicit InstallationIdentity(std::filesystem::path file_path = {},
                                  std::shared_ptr<RegistryAccess> registry = nullptr);

    std::string get_or_create();

    std::optional<std::string> _read_file() const;
    void _write_file(const std::string& value) const;

    // The canonical form of a version-4 UUID text, or nothing.
    static std::optional<std::string> _valid_uuid(const std::optional<std::string>& value);
    // A new random version-4 UUID in canonical form.
    static std::string new_uuid4();

  private:
    std::filesystem::path file_path_;
    std::shared_ptr<RegistryAccess> registry_;
};

}  // namespace mcd::core
