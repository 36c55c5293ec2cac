#pragma once

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "curl_session.h"
#include "standin_process.h"

namespace mcd::standin_test {

inline std::filesystem::path data_dir() {
    return MCD_STANDIN_DATA_DIR;
}

inline std::string sha256_hex(const std::string& content) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(content.data(), content.size(), digest, &length, EVP_sha256(), nullptr);
    std::string text;
    static constexpr char DIGITS[] = "0123456789abcdef";
    for (unsigned int i = 0; i < length; ++i) {
        text += DIGITS[digest[i] >> 4];
        text += DIGITS[digest[i] & 0x0f];
    }
    return text;
}

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_file(const std::filesystem::path& path, const std::string& content) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

// A fresh folder per test, removed afterwards.
class TempDir {
  public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vt-standin-test-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// Starts a stand-in for one test and offers a client that trusts it.
class StandinTest : public ::testing::Test {
  protected:
    void start(mcd::testing::StandinOptions options = {}) {
        standin_.emplace(MCD_VT_STANDIN_BINARY, temp_.path() / "state", std::move(options));
        client_.emplace(standin_->ca_path(), standin_->api_key());
    }
    void start_with_fixture(mcd::testing::StandinOptions options = {}) {
        options.fixture = data_dir() / "fixture.json";
        start(std::move(options));
    }

    mcd::testing::StandinProcess& standin() { return *standin_; }
    CurlSession& client() { return *client_; }
    std::string api(const std::string& endpoint) const { return standin_->base_url() + endpoint; }

    static nlohmann::json json_of(const HttpAnswer& answer) { return nlohmann::json::parse(answer.body); }

    TempDir temp_;
    std::optional<mcd::testing::StandinProcess> standin_;
    std::optional<CurlSession> client_;
};

inline constexpr const char* FLAGGED_SHA = "6c18dcce4f8c437979598748a7694c2c5a18580a0338136ff15e2de55e10b077";
inline constexpr const char* CLEAN_SHA = "1ffb08b690b09eced0c12631081e31fa999ac94a3130c6b6f3da3689d0a2c2a2";
inline constexpr const char* HIDDEN_SHA = "d3ad8660613a90cdc69ef543df0fae229cb4b2e42d9bbf0af52b90928857e1ce";

}  // namespace mcd::standin_test
