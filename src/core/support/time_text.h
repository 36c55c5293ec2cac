#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace mcd::support {

using TimePoint = std::chrono::system_clock::time_point;

// "YYYY-MM-DDTHH:MM:SS.ffffff+HH:MM" in local time with its UTC offset; the fraction is left out when the
// microseconds are 0.
std::string iso_local(TimePoint moment);

// The same in UTC, with the offset written "+00:00".
std::string iso_utc(TimePoint moment);

// Parses ISO 8601 date-times of the forms written above (also "Z", a blank instead of "T", 1 to 6 fraction
// digits, offsets with or without a colon). A text without offset is taken as local time.
std::optional<TimePoint> parse_iso(std::string_view text);

// strftime in local time, e.g. "%d.%m.%Y, %H:%M".
std::string format_local(TimePoint moment, const char* pattern);

// strftime in UTC.
std::string format_utc(TimePoint moment, const char* pattern);

// The UTC date "YYYY-MM-DD".
std::string utc_date(TimePoint moment);

// Whole seconds from the moment to the next midnight UTC (1 .. 86400).
long long seconds_until_utc_midnight(TimePoint moment);

// Seconds since the Unix epoch as a time point and back. Moments outside the clock's range (about the
// years 1678 to 2262) are held to its ends, here and in parse_iso.
TimePoint from_unix_seconds(long long seconds);
long long to_unix_seconds(TimePoint moment);

}  // namespace mcd::support
