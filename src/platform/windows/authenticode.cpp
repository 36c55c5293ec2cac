#include "platform/authenticode.h"

// windows.h (through win32_support.h) must come before the trust headers.
#include "platform/windows/win32_support.h"

#include <mscat.h>
#include <softpub.h>
#include <wintrust.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

namespace mcd::platform {

namespace {

using win32::UniqueHandle;

// Two functions of the catalog API exist only from Windows 8 on and are missing from MinGW's import
// library; they are looked up at run time, and without them there is simply no catalog check.
using AcquireContext2Function = BOOL(WINAPI*)(HCATADMIN*, const GUID*, const WCHAR*,
                                              const CERT_STRONG_SIGN_PARA*, DWORD);
using CalcHashFromFileHandle2Function = BOOL(WINAPI*)(HCATADMIN, HANDLE, DWORD*, BYTE*, DWORD);

struct CatalogFunctions {
    AcquireContext2Function acquire_context2 = nullptr;
    CalcHashFromFileHandle2Function calc_hash_from_file_handle2 = nullptr;

    bool available() const { return acquire_context2 != nullptr && calc_hash_from_file_handle2 != nullptr; }
};

template <typename Function>
Function wintrust_function(HMODULE module, const char* name) {
    if (module == nullptr) {
        return nullptr;
    }
    // Through the generic function type, which converts to any other without a cast-function-type warning.
    const auto generic = reinterpret_cast<void (*)()>(::GetProcAddress(module, name));
    return reinterpret_cast<Function>(generic);
}

const CatalogFunctions& catalog_functions() {
    static const CatalogFunctions functions = [] {
        // WinVerifyTrust is imported from wintrust.dll, so the module is already loaded.
        const HMODULE module = ::GetModuleHandleW(L"wintrust.dll");
        CatalogFunctions found;
        found.acquire_context2 =
            wintrust_function<AcquireContext2Function>(module, "CryptCATAdminAcquireContext2");
        found.calc_hash_from_file_handle2 = wintrust_function<CalcHashFromFileHandle2Function>(
            module, "CryptCATAdminCalcHashFromFileHandle2");
        return found;
    }();
    return functions;
}

// The catalog administrator context, released last.
class CatalogAdminContext {
  public:
    explicit CatalogAdminContext(HCATADMIN handle) : handle_(handle) {}
    ~CatalogAdminContext() {
        if (handle_ != nullptr) {
            ::CryptCATAdminReleaseContext(handle_, 0);
        }
    }
    CatalogAdminContext(const CatalogAdminContext&) = delete;
    CatalogAdminContext& operator=(const CatalogAdminContext&) = delete;

    HCATADMIN get() const { return handle_; }
    HCATADMIN* put() { return &handle_; }

  private:
    HCATADMIN handle_ = nullptr;
};

// A catalog found for a hash, released before the file handle and the administrator context.
class CatalogContext {
  public:
    CatalogContext(HCATADMIN admin, HCATINFO catalog) : admin_(admin), catalog_(catalog) {}
    ~CatalogContext() {
        if (catalog_ != nullptr) {
            ::CryptCATAdminReleaseCatalogContext(admin_, catalog_, 0);
        }
    }
    CatalogContext(const CatalogContext&) = delete;
    CatalogContext& operator=(const CatalogContext&) = delete;

    HCATINFO get() const { return catalog_; }

  private:
    HCATADMIN admin_;
    HCATINFO catalog_;
};

// WinVerifyTrust keeps state between the verifying call and a closing call with the same data; the
// closing call happens however the verification ends.
class TrustVerification {
  public:
    explicit TrustVerification(WINTRUST_DATA& data) : data_(data) {}
    ~TrustVerification() {
        data_.dwStateAction = WTD_STATEACTION_CLOSE;
        ::WinVerifyTrust(nullptr, &action_, &data_);
    }
    TrustVerification(const TrustVerification&) = delete;
    TrustVerification& operator=(const TrustVerification&) = delete;

    LONG verify() {
        data_.dwStateAction = WTD_STATEACTION_VERIFY;
        return ::WinVerifyTrust(nullptr, &action_, &data_);
    }

