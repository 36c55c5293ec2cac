/*
 * Cleans and checks a pasted API key before handing it to the system's secret store, and makes the
 * short form for display.
 */
#include "core/setup/key_store.h"

#include <stdexcept>

#include "core/setup/config.h"
#include "platform/credentials.h"

namespace mcd::core {

std::string normalized_api_key(std::string_view pasted) {
    std::string key;
    key.reserve(pasted.size());
    for (const char c : pasted) {
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\v' && c != '\f') {
            key += c;
        }
    }
    return key;
}

std::string masked_api_key(std::string_view key) {
    const std::string mask = "••••";
    if (key.size() < 16) {
        return mask;
    }
    // The 16-character minimum keeps substr in range; of a 64-character key, 60 stay hidden.
    return mask + "…" + std::string(key.substr(key.size() - 4));
}

void store_api_key(std::string_view pasted) {
    // Blanks go first, as one inside a wrapped key would fail the length check.
    const std::string key = normalized_api_key(pasted);
    if (!api_key_looks_valid(key)) {
        throw std::invalid_argument(std::string(API_KEY_FORM_PROBLEM));
    }
    platform::store_api_key_credential(key);
}

bool remove_stored_api_key() {
    return platform::remove_api_key_credential();
}

}  // namespace mcd::core
