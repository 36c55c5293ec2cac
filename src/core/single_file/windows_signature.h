#pragma once

#include <filesystem>
#include <string>
#include <utility>

namespace mcd::core {

// (status text, signer) of the file's Authenticode signature: "Gültig", "Gültig (Windows-Katalog)",
// "Nicht signiert", "Signaturfehler 0x…" on Windows, ("Nicht verfügbar", "") elsewhere. The signer is
// never extracted and always empty. No network access, no revocation check.
std::pair<std::string, std::string> verify_authenticode(const std::filesystem::path& file_path);

}  // namespace mcd::core
