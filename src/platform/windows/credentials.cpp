#include "platform/credentials.h"

// windows.h (through win32_support.h) must come before wincred.h.
#include "platform/windows/win32_support.h"

#include <wincred.h>

#include <memory>
#include <string>
#include <vector>

namespace mcd::platform {

namespace {

const char* const STORE_NAME = "Windows-Anmeldeinformationsverwaltung";

std::string error_detail(DWORD code) {
    if (code == ERROR_NO_SUCH_LOGON_SESSION) {
        return " (keine Anmeldesitzung, etwa in einem Dienst)";
    }
    return " (Fehler " + std::to_string(code) + ")";
}

// The Credential Manager's own dialog and tools store a generic password as UTF-16; keys stored by other
// means may be single-byte text. Both are read.
std::string blob_text(const BYTE* data, DWORD size) {
    if (data == nullptr || size == 0) {
        return {};
    }
    bool wide = size % 2 == 0;
    for (DWORD i = 1; wide && i < size; i += 2) {
        wide = data[i] == 0;
    }
    if (!wide) {
        return std::string(reinterpret_cast<const char*>(data), size);
    }
    std::wstring text(size / 2, L'\0');
    for (DWORD i = 0; i < size / 2; ++i) {
        text[i] = static_cast<wchar_t>(data[2 * i] | (data[2 * i + 1] << 8));
    }
    std::string utf8 = win32::to_utf8(text);
    SecureZeroMemory(text.data(), text.size() * sizeof(wchar_t));
    return utf8;
}

struct CredentialFree {
    void operator()(PCREDENTIALW credential) const {
        if (credential->CredentialBlob != nullptr) {
            SecureZeroMemory(credential->CredentialBlob, credential->CredentialBlobSize);
        }
        ::CredFree(credential);
    }
};

}  // namespace

CredentialLookup read_api_key_credential() {
    const std::wstring target = win32::to_wide(CREDENTIAL_TARGET);
    PCREDENTIALW raw = nullptr;
    CredentialLookup lookup;
    if (!::CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &raw)) {
        const DWORD code = ::GetLastError();
        if (code != ERROR_NOT_FOUND) {
            lookup.state = CredentialState::unavailable;
            lookup.problem =
                std::string("Die ") + STORE_NAME + " ist nicht erreichbar" + error_detail(code) + ".";
        }
        return lookup;
    }
    const std::unique_ptr<CREDENTIALW, CredentialFree> credential(raw);
    lookup.state = CredentialState::found;
    lookup.secret = blob_text(credential->CredentialBlob, credential->CredentialBlobSize);
    return lookup;
}

void store_api_key_credential(const std::string& secret) {
    std::wstring target = win32::to_wide(CREDENTIAL_TARGET);
    std::wstring user = win32::to_wide(CREDENTIAL_ACCOUNT);
    std::wstring comment = L"Merlicon-Desk: VirusTotal-API-Schl\u00fcssel";
    std::wstring wide = win32::to_wide(secret);
    std::vector<BYTE> blob(wide.size() * 2);
    for (std::size_t i = 0; i < wide.size(); ++i) {
        blob[2 * i] = static_cast<BYTE>(wide[i] & 0xff);
        blob[2 * i + 1] = static_cast<BYTE>((wide[i] >> 8) & 0xff);
    }
    SecureZeroMemory(wide.data(), wide.size() * sizeof(wchar_t));
    CREDENTIALW credential{};
    credential.Type = CRED_TYPE_GENERIC;
    credential.TargetName = target.data();
    credential.Comment = comment.data();
    credential.UserName = user.data();
    credential.CredentialBlobSize = static_cast<DWORD>(blob.size());
    credential.CredentialBlob = blob.data();
    // Kept for this user on this computer only, not carried to other machines with a roaming profile.
    credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
    const BOOL written = ::CredWriteW(&credential, 0);
    const DWORD code = ::GetLastError();
    SecureZeroMemory(blob.data(), blob.size());
    if (!written) {
        throw CredentialError("Der API-Schlüssel konnte nicht in der " + std::string(STORE_NAME) +
                              " gespeichert werden" + error_detail(code) + ".");
    }
}

bool remove_api_key_credential() {
    const std::wstring target = win32::to_wide(CREDENTIAL_TARGET);
    if (::CredDeleteW(target.c_str(), CRED_TYPE_GENERIC, 0)) {
        return true;
    }
    const DWORD code = ::GetLastError();
    if (code == ERROR_NOT_FOUND) {
        return false;
    }
    throw CredentialError("Der API-Schlüssel konnte nicht aus der " + std::string(STORE_NAME) +
                          " entfernt werden" + error_detail(code) + ".");
}

std::string credential_store_name() {
    return STORE_NAME;
}

std::string credential_source() {
    return std::string("Anmeldeinformationen:") + CREDENTIAL_TARGET;
}

}  // namespace mcd::platform
