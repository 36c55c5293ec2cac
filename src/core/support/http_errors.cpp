#include "core/support/http_errors.h"

#include <cmath>
#include <cstdio>

#include "core/support/http_curl_handles.h"
#include "core/support/text.h"

namespace mcd::support::curl {

namespace {

// Whether the connection (TCP, and TLS for https) was up when the time limit struck: both limits end
// with the same curl code, the phase tells them apart.
bool connected(CURL* handle, bool tls) {
    curl_off_t connect_time = 0;
    curl_off_t app_connect_time = 0;
    curl_off_t pretransfer_time = 0;
    curl_easy_getinfo(handle, CURLINFO_CONNECT_TIME_T, &connect_time);
    curl_easy_getinfo(handle, CURLINFO_APPCONNECT_TIME_T, &app_connect_time);
    curl_easy_getinfo(handle, CURLINFO_PRETRANSFER_TIME_T, &pretransfer_time);
    if (pretransfer_time > 0) {
        return true;
    }
    return tls ? app_connect_time > 0 : connect_time > 0;
}

}  // namespace

std::string seconds_text(double seconds) {
    char buffer[32];
    if (std::fabs(seconds - std::round(seconds)) < 1e-9) {
        std::snprintf(buffer, sizeof buffer, "%.0f", seconds);
        return buffer;
    }
    std::snprintf(buffer, sizeof buffer, "%.1f", seconds);
    std::string text = buffer;
    for (char& c : text) {
        if (c == '.') {
            c = ',';
        }
    }
    return text;
}

Origin origin_of(const std::string& url) {
    Origin origin;
    curl::Url handle(curl_url());
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
        return origin;
    }
    auto part = [&](CURLUPart which, unsigned int flags) {
        char* raw = nullptr;
        if (curl_url_get(handle.get(), which, &raw, flags) != CURLUE_OK || raw == nullptr) {
            return std::string();
        }
        curl::Text text(raw);
        return std::string(text.get());
    };
    origin.scheme = to_lower_ascii(part(CURLUPART_SCHEME, 0));
    origin.host = to_lower_ascii(part(CURLUPART_HOST, 0));
    origin.port = part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
    return origin;
}

HttpError transport_error(CURL* handle, CURLcode code, const char* error_buffer, const std::string& url,
                          const HttpRequest& request) {
    const std::string detail = error_buffer[0] != '\0' ? std::string(error_buffer) : curl_easy_strerror(code);
    const Origin origin = origin_of(url);
    const std::string host = origin.host.empty() ? url : origin.host;
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
            return HttpError(HttpError::Kind::resolve, "Name nicht auflösbar: " + host);
        case CURLE_COULDNT_CONNECT:
            return HttpError(HttpError::Kind::connect, "Verbindung abgelehnt: " + host + ":" + origin.port);
        case CURLE_OPERATION_TIMEDOUT: {
            curl_off_t total_us = 0;
            curl_easy_getinfo(handle, CURLINFO_TOTAL_TIME_T, &total_us);
            if (request.total_timeout_seconds > 0 &&
                static_cast<double>(total_us) / 1e6 >= request.total_timeout_seconds - 0.01) {
                return HttpError(HttpError::Kind::read_timeout,
                                 "Zeitüberschreitung: Die Übertragung dauerte länger als " +
                                     seconds_text(request.total_timeout_seconds) + " s");
            }
            if (!connected(handle, origin.scheme == "https")) {
                return HttpError(HttpError::Kind::connect_timeout,
                                 "Zeitüberschreitung beim Verbindungsaufbau nach " +
                                     seconds_text(request.connect_timeout_seconds) + " s");
            }
            return HttpError(HttpError::Kind::read_timeout,
                             "Zeitüberschreitung beim Lesen der Antwort nach " +
                                 seconds_text(request.read_timeout_seconds) + " s");
        }
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_SSL_SHUTDOWN_FAILED:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_USE_SSL_FAILED:
            return HttpError(HttpError::Kind::tls, "TLS-Fehler: " + detail);
        case CURLE_READ_ERROR:
            if (request.multipart_file) {
                return HttpError(HttpError::Kind::file,
                                 "Datei kann nicht gelesen werden: " +
                                     path_to_utf8(request.multipart_file->path.filename()));
            }
            return HttpError(HttpError::Kind::other, "Die Anfrage konnte nicht gesendet werden: " + detail);
        case CURLE_UNSUPPORTED_PROTOCOL:
            return HttpError(HttpError::Kind::other, "Nicht unterstütztes Protokoll: " + origin.scheme);
        case CURLE_URL_MALFORMAT:
            return HttpError(HttpError::Kind::other, "Ungültige Adresse: " + url);
        case CURLE_PARTIAL_FILE:
            return HttpError(HttpError::Kind::other, "Die Antwort wurde unvollständig übertragen.");
        case CURLE_GOT_NOTHING:
            return HttpError(HttpError::Kind::other, "Der Server hat ohne Antwort geschlossen.");
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
            return HttpError(HttpError::Kind::other, "Die Verbindung wurde unterbrochen: " + detail);
        default:
            return HttpError(HttpError::Kind::other, "HTTP-Fehler: " + detail);
    }
}

}  // namespace mcd::support::curl
