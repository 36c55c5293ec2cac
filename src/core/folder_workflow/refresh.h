#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/support/time_text.h"

namespace mcd::core {

inline constexpr double REFRESH_EXPIRY_DAYS = 30.0;
inline constexpr double REFRESH_SAMPLE_AGE_DAYS = 7.0;
inline constexpr double REFRESH_SAMPLE_SHARE = 0.2;
inline constexpr double REFRESH_WEIGHT_DIVISOR_DAYS = 365.0;
inline constexpr double REFRESH_WEIGHT_FLOOR = 0.02;

// A uniform random number in [0, 1).
using UniformRandom = std::function<double()>;

// Draws from one generator for the whole process, seeded unpredictably at its first use. Thread-safe.
UniformRandom default_uniform_random();

// The three fields the refresh rules read.
struct RefreshFields {
    std::string_view sha256;
    std::string_view status;
    std::string_view last_checked_at;
};

// Age of an answer in days (at least 0), or nothing when the text is empty or not a time.
std::optional<double> answer_age_days(std::string_view last_checked_at, support::TimePoint now);

// The answer must be asked again: no settled status, no or unreadable check time, or 30 days or older.
bool _is_refresh_due(const RefreshFields& record, support::TimePoint now);

// Every due hash plus a weighted random sample of the 7 to 30 days old answers, so that about a fifth of
// all records are asked per run. `now` absent: the current time; `random` empty: the process generator.
std::set<std::string> select_refresh(const std::vector<RefreshFields>& records,
                                     std::optional<support::TimePoint> now = std::nullopt,
                                     const UniformRandom& random = {});

// For any record type with `sha256` (field or function), `status` and `last_checked_at`.
template <typename Record>
RefreshFields refresh_fields(const Record& record) {
    if constexpr (requires { record.sha256(); }) {
        return {record.sha256(), record.status, record.last_checked_at};
    } else {
        return {record.sha256, record.status, record.last_checked_at};
    }
}

template <typename Record>
bool _is_refresh_due(const Record& record, support::TimePoint now) {
    return _is_refresh_due(refresh_fields(record), now);
}

template <typename Record>
std::set<std::string> select_records_for_refresh(const std::vector<Record>& records,
                                                 std::optional<support::TimePoint> now = std::nullopt,
                                                 const UniformRandom& random = {}) {
    std::vector<RefreshFields> fields;
    fields.reserve(records.size());
    for (const Record& record : records) {
        fields.push_back(refresh_fields(record));
    }
    return select_refresh(fields, now, random);
}

}  // namespace mcd::core
