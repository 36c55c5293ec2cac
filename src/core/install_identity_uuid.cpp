// The random source of new identifiers, apart from install_identity.cpp so that the rest of the identity
// logic carries no OpenSSL dependency (the Windows tests link it with a random source of their own).
#include "core/install_identity.h"

#include <openssl/rand.h>

#include <array>
#include <stdexcept>

#include "core/support/text.h"

namespace mcd::core {

std::string InstallationIdentity::new_uuid4() {
    std::array<unsigned char, 16> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        throw std::runtime_error("Zufallszahlen für die Installations-ID sind nicht verfügbar.");
    }
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    const std::string hex =
        support::to_hex(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return *_valid_uuid(hex);
}

}  // namespace mcd::core
