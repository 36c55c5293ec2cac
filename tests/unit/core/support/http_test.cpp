/*
 * Tests the HTTP client end to end against HTTPS servers that run inside the test process. Each
 * server takes its routes as a lambda, and the shared echo handler sends the received request back
 * as JSON, so a test can compare what arrived with what it sent. Failures go through one helper
 * that checks the error kind, the start of the message and that a secret header value does not
 * leak into it. Handlers run on server threads and often capture test locals by reference, so
 * flags shared with them are atomic, and blocking handlers wait for a release flag that the test
 * sets before its server is destroyed.
 */
#include "core/support/http.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

#include "core/setup/config.h"
#include "core/support/json_file.h"
#include "core/support/text.h"
#include "support/test_support.h"
#include "unit/core/support/https_test_server.h"

namespace mcd::support {
namespace {

using testing::HttpsTestServer;

// Long and distinctive, so finding it in an error text can only mean that a header value was
// copied there.
constexpr const char* SECRET = "geheim-0123456789abcdef-Schluessel";

// The bundle holds the test server's certificate authority, without which the handshake with
// HttpsTestServer fails, as the certificate test below shows.
std::shared_ptr<HttpClient> trusting_client(const std::string& user_agent = core::user_agent()) {
    return make_http_client({HttpsTestServer::ca_bundle(), user_agent});
}

HttpRequest request_to(const std::string& url, const std::string& method = "GET") {
    HttpRequest request;
    request.method = method;
    request.url = url;
    return request;
}

// Answers with what it received, as JSON.
void echo(const httplib::Request& req, httplib::Response& res) {
    // A header that was not sent reads as an empty string, which is how tests prove that one was
    // dropped. The port is the client's end of the connection, so two answers with the same port
    // came over the same connection.
    Json seen = {{"method", req.method},
                 {"path", req.path},
                 {"body", req.body},
                 {"user_agent", req.get_header_value("User-Agent")},
                 {"x_test", req.get_header_value("X-Test")},
                 {"x_apikey", req.get_header_value("x-apikey")},
                 {"authorization", req.get_header_value("Authorization")},
                 {"content_type", req.get_header_value("Content-Type")},
                 {"port", req.remote_port}};
    res.set_header("X-Antwort", "eins");
    res.set_content(seen.dump(), "application/json");
}

Json body_of(const HttpResponse& response) {
    return Json::parse(response.body);
}

// Sends a request that must fail, with a secret header on board, and checks the kind, the text and that
// the secret stays out of the text.
void expect_failure(HttpClient& client, HttpRequest request, HttpError::Kind kind, const std::string& text) {
    // The request was passed by value, so the secret is added to a copy and callers can reuse
    // their own request for further calls.
    request.headers.emplace_back("x-apikey", SECRET);
    try {
        client.send(request);
        // Reached only if send returns normally. The failure is not fatal, so the calling test
        // goes on with its remaining checks.
        ADD_FAILURE() << "no error for " << request.url;
    } catch (const HttpError& error) {
        // Compared as integers so that a mismatch prints two readable numbers, with the message
        // beside them.
        EXPECT_EQ(static_cast<int>(error.kind), static_cast<int>(kind)) << error.what();
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // check: "TLS-Fehler: " accepts whatever detail follows it.
        EXPECT_EQ(std::string(error.what()).rfind(text, 0), 0u) << error.what();
        EXPECT_EQ(std::string(error.what()).find(SECRET), std::string::npos);
    }
}

TEST(HttpClient, FindHeaderIgnoresLetterCase) {
    // The two spellings of one name fix the rule for duplicates: the first entry wins, giving "30"
    // and not "99". The empty value shows that a header present without content differs from a
    // missing one, which gives nullopt.
    const HttpHeaders headers = {{"Retry-After", "30"}, {"retry-after", "99"}, {"X-Leer", ""}};
    EXPECT_EQ(find_header(headers, "RETRY-AFTER"), "30");
    EXPECT_EQ(find_header(headers, "x-leer"), "");
    EXPECT_EQ(find_header(headers, "Location"), std::nullopt);
}

TEST(HttpClient, SendsMethodHeadersAndBodyAndReturnsStatusHeadersAndBody) {
    HttpsTestServer server([](httplib::Server& s) {
        s.Get("/echo", echo);
        s.Post("/echo", echo);
        s.Put("/echo", echo);
        s.Delete("/echo", echo);
        s.Get("/fehlt", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content(R"({"error": {"code": "NotFoundError"}})", "application/json");
        });
    });
    auto client = trusting_client();

