// The random source of new identifiers, apart from install_identity.cpp so that the rest of the identity
// logic needs no cryptography library: the system's generator on Windows (BCryptGenRandom), OpenSSL's
// elsewhere.
#include "core/setup/install_identity.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <bcrypt.h>
#else
#include <openssl/rand.h>
#endif

#include <array>
#include <stdexcept>

#include "core/support/text.h"

namespace mcd::core {

namespace {

bool fill_random(unsigned char* bytes, std::size_t count) {
#ifdef _WIN32
    return ::BCryptGenRandom(nullptr, bytes, static_cast<ULONG>(count), BCRYPT_USE_SYSTEM_PREFERRED_RNG) >= 0;
#else
    return RAND_bytes(bytes, static_cast<int>(count)) == 1;
#endif
}

}  // namespace

std::string InstallationIdentity::new_uuid4() {
    std::array<unsigned char, 16> bytes{};
    if (!fill_random(bytes.data(), bytes.size())) {
        throw std::runtime_error("Zufallszahlen für die Installations-ID sind nicht verfügbar.");
    }
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    const std::string hex =
        support::to_hex(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return *_valid_uuid(hex);
}

}  // namespace mcd::core
