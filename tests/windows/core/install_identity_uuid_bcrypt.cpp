// The Windows tests have no MinGW build of OpenSSL, so instead of src/core/install_identity_uuid.cpp they
// link this definition of the same function, which takes its random bytes from BCryptGenRandom. The
// version and variant bits are set as there.
#include "core/install_identity.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <bcrypt.h>

#include <array>
#include <stdexcept>

#include "core/support/text.h"

namespace mcd::core {

std::string InstallationIdentity::new_uuid4() {
    std::array<unsigned char, 16> bytes{};
    const NTSTATUS status = ::BCryptGenRandom(nullptr, bytes.data(), static_cast<ULONG>(bytes.size()),
                                              BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (status < 0) {
        throw std::runtime_error("Zufallszahlen für die Installations-ID sind nicht verfügbar.");
    }
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    const std::string hex =
        support::to_hex(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return *_valid_uuid(hex);
}

}  // namespace mcd::core