    auto request = request_to(server.url("/echo"));
    // The umlauts show that the bytes of a header value reach the server unchanged.
    request.headers = {{"X-Test", "Wert äöü"}};
    const auto response = client->send(request);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.header("x-antwort"), "eins");
    EXPECT_EQ(response.effective_url, server.url("/echo"));
    EXPECT_FALSE(response.stopped);
    const auto seen = body_of(response);
    EXPECT_EQ(seen["method"], "GET");
    EXPECT_EQ(seen["x_test"], "Wert äöü");
    EXPECT_EQ(seen["user_agent"], "Merlicon-Desk/" + std::string(core::APP_VERSION));

    for (const char* method : {"POST", "PUT", "DELETE"}) {
        auto with_body = request_to(server.url("/echo"), method);
        // The method name is part of the body, for example "a=1&b=PUT", so an answer left over
        // from the previous round could not pass.
        with_body.body = std::string("a=1&b=") + method;
        with_body.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
        const auto answer = body_of(client->send(with_body));
        EXPECT_EQ(answer["method"], method);
        EXPECT_EQ(answer["body"], with_body.body);
    }
    // A POST without body is still a POST (the reanalysis request has none).
    const auto empty_post = body_of(client->send(request_to(server.url("/echo"), "POST")));
    EXPECT_EQ(empty_post["method"], "POST");
    EXPECT_EQ(empty_post["body"], "");

    // An error status is an ordinary response: send returns it with its body and does not throw an
    // HttpError.
    const auto missing = client->send(request_to(server.url("/fehlt")));
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.body, R"({"error": {"code": "NotFoundError"}})");

    EXPECT_EQ(body_of(trusting_client("Prüfer/1")->send(request_to(server.url("/echo"))))["user_agent"],
              "Prüfer/1");
}

TEST(HttpClient, KeepsOneConnectionOpenBetweenRequests) {
    HttpsTestServer server([](httplib::Server& s) { s.Get("/echo", echo); });
    auto client = trusting_client();
    // Collects the client's port per request. Three requests over one reused connection insert the
    // same number three times and leave a set of size 1.
    std::set<int> ports;
    for (int i = 0; i < 3; ++i) {
        ports.insert(body_of(client->send(request_to(server.url("/echo"))))["port"].get<int>());
    }
    EXPECT_EQ(ports.size(), 1u);
    // close() drops the kept connection but does not end the client's life: the next send must
    // work and come from a port not seen before.
    client->close();
    const int after_close = body_of(client->send(request_to(server.url("/echo"))))["port"].get<int>();
    EXPECT_EQ(ports.count(after_close), 0u);
}

TEST(HttpClient, ServesSeveralThreadsAtOnce) {
    HttpsTestServer server([](httplib::Server& s) { s.Get("/echo", echo); });
    auto client = trusting_client();
    // Counted from four threads at once, hence atomic. Four threads with five requests each must
    // reach 20, and any status other than 200 leaves the sum short.
    std::atomic<int> answered{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 5; ++i) {
                if (client->send(request_to(server.url("/echo"))).status == 200) {
                    ++answered;
                }
            }
        });
    }
    // The threads use the client, server and counter by reference, so they must be joined before
    // these go out of scope and before the count is read.
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(answered.load(), 20);
}

TEST(HttpClient, VerifiesTheCertificateAndNamesTransportFailures) {
    HttpsTestServer server([](httplib::Server& s) { s.Get("/echo", echo); });
    // Without the test certificate the server is not trusted.
    auto untrusting = make_http_client();
    // Only the prefix is fixed here, because the detail after it is not part of what this test
    // pins down.
    expect_failure(*untrusting, request_to(server.url("/echo")), HttpError::Kind::tls, "TLS-Fehler: ");

    auto client = trusting_client();
    // The refusal depends on nothing listening on this port at the moment of the request. The
    // expected text names host and port, so the message must be built from the URL.
    const int port = testing::closed_port();
    expect_failure(*client, request_to("https://127.0.0.1:" + std::to_string(port) + "/"),
                   HttpError::Kind::connect, "Verbindung abgelehnt: 127.0.0.1:" + std::to_string(port));

    // Only http and https are spoken.
    expect_failure(*client, request_to("file:///etc/hostname"), HttpError::Kind::other,
                   "Nicht unterstütztes Protokoll: file");
}

