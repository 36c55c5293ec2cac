#pragma once

// How the HTTP transport names what went wrong: libcurl's codes as German HttpError texts. Internal to the
// transport.

#include <curl/curl.h>

#include <string>

#include "core/support/http.h"

namespace mcd::support::curl {

// Scheme, host and port of an address, in lower case; empty parts when it does not parse.
struct Origin {
    std::string scheme;
    std::string host;
    std::string port;
    bool operator==(const Origin&) const = default;
};
Origin origin_of(const std::string& url);

// "10", "0,5": whole seconds without fraction, others with one decimal and a German comma.
std::string seconds_text(double seconds);

// The error for a failed transfer; `error_buffer` is curl's own detail (may be empty).
HttpError transport_error(CURL* handle, CURLcode code, const char* error_buffer, const std::string& url,
                          const HttpRequest& request);

}  // namespace mcd::support::curl
