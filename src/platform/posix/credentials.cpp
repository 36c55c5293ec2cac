#include "platform/credentials.h"

#include <libsecret/secret.h>

#include <memory>

namespace mcd::platform {

namespace {

const char* const STORE_NAME = "Schlüsselbund (Secret Service)";
const char* const ITEM_LABEL = "Merlicon-Desk: VirusTotal-API-Schlüssel";

// The schema's name is stored with the item ("xdg:schema"), so other tools find it by that name too.
const SecretSchema* api_key_schema() {
    static const SecretSchema schema = [] {
        SecretSchema made{};
        made.name = CREDENTIAL_SCHEMA;
        made.flags = SECRET_SCHEMA_NONE;
        made.attributes[0].name = "account";
        made.attributes[0].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
        return made;
    }();
    return &schema;
}

struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using ErrorOwner = std::unique_ptr<GError, ErrorFree>;

// The secret is wiped from memory when it is freed.
struct SecretFree {
    void operator()(gchar* secret) const { secret_password_free(secret); }
};
using SecretOwner = std::unique_ptr<gchar, SecretFree>;

// The service's own words in brackets, or nothing.
std::string detail(const GError* error) {
    if (error == nullptr || error->message == nullptr || *error->message == '\0') {
        return {};
    }
    return " (" + std::string(error->message) + ")";
}

}  // namespace

CredentialLookup read_api_key_credential() {
    GError* raw_error = nullptr;
    SecretOwner secret(secret_password_lookup_sync(api_key_schema(), nullptr, &raw_error, "account",
                                                   CREDENTIAL_ACCOUNT, nullptr));
    const ErrorOwner error(raw_error);
    CredentialLookup lookup;
    if (error) {
        lookup.state = CredentialState::unavailable;
        lookup.problem =
            std::string("Der ") + STORE_NAME + " ist nicht erreichbar" + detail(error.get()) + ".";
        return lookup;
    }
    if (!secret) {
        return lookup;
    }
    lookup.state = CredentialState::found;
    lookup.secret = secret.get();
    return lookup;
}

void store_api_key_credential(const std::string& secret) {
    GError* raw_error = nullptr;
    const gboolean stored =
        secret_password_store_sync(api_key_schema(), SECRET_COLLECTION_DEFAULT, ITEM_LABEL, secret.c_str(),
                                   nullptr, &raw_error, "account", CREDENTIAL_ACCOUNT, nullptr);
    const ErrorOwner error(raw_error);
    if (error || !stored) {
        throw CredentialError("Der API-Schlüssel konnte nicht im " + std::string(STORE_NAME) +
                              " gespeichert werden" + detail(error.get()) + ".");
    }
}

bool remove_api_key_credential() {
    GError* raw_error = nullptr;
    const gboolean removed = secret_password_clear_sync(api_key_schema(), nullptr, &raw_error, "account",
                                                        CREDENTIAL_ACCOUNT, nullptr);
    const ErrorOwner error(raw_error);
    if (error) {
        throw CredentialError("Der API-Schlüssel konnte nicht aus dem " + std::string(STORE_NAME) +
                              " entfernt werden" + detail(error.get()) + ".");
    }
    return removed != FALSE;
}

std::string credential_store_name() {
    return STORE_NAME;
}

std::string credential_source() {
    return std::string("Schlüsselbund:") + CREDENTIAL_ACCOUNT;
}

}  // namespace mcd::platform
