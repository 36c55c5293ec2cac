#pragma once
// A small libcurl client for the stand-in's own tests: one easy handle per request, TLS verified
// against the stand-in's certificate only.

#include <curl/curl.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace mcd::standin_test {

struct HttpAnswer {
    CURLcode code = CURLE_OK;
    long status = 0;
    std::string body;
    std::map<std::string, std::string> headers;  // names in lower case
    std::chrono::milliseconds elapsed{0};

    bool transport_failed() const { return code != CURLE_OK; }
    // The header's value, empty when absent (name in lower case).
    std::string header(const std::string& name) const {
        const auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
};

struct Upload {
    std::string part_name = "file";
    std::string file_name;
    std::string content;
};

class CurlSession {
  public:
    CurlSession(std::filesystem::path ca_path, std::string api_key)
        : ca_path_(std::move(ca_path)), api_key_(std::move(api_key)) {}

    HttpAnswer get(const std::string& url, std::vector<std::string> headers = {},
                   long timeout_ms = 10000) const {
        return perform(url, "GET", nullptr, std::move(headers), timeout_ms);
    }
    HttpAnswer post(const std::string& url, long timeout_ms = 10000) const {
        return perform(url, "POST", nullptr, {}, timeout_ms);
    }
    HttpAnswer post_file(const std::string& url, const Upload& upload, long timeout_ms = 10000) const {
        return perform(url, "POST", &upload, {}, timeout_ms);
    }

    void set_api_key(std::string key) { api_key_ = std::move(key); }

  private:
    struct EasyDeleter {
        void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
    };
    struct MimeDeleter {
        void operator()(curl_mime* mime) const { curl_mime_free(mime); }
    };
    struct ListDeleter {
        void operator()(curl_slist* list) const { curl_slist_free_all(list); }
    };

    static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* target) {
        static_cast<std::string*>(target)->append(data, size * count);
        return size * count;
    }
    static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* target) {
        const std::string line(data, size * count);
        const auto colon = line.find(':');
        if (colon != std::string::npos) {
            std::string name = line.substr(0, colon);
            for (char& c : name) {
                c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
            }
            const auto start = line.find_first_not_of(' ', colon + 1);
            const auto end = line.find_last_not_of("\r\n");
            (*static_cast<std::map<std::string, std::string>*>(target))[name] =
                start == std::string::npos || end < start ? "" : line.substr(start, end - start + 1);
        }
        return size * count;
    }

    HttpAnswer perform(const std::string& url, const char* method, const Upload* upload,
                       std::vector<std::string> extra_headers, long timeout_ms) const {
        HttpAnswer answer;
        std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
        std::unique_ptr<curl_slist, ListDeleter> headers;
        const auto add_header = [&headers](const std::string& line) {
            curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
            static_cast<void>(headers.release());
            headers.reset(grown);
        };
        add_header("accept: application/json");
        if (!api_key_.empty()) {
            add_header("x-apikey: " + api_key_);
        }
        for (const std::string& line : extra_headers) {
            add_header(line);
        }
        CURL* handle = easy.get();
        curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
        curl_easy_setopt(handle, CURLOPT_CAINFO, ca_path_.c_str());
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
        curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, timeout_ms);
        curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &CurlSession::on_body);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &answer.body);
        curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &CurlSession::on_header);
        curl_easy_setopt(handle, CURLOPT_HEADERDATA, &answer.headers);
        std::unique_ptr<curl_mime, MimeDeleter> mime;
        if (upload != nullptr) {
            mime.reset(curl_mime_init(handle));
            curl_mimepart* part = curl_mime_addpart(mime.get());
            curl_mime_name(part, upload->part_name.c_str());
            curl_mime_data(part, upload->content.data(), upload->content.size());
            curl_mime_filename(part, upload->file_name.c_str());
            curl_mime_type(part, "application/octet-stream");
            curl_easy_setopt(handle, CURLOPT_MIMEPOST, mime.get());
        } else if (std::string(method) == "POST") {
            curl_easy_setopt(handle, CURLOPT_POST, 1L);
            curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE, 0L);
        }
        const auto started = std::chrono::steady_clock::now();
        answer.code = curl_easy_perform(handle);
        answer.elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &answer.status);
        return answer;
    }

    std::filesystem::path ca_path_;
    std::string api_key_;
};

}  // namespace mcd::standin_test
