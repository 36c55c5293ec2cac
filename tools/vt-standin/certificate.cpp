#include "certificate.h"

#include <stdexcept>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

namespace mcd::standin {
namespace {

constexpr long VALID_BEFORE_SECONDS = 3600;          // tolerate small clock differences
constexpr long VALID_FOR_SECONDS = 30L * 24 * 3600;  // far longer than any test or demo

[[noreturn]] void fail(const char* what) {
    const unsigned long code = ERR_get_error();
    std::string text = std::string("certificate: ") + what;
    if (code != 0) {
        char buffer[256] = {};
        ERR_error_string_n(code, buffer, sizeof buffer);
        text += " (";
        text += buffer;
        text += ")";
    }
    throw std::runtime_error(text);
}

EvpKeyPtr make_p256_key() {
    EvpKeyPtr key(EVP_EC_gen("P-256"));
    if (!key) {
        fail("EC key generation failed");
    }
    return key;
}

void set_random_serial(X509* cert) {
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1) {
        fail("no random bytes for the serial number");
    }
    bytes[0] &= 0x7f;  // serial numbers must be positive
    std::unique_ptr<BIGNUM, decltype(&BN_free)> number(BN_bin2bn(bytes, sizeof bytes, nullptr), &BN_free);
    if (!number || BN_to_ASN1_INTEGER(number.get(), X509_get_serialNumber(cert)) == nullptr) {
        fail("serial number");
    }
}

void set_name(X509* cert) {
    X509_NAME* name = X509_get_subject_name(cert);
    const auto add = [name](const char* field, const char* value) {
        if (X509_NAME_add_entry_by_txt(name, field, MBSTRING_ASC,
                                       reinterpret_cast<const unsigned char*>(value), -1, -1, 0) != 1) {
            fail("subject name");
        }
    };
    add("O", "Merlicon-Desk test stand-in");
    add("CN", "127.0.0.1");
    if (X509_set_issuer_name(cert, name) != 1) {
        fail("issuer name");
    }
}

void add_extension(X509* cert, X509V3_CTX* context, int nid, const char* value) {
    std::unique_ptr<X509_EXTENSION, decltype(&X509_EXTENSION_free)> extension(
        X509V3_EXT_conf_nid(nullptr, context, nid, value), &X509_EXTENSION_free);
    if (!extension || X509_add_ext(cert, extension.get(), -1) != 1) {
        fail("extension");
    }
}

}  // namespace

std::string ServerCertificate::cert_pem() const {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
    if (!bio || PEM_write_bio_X509(bio.get(), cert.get()) != 1) {
        fail("PEM output");
    }
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(size));
}

ServerCertificate make_server_certificate() {
    ServerCertificate result{make_p256_key(), X509Ptr(X509_new())};
    X509* cert = result.cert.get();
    if (cert == nullptr || X509_set_version(cert, 2) != 1) {
        fail("certificate object");
    }
    set_random_serial(cert);
    if (X509_gmtime_adj(X509_getm_notBefore(cert), -VALID_BEFORE_SECONDS) == nullptr ||
        X509_gmtime_adj(X509_getm_notAfter(cert), VALID_FOR_SECONDS) == nullptr) {
        fail("validity");
    }
    set_name(cert);
    if (X509_set_pubkey(cert, result.key.get()) != 1) {
        fail("public key");
    }

    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
    add_extension(cert, &context, NID_basic_constraints, "critical,CA:TRUE");
    add_extension(cert, &context, NID_key_usage, "critical,digitalSignature,keyCertSign");
    add_extension(cert, &context, NID_ext_key_usage, "serverAuth");
    add_extension(cert, &context, NID_subject_key_identifier, "hash");
    add_extension(cert, &context, NID_authority_key_identifier, "keyid:always");
    add_extension(cert, &context, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");

    if (X509_sign(cert, result.key.get(), EVP_sha256()) == 0) {
        fail("signature");
    }
    return result;
}

}  // namespace mcd::standin
