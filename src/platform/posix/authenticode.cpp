#include "platform/authenticode.h"

namespace mcd::platform {

SignatureCheck verify_authenticode(const std::filesystem::path&) {
    return {"Nicht verfügbar", ""};
}

}  // namespace mcd::platform