TEST(HttpClient, ConnectTimeLimitCoversTheTlsHandshake) {
    testing::SilentListener silent;
    auto client = trusting_client();
    struct Case {
        double seconds;
        const char* text;
    };
    // One whole and one fractional limit, because the message formats them differently: "1 s"
    // without decimals and "0,5 s" with a decimal comma.
    for (const Case& c : {Case{1.0, "Zeitüberschreitung beim Verbindungsaufbau nach 1 s"},
                          Case{0.5, "Zeitüberschreitung beim Verbindungsaufbau nach 0,5 s"}}) {
        auto request = request_to("https://127.0.0.1:" + std::to_string(silent.port()) + "/");
        request.connect_timeout_seconds = c.seconds;
        // Kept far above the upper bound below, so if the read limit were applied to this phase by
        // mistake, the elapsed time would give it away.
        request.read_timeout_seconds = 30;
        const auto start = std::chrono::steady_clock::now();
        expect_failure(*client, request, HttpError::Kind::connect_timeout, c.text);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        // Allows 50 ms of timer tolerance downwards and 3 s of load upwards: for 0.5 s the call
        // must take at least 0.45 s and less than 3.5 s.
        EXPECT_GE(took.count(), c.seconds - 0.05);
        EXPECT_LT(took.count(), c.seconds + 3);
    }
}

TEST(HttpClient, ReadTimeLimitStrikesWhenTheServerStopsSending) {
    std::atomic<bool> release{false};
    auto wait_for_release = [&release] {
        // At most 1000 waits of 10 ms, about 10 s. That outlasts the 1 s read limit under test,
        // yet lets the handler end by itself if the test returns before setting the flag.
        for (int i = 0; i < 1000 && !release; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    };
    HttpsTestServer server([&](httplib::Server& s) {
        s.Get("/echo", echo);
        s.Get("/schweigt", [&](const httplib::Request&, httplib::Response& res) {
            // Nothing has been sent at this point, not even the status line, so the client is left
            // waiting for the start of the answer.
            wait_for_release();
            res.set_content("spät", "text/plain");
        });
        s.Get("/stockt", [&](const httplib::Request&, httplib::Response& res) {
            // Status and headers go out, the body never comes.
            res.set_chunked_content_provider("text/plain", [&](std::size_t, httplib::DataSink&) {
                wait_for_release();
                return false;
            });
        });
    });
    auto client = trusting_client();
    // The connection is already open and reused: the limit is still the read limit.
    ASSERT_EQ(client->send(request_to(server.url("/echo"))).status, 200);

    auto silent = request_to(server.url("/schweigt"));
    // The two limits differ widely, so the elapsed time also shows which one struck: the connect
    // limit would take 30 s and miss the 4 s bound.
    silent.connect_timeout_seconds = 30;
    silent.read_timeout_seconds = 1;
    const auto start = std::chrono::steady_clock::now();
    expect_failure(*client, silent, HttpError::Kind::read_timeout,
                   "Zeitüberschreitung beim Lesen der Antwort nach 1 s");
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took.count(), 0.95);
    EXPECT_LT(took.count(), 4.0);

    // A fresh client on a fresh connection, and a body that never starts after the headers. (curl's
    // low-speed check averages over a few seconds, so a stall after some body bytes fires a little later.)
    auto stalling = request_to(server.url("/stockt"));
    stalling.read_timeout_seconds = 1;
    int started = 0;
    // Recording the status proves that the headers had arrived before the timeout, so the failure
    // belongs to the body and not to the wait for an answer.
    stalling.on_response_start = [&](int status, const HttpHeaders&) {
        started = status;
        return true;
    };
    stalling.on_body = [](std::string_view) { return true; };
    expect_failure(*trusting_client(), stalling, HttpError::Kind::read_timeout,
                   "Zeitüberschreitung beim Lesen der Antwort nach 1 s");
    EXPECT_EQ(started, 200);
    // Must come before the server is destroyed at the end of the scope, so that handlers still
    // waiting can return at once instead of running to their cap.
    release = true;
}

