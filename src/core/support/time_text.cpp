#include "core/support/time_text.h"

#include <array>
#include <cctype>
#include <ctime>

namespace mcd::support {

using namespace std::chrono;

namespace {

struct Split {
    std::time_t seconds;
    long long micros;
};

Split split(TimePoint moment) {
    const auto us = duration_cast<microseconds>(moment.time_since_epoch()).count();
    long long secs = us / 1'000'000;
    long long frac = us % 1'000'000;
    if (frac < 0) {
        frac += 1'000'000;
        secs -= 1;
    }
    return {static_cast<std::time_t>(secs), frac};
}

// A time point of the given seconds and microseconds since the epoch, held to the clock's range: the
// service or a damaged file may carry dates whose nanoseconds do not fit in 64 bits (past the year 2262).
TimePoint clamped_time_point(long long epoch_seconds, long long micros) {
    static constexpr long long limit = duration_cast<seconds>(system_clock::duration::max()).count() - 1;
    if (epoch_seconds >= limit) {
        return TimePoint(duration_cast<system_clock::duration>(seconds(limit)));
    }
    if (epoch_seconds <= -limit) {
        return TimePoint(duration_cast<system_clock::duration>(seconds(-limit)));
    }
    return TimePoint(duration_cast<system_clock::duration>(seconds(epoch_seconds) + microseconds(micros)));
}

std::tm local_tm(std::time_t t) {
    std::tm tm{};
#ifdef _WIN32
    localtime_s(&tm, &t);
#else
    localtime_r(&t, &tm);
#endif
    return tm;
}

std::tm utc_tm(std::time_t t) {
    std::tm tm{};
#ifdef _WIN32
    gmtime_s(&tm, &t);
#else
    gmtime_r(&t, &tm);
#endif
    return tm;
}

long utc_offset_seconds(const std::tm& local, std::time_t t) {
#ifdef _WIN32
    std::tm gm = utc_tm(t);
    gm.tm_isdst = local.tm_isdst;
    return static_cast<long>(std::difftime(std::mktime(const_cast<std::tm*>(&local)), std::mktime(&gm)));
#else
    (void)t;
    return local.tm_gmtoff;
#endif
}

std::string strftime_text(const std::tm& tm, const char* pattern) {
    std::array<char, 256> buffer{};
    const std::size_t n = std::strftime(buffer.data(), buffer.size(), pattern, &tm);
    return std::string(buffer.data(), n);
}

// Appends `value` with exactly `width` digits (leading zeros); `value` lies in [0, 10^width).
void append_digits(std::string& out, long long value, int width) {
    std::array<char, 20> digits{};
    for (int i = width - 1; i >= 0; --i) {
        digits[static_cast<std::size_t>(i)] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    out.append(digits.data(), static_cast<std::size_t>(width));
}

std::string iso_text(const std::tm& tm, long long micros, long offset) {
    std::string out = strftime_text(tm, "%Y-%m-%dT%H:%M:%S");
    if (micros > 0) {
        out += '.';
        append_digits(out, micros % 1'000'000, 6);
    }
    // Offsets of real zones stay within a day; anything beyond is held to 99:59 so it stays readable.
    constexpr long MAX_OFFSET = 99 * 3600 + 59 * 60;
    const long abs_offset = offset < 0 ? (offset < -MAX_OFFSET ? MAX_OFFSET : -offset)
                                       : (offset > MAX_OFFSET ? MAX_OFFSET : offset);
    out += offset < 0 ? '-' : '+';
    append_digits(out, abs_offset / 3600, 2);
    out += ':';
    append_digits(out, (abs_offset % 3600) / 60, 2);
    return out;
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
long long days_from_civil(long long y, unsigned m, unsigned d) {
    y -= m <= 2 ? 1 : 0;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned mp = m > 2 ? m - 3 : m + 9;
    const unsigned doy = (153 * mp + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

bool read_digits(std::string_view text, std::size_t& pos, std::size_t count, int& out) {
    if (pos + count > text.size()) {
        return false;
    }
    int value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const char c = text[pos + i];
        if (!std::isdigit(static_cast<unsigned char>(c))) {
            return false;
        }
        value = value * 10 + (c - '0');
    }
    pos += count;
    out = value;
    return true;
}

bool expect(std::string_view text, std::size_t& pos, char c) {
    if (pos < text.size() && text[pos] == c) {
        ++pos;
        return true;
    }
    return false;
}

}  // namespace

std::string iso_local(TimePoint moment) {
    const auto [secs, micros] = split(moment);
    const std::tm tm = local_tm(secs);
    return iso_text(tm, micros, utc_offset_seconds(tm, secs));
}

std::string iso_utc(TimePoint moment) {
    const auto [secs, micros] = split(moment);
    return iso_text(utc_tm(secs), micros, 0);
}

std::optional<TimePoint> parse_iso(std::string_view text) {
    std::size_t pos = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!read_digits(text, pos, 4, year) || !expect(text, pos, '-') || !read_digits(text, pos, 2, month) ||
        !expect(text, pos, '-') || !read_digits(text, pos, 2, day)) {
        return std::nullopt;
    }
    if (pos < text.size() && (text[pos] == 'T' || text[pos] == ' ')) {
        ++pos;
        if (!read_digits(text, pos, 2, hour) || !expect(text, pos, ':') ||
            !read_digits(text, pos, 2, minute)) {
            return std::nullopt;
        }
        if (expect(text, pos, ':') && !read_digits(text, pos, 2, second)) {
            return std::nullopt;
        }
    }
    long long micros = 0;
    if (expect(text, pos, '.') || expect(text, pos, ',')) {
        std::size_t digits = 0;
        while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) {
            if (digits < 6) {
                micros = micros * 10 + (text[pos] - '0');
            }
            ++digits;
            ++pos;
        }
        if (digits == 0) {
            return std::nullopt;
        }
        for (std::size_t i = digits; i < 6; ++i) {
            micros *= 10;
        }
    }
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) {
        return std::nullopt;
    }
    std::optional<long> offset;
    if (expect(text, pos, 'Z') || expect(text, pos, 'z')) {
        offset = 0;
    } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        const int sign = text[pos] == '-' ? -1 : 1;
        ++pos;
        int oh = 0, om = 0;
        if (!read_digits(text, pos, 2, oh)) {
            return std::nullopt;
        }
        expect(text, pos, ':');
        if (pos < text.size() && !read_digits(text, pos, 2, om)) {
            return std::nullopt;
        }
        offset = sign * (oh * 3600L + om * 60L);
    }
    if (pos != text.size()) {
        return std::nullopt;
    }
    long long epoch = 0;
    if (offset) {
        epoch = days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400LL +
                hour * 3600LL + minute * 60LL + second - *offset;
    } else {
        std::tm tm{};
        tm.tm_year = year - 1900;
        tm.tm_mon = month - 1;
        tm.tm_mday = day;
        tm.tm_hour = hour;
        tm.tm_min = minute;
        tm.tm_sec = second;
        tm.tm_isdst = -1;
        epoch = static_cast<long long>(std::mktime(&tm));
    }
    return clamped_time_point(epoch, micros);
}

std::string format_local(TimePoint moment, const char* pattern) {
    return strftime_text(local_tm(split(moment).seconds), pattern);
}

std::string format_utc(TimePoint moment, const char* pattern) {
    return strftime_text(utc_tm(split(moment).seconds), pattern);
}

std::string utc_date(TimePoint moment) {
    return format_utc(moment, "%Y-%m-%d");
}

long long seconds_until_utc_midnight(TimePoint moment) {
    const auto secs = static_cast<long long>(split(moment).seconds);
    long long into_day = secs % 86400;
    if (into_day < 0) {
        into_day += 86400;
    }
    return 86400 - into_day;
}

TimePoint from_unix_seconds(long long seconds_since_epoch) {
    return clamped_time_point(seconds_since_epoch, 0);
}

long long to_unix_seconds(TimePoint moment) {
    return static_cast<long long>(split(moment).seconds);
}

}  // namespace mcd::support
