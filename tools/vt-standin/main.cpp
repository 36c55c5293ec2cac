// vt-standin: a local HTTPS stand-in for the VirusTotal API v3 subset the program uses.
// See README.md for options, the fixture and faults formats and the files written to the state folder.

#include <atomic>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <thread>

#include <pthread.h>

#include <httplib.h>
#include <CLI/CLI.hpp>

#include "certificate.h"
#include "default_key.h"
#include "faults.h"
#include "fixture.h"
#include "handlers.h"
#include "quotas.h"
#include "service_state.h"
#include "state_files.h"
#include "static_site.h"

namespace {

// Requests that hang on purpose occupy a worker each; leave room for ordinary ones beside them.
constexpr std::size_t WORKER_THREADS = 32;

struct Options {
    std::filesystem::path state_dir;
    int port = 0;
    std::string key = mcd::standin::DEFAULT_TEST_KEY;
    std::filesystem::path fixture;
    std::filesystem::path faults;
    int polls_to_complete = 2;
    std::filesystem::path site;
    int max_hang_ms = 30000;
    int keep_alive_seconds = 2;
    int engines = 0;  // 0: the built-in default engines
    std::filesystem::path engine_template = MCD_STANDIN_ENGINE_TEMPLATE;
    mcd::standin::QuotaAnswers quota;
};

sigset_t stop_signals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    return signals;
}

// Blocks until SIGTERM or SIGINT arrives or the listener has ended on its own.
void wait_for_stop(const std::atomic<bool>& listener_ended) {
    const sigset_t signals = stop_signals();
    const timespec tick{0, 200'000'000};
    while (!listener_ended.load()) {
        if (sigtimedwait(&signals, nullptr, &tick) > 0) {
            return;
        }
    }
}

int run(const Options& options) {
    namespace fs = std::filesystem;
    fs::create_directories(options.state_dir);
    // A port file of an earlier run must not be taken for this one.
    fs::remove(options.state_dir / "port");

    mcd::standin::Json default_results;
    if (options.engines > 0) {
        std::ifstream in(options.engine_template, std::ios::binary);
        if (!in) {
            throw std::runtime_error("--engine-template cannot be read: " + options.engine_template.string());
        }
        default_results = mcd::standin::engines_from_report(mcd::standin::Json::parse(in), options.engines);
    }
    mcd::standin::Fixture fixture = options.fixture.empty()
                                        ? mcd::standin::default_fixture(default_results)
                                        : mcd::standin::load_fixture(options.fixture, default_results);
    mcd::standin::FaultSet faults = options.faults.empty()
                                        ? mcd::standin::FaultSet()
                                        : mcd::standin::FaultSet(options.faults, options.max_hang_ms);
    std::optional<mcd::standin::StaticSite> site;
    if (!options.site.empty()) {
        if (!fs::is_directory(options.site)) {
            throw std::runtime_error("--site is not a folder: " + options.site.string());
        }
        site.emplace(options.site);
    }
    mcd::standin::ServiceState state(std::move(fixture), options.polls_to_complete);
    mcd::standin::RequestLog log(options.state_dir / "requests.jsonl");

    const mcd::standin::ServerCertificate certificate = mcd::standin::make_server_certificate();
    mcd::standin::write_file_atomically(options.state_dir / "ca.pem", certificate.cert_pem());

    httplib::SSLServer server(certificate.cert.get(), certificate.key.get());
    if (!server.is_valid()) {
        throw std::runtime_error("the TLS server could not be set up");
    }
    // httplib takes ownership of the queue it is handed.
    server.new_task_queue = [] { return new httplib::ThreadPool(WORKER_THREADS); };
    server.set_keep_alive_timeout(options.keep_alive_seconds);
    server.set_tcp_nodelay(true);
    mcd::standin::ApiService service(options.key, state, faults, log, site ? &*site : nullptr);
    service.set_quota_answers(options.quota);
    service.install(server);

    int port = options.port;
    if (port == 0) {
        port = server.bind_to_any_port("127.0.0.1");
    } else if (!server.bind_to_port("127.0.0.1", port)) {
        port = -1;
    }
    if (port <= 0) {
        throw std::runtime_error("cannot listen on 127.0.0.1" +
                                 (options.port ? ":" + std::to_string(options.port) : std::string()));
    }
    service.set_port(port);

    std::atomic<bool> listener_ended = false;
    std::thread listener([&] {
        server.listen_after_bind();
        listener_ended = true;
    });
    // Written last: whoever sees the port file finds the certificate and a bound socket.
    mcd::standin::write_file_atomically(options.state_dir / "port", std::to_string(port) + "\n");
    std::cerr << "vt-standin: listening on https://127.0.0.1:" << port << "/api/v3\n";

    wait_for_stop(listener_ended);
    service.begin_shutdown();
    server.stop();
    listener.join();
    std::cerr << "vt-standin: stopped\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    CLI::App app("Local stand-in of the VirusTotal API v3 subset used by Merlicon-Desk (HTTPS on 127.0.0.1).",
                 "vt-standin");
    app.add_option("--state-dir", options.state_dir, "Folder for port, ca.pem and requests.jsonl")
        ->required();
    app.add_option("--port", options.port, "Port to listen on (default: any free port)")
        ->check(CLI::Range(0, 65535));
    app.add_option("--key", options.key, "API key the requests must carry in x-apikey");
    app.add_option("--fixture", options.fixture, "Fixture file (JSON): known files, engines, upload rules")
        ->check(CLI::ExistingFile);
    app.add_option("--faults", options.faults, "Faults file (JSON list of rules), re-read when it changes");
    app.add_option("--polls-to-complete", options.polls_to_complete,
                   "Analysis polls until the status is \"completed\" (default 2)")
        ->check(CLI::Range(1, 1000000));
    app.add_option("--site", options.site, "Folder served as a static website under /site/");
    app.add_option("--max-hang-ms", options.max_hang_ms,
                   "Longest time a hanging fault keeps a request (30000)")
        ->check(CLI::Range(0, 600000));
    app.add_option("--keep-alive-seconds", options.keep_alive_seconds,
                   "How long an idle kept-alive connection stays open before the server closes it (2)")
        ->check(CLI::Range(1, 3600));
    app.add_option("--engines", options.engines,
                   "Default engines taken from the engine template (its verdicts included), for reports of "
                   "realistic size; past its last engine its names repeat with a number")
        ->check(CLI::Range(1, 10000));
    app.add_option("--engine-template", options.engine_template,
                   "A file report of the service whose engine results --engines takes (default: the "
                   "77-engine report in tests/data/standin)");
    app.add_option("--quota-shape", options.quota.shape,
                   "Shape of the overall_quotas answer: \"nested\" (counts under user and group, default) or "
                   "\"flat\"")
        ->check(CLI::IsMember({"nested", "flat"}));
    app.add_option("--quota-used-elsewhere", options.quota.used_elsewhere,
                   "Requests other programs made with the key today, added to the quota answer's counts (0)")
        ->check(CLI::Range(0LL, 1000000000LL));
    CLI11_PARSE(app, argc, argv);

    // A client that goes away must not end the server; stop signals are taken by wait_for_stop only.
    std::signal(SIGPIPE, SIG_IGN);
    // A parent may have left them ignored (background jobs ignore SIGINT); ignored signals never
    // reach sigtimedwait.
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    const sigset_t signals = stop_signals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    try {
        return run(options);
    } catch (const std::exception& error) {
        std::cerr << "vt-standin: " << error.what() << "\n";
        return 2;
    }
}