TEST(HttpClient, StreamsBodiesAndStopsWhenACallbackSaysSo) {
    // Large enough to reach the client in several chunks. The stop test below needs that, since it
    // expects fewer bytes than the whole after one chunk.
    const std::string payload(200000, 'x');
    HttpsTestServer server([&](httplib::Server& s) {
        s.Get("/gross", [&](const httplib::Request&, httplib::Response& res) {
            res.set_header("X-Art", "gross");
            res.set_content(payload, "application/octet-stream");
        });
        s.Get("/leer", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
    });
    auto client = trusting_client();

    auto streaming = request_to(server.url("/gross"));
    int started = 0;
    std::string seen_header;
    std::size_t received = 0;
    streaming.on_response_start = [&](int status, const HttpHeaders& headers) {
        // Counted rather than just noted, so a second call for the same response would show up as
        // 2.
        ++started;
        EXPECT_EQ(status, 200);
        seen_header = find_header(headers, "x-art").value_or("");
        return true;
    };
    streaming.on_body = [&](std::string_view chunk) {
        received += chunk.size();
        return true;
    };
    streaming.max_body_bytes = 10;  // the cap is for collected bodies only
    auto response = client->send(streaming);
    EXPECT_EQ(started, 1);
    EXPECT_EQ(seen_header, "gross");
    EXPECT_EQ(received, payload.size());
    // Chunks handed to on_body are not collected as well, so the response body stays empty even
    // though 200000 bytes arrived.
    EXPECT_TRUE(response.body.empty());
    EXPECT_FALSE(response.stopped);

    // Stop after the first chunk: no error, `stopped` set.
    received = 0;
    // Replaces only the body callback. The start callback stays in place and raises its counter
    // again, which is why the counter is reset before it is next checked.
    streaming.on_body = [&](std::string_view chunk) {
        received += chunk.size();
        return false;
    };
    response = client->send(streaming);
    EXPECT_TRUE(response.stopped);
    EXPECT_EQ(response.status, 200);
    EXPECT_GT(received, 0u);
    EXPECT_LT(received, payload.size());

    // Stop before any body, on the status alone.
    auto peek = request_to(server.url("/gross"));
    // No body callback is set, so the stop comes while the client would otherwise begin
    // collecting. Status and headers are still filled in, the body is not.
    peek.on_response_start = [](int, const HttpHeaders&) { return false; };
    response = client->send(peek);
    EXPECT_TRUE(response.stopped);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.header("X-Art"), "gross");
    EXPECT_TRUE(response.body.empty());

    // The start callback also comes for a response without body, and the client stays usable.
    auto empty = request_to(server.url("/leer"));
    started = 0;
    empty.on_response_start = [&](int status, const HttpHeaders&) {
        ++started;
        EXPECT_EQ(status, 204);
        return true;
    };
    EXPECT_EQ(client->send(empty).status, 204);
    EXPECT_EQ(started, 1);
    // Fetching the full payload with the same client shows that the two stopped transfers left no
    // stray bytes behind for a later request.
    EXPECT_EQ(client->send(request_to(server.url("/gross"))).body, payload);
}

TEST(HttpClient, RefusesCollectedBodiesAboveTheCap) {
    const std::string payload(1000, 'y');
    HttpsTestServer server([&](httplib::Server& s) {
        s.Get("/laenge", [&](const httplib::Request&, httplib::Response& res) {
            // Sent with a Content-Length, so the size is known before the body. The chunked route
            // announces no length, so there the excess can only show while bytes arrive.
            res.set_content(payload, "text/plain");
        });
        s.Get("/stueckweise", [&](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("text/plain", [&](std::size_t offset, httplib::DataSink& sink) {
                // The offset grows by what was written: ten calls write 100 bytes each at 0 to
                // 900, and the call at 1000 finishes. The payload size must stay a multiple of
                // 100, or the last write would read past its end.
                if (offset < payload.size()) {
                    sink.write(payload.data() + offset, 100);
                } else {
                    sink.done();
                }
                return true;
            });
        });
    });
    auto client = trusting_client();
    for (const char* path : {"/laenge", "/stueckweise"}) {
        SCOPED_TRACE(path);
        auto request = request_to(server.url(path));
        // The cap is inclusive: 1000 bytes pass with a cap of 1000 and are refused with 999, the
        // number the message then names.
        request.max_body_bytes = payload.size();
        EXPECT_EQ(client->send(request).body, payload);
        request.max_body_bytes = payload.size() - 1;
        expect_failure(*client, request, HttpError::Kind::too_large, "Die Antwort ist größer als 999 Bytes.");
    }
    // The default cap is 64 MiB.
    EXPECT_EQ(HttpRequest{}.max_body_bytes, 64u * 1024u * 1024u);
}

