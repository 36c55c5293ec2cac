#pragma once

#include <cstddef>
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

// The answer was obtained by the run that began at `run_started` (checked at or after that moment). Such an
// answer is never asked again within that run, however long the run lasts: otherwise a run spread over
// weeks by the daily limit would spend its budget on its own earlier answers and never finish.
bool answered_within_run(std::string_view last_checked_at, std::optional<support::TimePoint> run_started);

// The answer must be asked again: no settled status, no or unreadable check time, or 30 days or older;
// never an answer of the current run (see answered_within_run).
bool _is_refresh_due(const RefreshFields& record, support::TimePoint now,
                     std::optional<support::TimePoint> run_started = std::nullopt);

// Every due hash plus a weighted random sample of the 7 to 30 days old answers, so that about a fifth of
// all records are asked per run. `now` absent: the current time; `random` empty: the process generator.
// Answers of the run that began at `run_started` are neither due nor sampled.
std::set<std::string> select_refresh(const std::vector<RefreshFields>& records,
                                     std::optional<support::TimePoint> now = std::nullopt,
                                     const UniformRandom& random = {},
                                     std::optional<support::TimePoint> run_started = std::nullopt);

// Positions of the records in the order a run should take them: first every record that needs the service
// for a reason other than a refresh (no answer yet, an error, a pending upload, or settled and not due at
// all), then the settled records with a check time whose answer is due for a refresh; record order within
// each group.
// So a run resumed day after day asks its new files before it renews old answers.
std::vector<std::size_t> query_order(const std::vector<RefreshFields>& records,
                                     const std::set<std::string>& refresh);

// For any record type with `sha256` (field or function), `status` and `last_checked_at`.
template <typename Record>
RefreshFields refresh_fields(const Record& record) {
    if constexpr (requires { record.sha256(); }) {
        return {record.sha256(), record.status.word(), record.last_checked_at};
    } else {
        return {record.sha256, record.status.word(), record.last_checked_at};
    }
}

template <typename Record>
bool _is_refresh_due(const Record& record, support::TimePoint now,
                     std::optional<support::TimePoint> run_started = std::nullopt) {
    return _is_refresh_due(refresh_fields(record), now, run_started);
}

template <typename Record>
std::vector<RefreshFields> refresh_fields_of(const std::vector<Record>& records) {
    std::vector<RefreshFields> fields;
    fields.reserve(records.size());
    for (const Record& record : records) {
        fields.push_back(refresh_fields(record));
    }
    return fields;
}

template <typename Record>
std::set<std::string> select_records_for_refresh(
    const std::vector<Record>& records, std::optional<support::TimePoint> now = std::nullopt,
    const UniformRandom& random = {}, std::optional<support::TimePoint> run_started = std::nullopt) {
    return select_refresh(refresh_fields_of(records), now, random, run_started);
}

template <typename Record>
std::vector<std::size_t> records_in_query_order(const std::vector<Record>& records,
                                                const std::set<std::string>& refresh) {
    return query_order(refresh_fields_of(records), refresh);
}

}  // namespace mcd::core