  private:
    WINTRUST_DATA& data_;
    GUID action_ = WINTRUST_ACTION_GENERIC_VERIFY_V2;
};

// Offline verification: no user interface, no revocation check, only locally cached certificate data.
WINTRUST_DATA offline_trust_data() {
    WINTRUST_DATA data{};
    data.cbStruct = sizeof(data);
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_NONE;
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    data.dwProvFlags = WTD_CACHE_ONLY_URL_RETRIEVAL;
    return data;
}

bool means_no_signature(LONG result) {
    return result == TRUST_E_NOSIGNATURE || result == TRUST_E_SUBJECT_FORM_UNKNOWN ||
           result == TRUST_E_PROVIDER_UNKNOWN;
}

std::wstring upper_hex(const std::vector<BYTE>& bytes) {
    static constexpr wchar_t DIGITS[] = L"0123456789ABCDEF";
    std::wstring text;
    text.reserve(bytes.size() * 2);
    for (const BYTE byte : bytes) {
        text.push_back(DIGITS[byte >> 4]);
        text.push_back(DIGITS[byte & 0x0F]);
    }
    return text;
}

LONG _win_verify(WINTRUST_DATA& trust_data) {
    TrustVerification verification(trust_data);
    return verification.verify();
}

// The trust result of the first security catalog that lists the file's hash, or nothing when no catalog
// check could be made.
std::optional<LONG> _verify_catalog(const std::filesystem::path& file_path) {
    const CatalogFunctions& functions = catalog_functions();
    if (!functions.available()) {
        return std::nullopt;
    }
    // Declared in reverse order of release: catalog context, file handle, administrator context.
    GUID subsystem = DRIVER_ACTION_VERIFY;
    HCATADMIN admin_handle = nullptr;
    if (!functions.acquire_context2(&admin_handle, &subsystem, L"SHA256", nullptr, 0)) {
        return std::nullopt;
    }
    const CatalogAdminContext admin(admin_handle);
    const std::wstring path = file_path.wstring();
    const UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        return std::nullopt;
    }
    DWORD hash_size = 0;
    if (!functions.calc_hash_from_file_handle2(admin.get(), file.get(), &hash_size, nullptr, 0) ||
        hash_size == 0) {
        return std::nullopt;
    }
    std::vector<BYTE> hash(hash_size);
    if (!functions.calc_hash_from_file_handle2(admin.get(), file.get(), &hash_size, hash.data(), 0)) {
        return std::nullopt;
    }
    hash.resize(hash_size);
    // Only the first catalog that lists the hash is used.
    const CatalogContext catalog(
        admin.get(), ::CryptCATAdminEnumCatalogFromHash(admin.get(), hash.data(), hash_size, 0, nullptr));
    if (catalog.get() == nullptr) {
        return std::nullopt;
    }
    CATALOG_INFO catalog_info{};
    catalog_info.cbStruct = sizeof(catalog_info);
    if (!::CryptCATCatalogInfoFromContext(catalog.get(), &catalog_info, 0)) {
        return std::nullopt;
    }
    const std::wstring member_tag = upper_hex(hash);

    WINTRUST_CATALOG_INFO catalog_member{};
    catalog_member.cbStruct = sizeof(catalog_member);
    catalog_member.dwCatalogVersion = 0;
    catalog_member.pcwszCatalogFilePath = catalog_info.wszCatalogFile;
    catalog_member.pcwszMemberTag = member_tag.c_str();
    catalog_member.pcwszMemberFilePath = path.c_str();
    catalog_member.hMemberFile = file.get();
    catalog_member.pbCalculatedFileHash = hash.data();
    catalog_member.cbCalculatedFileHash = hash_size;
    catalog_member.hCatAdmin = admin.get();

    WINTRUST_DATA trust_data = offline_trust_data();
    trust_data.dwUnionChoice = WTD_CHOICE_CATALOG;
    trust_data.pCatalog = &catalog_member;
    return _win_verify(trust_data);
}

}  // namespace

SignatureCheck verify_authenticode(const std::filesystem::path& file_path) {
    const std::wstring path = file_path.wstring();
    WINTRUST_FILE_INFO file_info{};
    file_info.cbStruct = sizeof(file_info);
    file_info.pcwszFilePath = path.c_str();
    file_info.hFile = nullptr;
    file_info.pgKnownSubject = nullptr;

    WINTRUST_DATA trust_data = offline_trust_data();
    trust_data.dwUnionChoice = WTD_CHOICE_FILE;
    trust_data.pFile = &file_info;

    const LONG result = _win_verify(trust_data);
    if (result == 0) {
        return {"Gültig", ""};
    }
    if (means_no_signature(result)) {
        const std::optional<LONG> catalog_result = _verify_catalog(file_path);
        if (catalog_result && *catalog_result == 0) {
            return {"Gültig (Windows-Katalog)", ""};
        }
        return {"Nicht signiert", ""};
    }
    char text[32];
    std::snprintf(text, sizeof(text), "Signaturfehler 0x%08X",
                  static_cast<unsigned>(static_cast<std::uint32_t>(result)));
    return {text, ""};
}

}  // namespace mcd::platform