TEST(HttpClient, UploadsAFileAsOneMultipartPart) {
    testing::TempDir dir;
    std::string content;
    // Cycles through the byte values 0 to 250, including zero, CR and LF, which careless multipart
    // handling could cut or alter. A period of 251 does not line up with power-of-two buffers, so
    // a lost or repeated block changes the result.
    for (int i = 0; i < 40000; ++i) {
        content += static_cast<char>(i % 251);
    }
    const auto path = dir / "Prüfling.exe";
    testing::write_file(path, content);

    HttpsTestServer server([](httplib::Server& s) {
        s.Post("/upload", [](const httplib::Request& req, httplib::Response& res) {
            Json parts = Json::array();
            for (const auto& [name, part] : req.files) {
                // The content travels back as hex because arbitrary bytes are not valid UTF-8 and
                // could not be put into a JSON string.
                parts.push_back(Json{{"name", part.name},
                                     {"filename", part.filename},
                                     {"content_type", part.content_type},
                                     {"content", to_hex(part.content)}});
            }
            res.set_content(Json{{"parts", parts}, {"x_apikey", req.get_header_value("x-apikey")}}.dump(),
                            "application/json");
        });
    });
    auto client = trusting_client();
    auto request = request_to(server.url("/upload"), "POST");
    request.headers = {{"x-apikey", "schluessel"}};
    request.multipart_file = MultipartFile{"file", path, "Prüfling.exe", "application/octet-stream"};
    const auto answer = body_of(client->send(request));
    // Fatal on mismatch, because the lines below index the first part.
    ASSERT_EQ(answer["parts"].size(), 1u);
    EXPECT_EQ(answer["parts"][0]["name"], "file");
    EXPECT_EQ(answer["parts"][0]["filename"], "Prüfling.exe");
    EXPECT_EQ(answer["parts"][0]["content_type"], "application/octet-stream");
    EXPECT_EQ(answer["parts"][0]["content"], to_hex(content));
    EXPECT_EQ(answer["x_apikey"], "schluessel");

    // Only the path changes while the part's file name stays, so the name in the message must come
    // from the path, and without its directory.
    request.multipart_file->path = dir / "fehlt.exe";
    expect_failure(*client, request, HttpError::Kind::file, "Datei kann nicht gelesen werden: fehlt.exe");
}

