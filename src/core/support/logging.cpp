#include "core/support/logging.h"

#include <spdlog/details/log_msg.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/null_sink.h>
#include <spdlog/spdlog.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <typeinfo>

#if defined(__GNUG__)
#include <cxxabi.h>
#endif
#ifdef _WIN32
#include <share.h>
#endif
#if defined(__GLIBC__) || defined(__APPLE__)
#include <execinfo.h>
#define MCD_HAVE_BACKTRACE 1
#endif

namespace mcd::support {

namespace {

// Level names in capitals as the log readers expect (Debian's spdlog ignores SPDLOG_LEVEL_NAMES).
class UpperLevelFlag final : public spdlog::custom_flag_formatter {
  public:
    void format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest) override {
        std::string_view name;
        switch (msg.level) {
            case spdlog::level::trace:
            case spdlog::level::debug:
                name = "DEBUG";
                break;
            case spdlog::level::info:
                name = "INFO";
                break;
            case spdlog::level::warn:
                name = "WARNING";
                break;
            case spdlog::level::err:
                name = "ERROR";
                break;
            case spdlog::level::critical:
                name = "CRITICAL";
                break;
            default:
                name = "NOTSET";
                break;
        }
        dest.append(name.data(), name.data() + name.size());
    }
    std::unique_ptr<custom_flag_formatter> clone() const override {
        return std::make_unique<UpperLevelFlag>();
    }
};

struct LoggingState {
    std::mutex mutex;
    std::shared_ptr<spdlog::sinks::sink> app_sink;
    std::shared_ptr<spdlog::sinks::sink> crash_sink;
    std::map<std::string, std::shared_ptr<spdlog::logger>, std::less<>> loggers;
};

LoggingState& state() {
    static LoggingState instance;
    return instance;
}

spdlog::level::level_enum to_spdlog(LogLevel level) {
    switch (level) {
        case LogLevel::debug:
            return spdlog::level::debug;
        case LogLevel::info:
            return spdlog::level::info;
        case LogLevel::warning:
            return spdlog::level::warn;
        case LogLevel::error:
            return spdlog::level::err;
        case LogLevel::critical:
            return spdlog::level::critical;
    }
    return spdlog::level::info;
}

std::shared_ptr<spdlog::logger> logger_for(LoggingState& s, std::string_view name) {
    if (!s.app_sink) {
        return nullptr;
    }
    auto found = s.loggers.find(name);
    if (found != s.loggers.end()) {
        return found->second;
    }
    std::vector<spdlog::sink_ptr> sinks{s.app_sink};
    if (name == PROGRAM_LOGGER) {
        sinks.push_back(s.crash_sink);
    }
    auto logger = std::make_shared<spdlog::logger>(std::string(name), sinks.begin(), sinks.end());
    logger->set_level(spdlog::level::info);
    logger->flush_on(spdlog::level::info);
    s.loggers.emplace(std::string(name), logger);
    return logger;
}

// Appends to a file opened by its native path (wide on Windows) whatever file-name type the spdlog
// build has, so a profile folder outside the ANSI code page ("Jörg") still gets its log files.
class AppendFileSink final : public spdlog::sinks::base_sink<std::mutex> {
  public:
    explicit AppendFileSink(const std::filesystem::path& path) {
#ifdef _WIN32
        file_ = _wfsopen(path.c_str(), L"ab", _SH_DENYNO);
#else
        file_ = std::fopen(path.c_str(), "abe");
#endif
        if (file_ == nullptr) {
            throw std::filesystem::filesystem_error("Protokolldatei kann nicht geöffnet werden", path,
                                                    std::error_code(errno, std::generic_category()));
        }
    }
    ~AppendFileSink() override {
        std::fclose(file_);
    }
    AppendFileSink(const AppendFileSink&) = delete;
    AppendFileSink& operator=(const AppendFileSink&) = delete;

  protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        spdlog::memory_buf_t formatted;
        formatter_->format(msg, formatted);
        std::fwrite(formatted.data(), 1, formatted.size(), file_);
    }
    void flush_() override {
        std::fflush(file_);
    }

  private:
    std::FILE* file_ = nullptr;
};

}  // namespace

void configure_logging(const std::filesystem::path& logs_folder) {
    std::filesystem::create_directories(logs_folder);
    auto app_sink = std::make_shared<AppendFileSink>(logs_folder / "app.log");
    auto app_format = std::make_unique<spdlog::pattern_formatter>();
    app_format->add_flag<UpperLevelFlag>('*').set_pattern("%Y-%m-%d %H:%M:%S,%e | %* | %n | %v");
    app_sink->set_formatter(std::move(app_format));
    app_sink->set_level(spdlog::level::info);

    auto crash_sink = std::make_shared<AppendFileSink>(logs_folder / "crash.log");
    crash_sink->set_pattern("%v");
    crash_sink->set_level(spdlog::level::err);

    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.loggers.clear();
    s.app_sink = std::move(app_sink);
    s.crash_sink = std::move(crash_sink);
}

void shutdown_logging() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    for (auto& [name, logger] : s.loggers) {
        logger->flush();
    }
    s.loggers.clear();
    s.app_sink.reset();
    s.crash_sink.reset();
}

void log(LogLevel level, std::string_view message, std::string_view logger_name) {
    auto& s = state();
    std::shared_ptr<spdlog::logger> logger;
    {
        std::lock_guard lock(s.mutex);
        logger = logger_for(s, logger_name);
    }
    if (logger) {
        logger->log(to_spdlog(level), "{}", message);
    }
}

std::string exception_type_name(const std::exception& error) {
    const char* raw = typeid(error).name();
#if defined(__GNUG__)
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> demangled(abi::__cxa_demangle(raw, nullptr, nullptr, &status),
                                                          &std::free);
    if (status == 0 && demangled) {
        return demangled.get();
    }
#endif
    return raw;
}

std::string current_call_stack() {
#ifdef MCD_HAVE_BACKTRACE
    void* frames[64];
    const int count = ::backtrace(frames, 64);
    std::unique_ptr<char*, decltype(&std::free)> symbols(::backtrace_symbols(frames, count), &std::free);
    if (!symbols) {
        return {};
    }
    std::string out = "Aufrufstapel:";
    for (int i = 0; i < count; ++i) {
        out += "\n  ";
        out += symbols.get()[i];
    }
    return out;
#else
    return {};
#endif
}

void log_exception(LogLevel level, std::string_view message, const std::exception& error,
                   std::string_view call_stack) {
    std::string text(message);
    text += "\n";
    text += exception_type_name(error);
    text += ": ";
    text += error.what();
    if (!call_stack.empty()) {
        text += "\n";
        text += call_stack;
    }
    log(level, text);
}

}  // namespace mcd::support
