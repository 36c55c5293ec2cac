#pragma once

#include <memory>
#include <string>

#include <openssl/evp.h>
#include <openssl/x509.h>

namespace mcd::standin {

struct EvpKeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct X509Deleter {
    void operator()(X509* cert) const { X509_free(cert); }
};
using EvpKeyPtr = std::unique_ptr<EVP_PKEY, EvpKeyDeleter>;
using X509Ptr = std::unique_ptr<X509, X509Deleter>;

// A fresh self-signed server certificate for 127.0.0.1 and localhost. It is marked as a CA so that
// clients can use it directly as their only trust anchor.
struct ServerCertificate {
    EvpKeyPtr key;
    X509Ptr cert;

    // The certificate in PEM form (no key).
    std::string cert_pem() const;
};

// Throws std::runtime_error when OpenSSL refuses a step.
ServerCertificate make_server_certificate();

}  // namespace mcd::standin