// Fixture with two servers: one that answers with redirects and a second one as a foreign target.
// GoogleTest builds a new fixture for each test, so no connection or client state carries over.
class Redirects : public ::testing::Test {
  protected:
    static void routes(httplib::Server& s, const std::string& elsewhere) {
        s.Get("/echo", echo);
        s.Post("/echo", echo);
        // Yields /r301 to /r308, one path per status, for GET and POST. The handler copies the
        // status because it runs long after the loop variable is gone.
        for (int status : {301, 302, 303, 307, 308}) {
            const std::string path = "/r" + std::to_string(status);
            auto to_echo = [status](const httplib::Request&, httplib::Response& res) {
                // The target is relative, so a client that follows it has to resolve it against
                // the URL it just asked.
                res.set_redirect("/echo", status);
                // This body is visible only when the redirect is not followed. After following,
                // the caller gets the echo answer instead.
                res.set_content("weg", "text/plain");
            };
            s.Get(path, to_echo);
            s.Post(path, to_echo);
        }
        // Gives a chain of two hops: 301 to /r302, then 302 to /echo.
        s.Get("/kette",
              [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/r302", 301); });
        // Captured by copy, since the parameter is a reference that need not outlive this function
        // while the handler does.
        s.Get("/fremd", [elsewhere](const httplib::Request&, httplib::Response& res) {
            res.set_redirect(elsewhere + "/echo", 302);
        });
        s.Get("/ftp", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("ftp://127.0.0.1/datei", 302);
        });
    }

    // Must stay declared before server_: members are initialised in this order, and the routes of
    // server_ need the URL of this one.
    HttpsTestServer other_{[](httplib::Server& s) { s.Get("/echo", echo); }};
    HttpsTestServer server_{[this](httplib::Server& s) { routes(s, other_.url()); }};
    std::shared_ptr<HttpClient> client_ = trusting_client();
};

TEST_F(Redirects, AreReturnedAsTheyAreByDefault) {
    const auto response = client_->send(request_to(server_.url("/r302")));
    EXPECT_EQ(response.status, 302);
    // Handed on exactly as sent, still relative, so a caller that handles redirects itself has to
    // resolve it.
    EXPECT_EQ(response.header("Location"), "/echo");
    EXPECT_EQ(response.body, "weg");
}

TEST_F(Redirects, AreFollowedHopByHopAfterAsking) {
    struct Case {
        const char* path;
        const char* method;
        const char* final_method;
        const char* final_body;
    };
    // With 301, 302 and 303 a POST continues as a GET without its body, while 307 and 308 repeat
    // the method and "daten" unchanged.
    const Case cases[] = {{"/r301", "POST", "GET", ""},       {"/r302", "POST", "GET", ""},
                          {"/r303", "POST", "GET", ""},       {"/r307", "POST", "POST", "daten"},
                          {"/r308", "POST", "POST", "daten"}, {"/r302", "GET", "GET", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.path);
        auto request = request_to(server_.url(c.path), c.method);
        if (std::string(c.method) == "POST") {
            request.body = "daten";
            request.headers = {{"Content-Type", "text/plain"}};
        }
        request.follow_redirects = true;
        std::vector<std::pair<std::string, int>> asked;
        // The callback receives the resolved absolute URL, not the relative Location value, so it
        // can judge the real target.
        request.on_redirect = [&](const std::string& url, int status) {
            asked.emplace_back(url, status);
            return true;
        };
        const auto response = client_->send(request);
        EXPECT_EQ(response.status, 200);
        EXPECT_EQ(response.effective_url, server_.url("/echo"));
        const auto seen = body_of(response);
        EXPECT_EQ(seen["method"], c.final_method);
        EXPECT_EQ(seen["body"], c.final_body);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].first, server_.url("/echo"));
        // Cuts the expected status out of the path: "/r307" without its first two characters is
        // "307".
        EXPECT_EQ(asked[0].second, std::stoi(std::string(c.path).substr(2)));
    }

    auto chain = request_to(server_.url("/kette"));
    chain.follow_redirects = true;
    std::vector<int> statuses;
    chain.on_redirect = [&](const std::string&, int status) {
        statuses.push_back(status);
        return true;
    };
    EXPECT_EQ(client_->send(chain).status, 200);
    EXPECT_EQ(statuses, (std::vector<int>{301, 302}));

    // The first hop uses up the allowance, so the second one in the chain is refused.
    chain.max_redirects = 1;
    expect_failure(*client_, chain, HttpError::Kind::redirect_refused, "Zu viele Weiterleitungen.");
    chain.max_redirects = 10;
    // Refusing here is an error of kind redirect_refused. That differs from the body and start
    // callbacks, where returning false ends the transfer normally with `stopped` set.
    chain.on_redirect = [](const std::string&, int) { return false; };
    expect_failure(*client_, chain, HttpError::Kind::redirect_refused, "Weiterleitung nach ");

    // No on_redirect is set, so it is the protocol check itself that refuses the target, with the
    // same text as for a URL given directly.
    auto to_ftp = request_to(server_.url("/ftp"));
    to_ftp.follow_redirects = true;
    expect_failure(*client_, to_ftp, HttpError::Kind::other, "Nicht unterstütztes Protokoll: ftp");
}

TEST_F(Redirects, CredentialsStayWithTheirServer) {
    auto request = request_to(server_.url("/fremd"));
    request.follow_redirects = true;
    // Two credential headers and one harmless one: the first two must be gone after the change of
    // server, and the third shows that the rest are still sent.
    request.headers = {{"x-apikey", SECRET}, {"Authorization", "Bearer x"}, {"X-Test", "bleibt"}};
    const auto response = client_->send(request);
    EXPECT_EQ(response.effective_url, other_.url("/echo"));
    const auto seen = body_of(response);
    EXPECT_EQ(seen["x_apikey"], "");
    EXPECT_EQ(seen["authorization"], "");
    EXPECT_EQ(seen["x_test"], "bleibt");
}

TEST(HttpClient, ABrokenOffTransferIsATransportFailure) {
    HttpsTestServer server([](httplib::Server& s) {
        s.Get("/abbruch", [](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(1000, "application/json",
                                     [](std::size_t, std::size_t, httplib::DataSink& sink) {
                                         sink.write("{\"data\": ", 9);
                                         return false;  // closes the connection with 991 bytes missing
                                     });
        });
    });
    // Status and headers had arrived intact, but send still throws, so a caller never takes the 9
    // received bytes for a complete answer.
    expect_failure(*trusting_client(), request_to(server.url("/abbruch")), HttpError::Kind::other,
                   "Die Antwort wurde unvollständig übertragen.");
}

}  // namespace
}  // namespace mcd::support

