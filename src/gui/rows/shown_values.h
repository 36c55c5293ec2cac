#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mcd::gui {

// Values the window shows whose stored form is not meant for reading: dates, run phases and sizes in the
// German way. The stored files keep their own forms.

// An engine's update date as the service gives it ("20261210") as "10.12.2026"; any other text as it is.
std::string engine_update_text(std::string_view update);

// A stored ISO 8601 time (run and state files) in local time, "%d.%m.%Y, %H:%M"; empty stays empty, a
// text that is no such time is shown as it is.
std::string shown_time(std::string_view iso_time);

// The German word of a stored run phase ("query" → "Abfrage"); a phase of another version as it is.
std::string phase_label(std::string_view phase);

// A size with one decimal and a comma ("2,1 KB"); whole bytes as "1023 B".
std::string size_label(std::uint64_t bytes);

// The decimal point of the first number in `text` as a comma ("1.50 KiB" → "1,50 KiB").
std::string with_decimal_comma(std::string text);

// "14.12.2026" or "14.12.2026, 09:30" as the number 202612140930 (dates without a time at 00:00), so that
// such cells sort by time; nothing for other texts.
bool german_date_value(std::string_view text, double& value);

}  // namespace mcd::gui
