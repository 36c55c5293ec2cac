#pragma once

#include <filesystem>
#include <string>

namespace mcd::platform {

struct SignatureCheck {
    std::string status;  // "Gültig", "Gültig (Windows-Katalog)", "Nicht signiert", "Signaturfehler 0x…",
                         // or "Nicht verfügbar" off Windows
    std::string signer;  // never extracted: always empty
};

// Embedded Authenticode signature, then a Windows security catalog; no network, no revocation check.
SignatureCheck verify_authenticode(const std::filesystem::path& file_path);

}  // namespace mcd::platform