namespace mcd::support {
namespace {

TEST(HttpClient, AStopOrCloseEndsTheExchangeInEveryPhase) {
    std::atomic<bool> release{false};
    // Counts the requests that reach a handler. The handshake phase never gets that far, so it
    // adds nothing.
    std::atomic<int> seen{0};
    auto wait_for_release = [&release] {
        // At most about 20 s, well beyond the 5 s allowed for a stop, so a server that gave up
        // waiting cannot be mistaken for a successful cancellation.
        for (int i = 0; i < 2000 && !release; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    };
    HttpsTestServer server([&](httplib::Server& s) {
        s.Get("/schweigt", [&](const httplib::Request&, httplib::Response& res) {
            ++seen;
            wait_for_release();
            res.set_content("spät", "text/plain");
        });
        s.Get("/stockt", [&](const httplib::Request&, httplib::Response& res) {
            ++seen;
            res.set_chunked_content_provider("text/plain", [&](std::size_t offset, httplib::DataSink& sink) {
                // The first call delivers 11 bytes. The next one has offset 11 and blocks, which
                // holds the client in the middle of the body.
                if (offset == 0) {
                    sink.write("erste Bytes", 11);
                    return true;
                }
                wait_for_release();
                return false;
            });
        });
    });
    testing::SilentListener silent;

    struct Phase {
        const char* name;
        std::string url;
    };
    const std::vector<Phase> phases = {
        {"TLS handshake", "https://127.0.0.1:" + std::to_string(silent.port()) + "/"},
        {"waiting for the answer", server.url("/schweigt")},
        {"receiving the body", server.url("/stockt")},
    };
    // Two ways of stopping in three phases make six runs, each with its own client and stop
    // source, because neither a closed client nor a used stop source should affect the next run.
    for (const bool by_close : {false, true}) {
        for (const Phase& phase : phases) {
            SCOPED_TRACE(std::string(phase.name) + (by_close ? ", close()" : ", stop token"));
            auto client = trusting_client();
            std::stop_source source;
            HttpRequest request = request_to(phase.url);
            // Both limits lie far above the 5 s bound, so a timeout cannot end the exchange in
            // place of the stop.
            request.connect_timeout_seconds = 30;
            request.read_timeout_seconds = 30;
            request.cancel = source.get_token();
            std::string body;
            request.on_body = [&body](std::string_view chunk) {
                body.append(chunk);
                return true;
            };
            std::optional<HttpError> failure;
            // The error is caught inside the thread, since an exception that leaves a thread
            // function terminates the program. The body and the failure are read only after join,
            // so they need no lock.
            std::thread sender([&] {
                try {
                    client->send(request);
                } catch (const HttpError& error) {
                    failure = error;
                }
            });
            // Gives the sender time to get into the intended phase. Stopping too early would test
            // the start of the request instead.
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            const auto stopped_at = std::chrono::steady_clock::now();
            if (by_close) {
                client->close();
            } else {
                source.request_stop();
            }
            sender.join();
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - stopped_at;
            ASSERT_TRUE(failure.has_value());
            EXPECT_EQ(static_cast<int>(failure->kind), static_cast<int>(HttpError::Kind::cancelled));
            EXPECT_STREQ(failure->what(), "Die Übertragung wurde abgebrochen.");
            EXPECT_LT(took.count(), 5.0);
            if (phase.url == server.url("/stockt")) {
                EXPECT_EQ(body, "erste Bytes");  // it was really inside the body when stopped
            }
        }
    }
    // Two of the three phases reach a handler, once per way of stopping, so the count stands at 4
    // here.
    const int before = seen;
    std::stop_source early;
    early.request_stop();
    HttpRequest request = request_to(server.url("/schweigt"));
    request.cancel = early.get_token();
    auto client = trusting_client();
    // The stop was requested before send is called, so it must throw without contacting the
    // server, and the unchanged counter confirms that.
    EXPECT_THROW(client->send(request), HttpError);
    release = true;
    EXPECT_EQ(seen, before);  // a stop before the start sends nothing
    EXPECT_EQ(before, 4);
}

}  // namespace
}  // namespace mcd::support
