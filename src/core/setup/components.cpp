#include "core/setup/components.h"

#include <curl/curl.h>
#include <fmt/format.h>
#include <openssl/crypto.h>
#include <spdlog/version.h>
#include <uriparser/UriBase.h>
#include <utf8proc.h>
#include <zip.h>
#include <nlohmann/json.hpp>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace mcd::core {

std::vector<Component> program_components() {
    std::vector<Component> components;
    const curl_version_info_data* curl = curl_version_info(CURLVERSION_NOW);
    components.push_back({"libcurl", curl != nullptr && curl->version != nullptr ? curl->version : "",
                          "curl-Lizenz (MIT-artig)"});
    components.push_back({"OpenSSL", OpenSSL_version(OPENSSL_VERSION_STRING), "Apache License 2.0"});
    components.push_back({"nlohmann/json",
                          fmt::format("{}.{}.{}", NLOHMANN_JSON_VERSION_MAJOR, NLOHMANN_JSON_VERSION_MINOR,
                                      NLOHMANN_JSON_VERSION_PATCH),
                          "MIT-Lizenz"});
    components.push_back({"simdjson", "", "Apache License 2.0 oder MIT-Lizenz"});
    components.push_back({"PCRE2", fmt::format("{}.{}", PCRE2_MAJOR, PCRE2_MINOR), "BSD-Lizenz"});
    components.push_back({"Gumbo", "", "Apache License 2.0"});
    components.push_back(
        {"uriparser", fmt::format("{}.{}.{}", URI_VER_MAJOR, URI_VER_MINOR, URI_VER_RELEASE), "BSD-Lizenz"});
    components.push_back({"utf8proc", utf8proc_version(), "MIT-Lizenz"});
    components.push_back({"libzip", zip_libzip_version(), "BSD-Lizenz"});
    components.push_back({"spdlog",
                          fmt::format("{}.{}.{}", SPDLOG_VER_MAJOR, SPDLOG_VER_MINOR, SPDLOG_VER_PATCH),
                          "MIT-Lizenz"});
    components.push_back(
        {"{fmt}", fmt::format("{}.{}.{}", FMT_VERSION / 10000, FMT_VERSION / 100 % 100, FMT_VERSION % 100),
         "MIT-Lizenz"});
    components.push_back({"CLI11", "", "BSD-Lizenz"});
#ifndef _WIN32
    components.push_back({"libsecret", "", "GNU LGPL 2.1 oder später"});
#endif
    return components;
}

}  // namespace mcd::core
