#include "core/folder_workflow/refresh.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <random>

#include "core/service/models.h"

namespace mcd::core {

namespace {

constexpr double SECONDS_PER_DAY = 86400.0;

}  // namespace

UniformRandom default_uniform_random() {
    return [] {
        static std::mutex mutex;
        static std::mt19937_64 generator = [] {
            std::random_device device;
            std::seed_seq seed{device(), device(), device(), device(),
                               device(), device(), device(), device()};
            return std::mt19937_64(seed);
        }();
        static std::uniform_real_distribution<double> uniform(0.0, 1.0);
        std::lock_guard lock(mutex);
        return uniform(generator);
    };
}

std::optional<double> answer_age_days(std::string_view last_checked_at, support::TimePoint now) {
    if (last_checked_at.empty()) {
        return std::nullopt;
    }
    const auto checked = support::parse_iso(last_checked_at);
    if (!checked) {
        return std::nullopt;
    }
    const double seconds = std::chrono::duration<double>(now - *checked).count();
    return std::max(0.0, seconds / SECONDS_PER_DAY);
}

bool answered_within_run(std::string_view last_checked_at, std::optional<support::TimePoint> run_started) {
    if (!run_started || last_checked_at.empty()) {
        return false;
    }
    const auto checked = support::parse_iso(last_checked_at);
    return checked && *checked >= *run_started;
}

bool _is_refresh_due(const RefreshFields& record, support::TimePoint now,
                     std::optional<support::TimePoint> run_started) {
    if (!is_settled_status(record.status)) {
        return true;
    }
    if (answered_within_run(record.last_checked_at, run_started)) {
        return false;
    }
    const auto age = answer_age_days(record.last_checked_at, now);
    return !age || *age >= REFRESH_EXPIRY_DAYS;
}

std::set<std::string> select_refresh(const std::vector<RefreshFields>& records,
                                     std::optional<support::TimePoint> now, const UniformRandom& random,
                                     std::optional<support::TimePoint> run_started) {
    const support::TimePoint moment = now.value_or(std::chrono::system_clock::now());
    struct Candidate {
        std::string_view sha256;
        double weight;
        double key = 0.0;
    };
    std::vector<std::string_view> due;
    std::vector<Candidate> candidates;
    // One pass, each check time parsed once: a long run's state holds tens of thousands of records.
    for (const RefreshFields& record : records) {
        if (!is_settled_status(record.status)) {
            due.push_back(record.sha256);
            continue;
        }
        const auto checked =
            record.last_checked_at.empty() ? std::nullopt : support::parse_iso(record.last_checked_at);
        if (!checked) {
            due.push_back(record.sha256);
            continue;
        }
        if (run_started && *checked >= *run_started) {
            continue;  // answered within this run
        }
        const double age =
            std::max(0.0, std::chrono::duration<double>(moment - *checked).count() / SECONDS_PER_DAY);
        if (age >= REFRESH_EXPIRY_DAYS) {
            due.push_back(record.sha256);
        } else if (age >= REFRESH_SAMPLE_AGE_DAYS) {
            candidates.push_back({record.sha256, std::min(age / REFRESH_WEIGHT_DIVISOR_DAYS, 1.0)});
        }
    }
    // Sorted first, so the set is built in linear time.
    std::sort(due.begin(), due.end());
    due.erase(std::unique(due.begin(), due.end()), due.end());
    std::set<std::string> selected;
    for (const std::string_view sha256 : due) {
        selected.emplace_hint(selected.end(), sha256);
    }
    // A hash listed twice may be due through one record and a candidate through another.
    std::erase_if(candidates, [&](const Candidate& candidate) {
        return std::binary_search(due.begin(), due.end(), candidate.sha256);
    });

    const auto wanted =
        static_cast<long long>(std::llround(static_cast<double>(records.size()) * REFRESH_SAMPLE_SHARE));
    const long long target = std::max(0LL, wanted - static_cast<long long>(selected.size()));
    if (target > 0 && !candidates.empty()) {
        const UniformRandom& draw = random ? random : default_uniform_random();
        // Weighted sampling without replacement (Efraimidis and Spirakis): key u^(1/w), largest keys win.
        for (Candidate& candidate : candidates) {
            candidate.key = std::pow(draw(), 1.0 / std::max(candidate.weight, REFRESH_WEIGHT_FLOOR));
        }
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](const Candidate& a, const Candidate& b) { return a.key > b.key; });
        const auto take = std::min(static_cast<std::size_t>(target), candidates.size());
        for (std::size_t i = 0; i < take; ++i) {
            selected.emplace(candidates[i].sha256);
        }
    }
    return selected;
}

std::vector<std::size_t> query_order(const std::vector<RefreshFields>& records,
                                     const std::set<std::string>& refresh) {
    // The set is already sorted: searching views of it spares a string per lookup.
    const std::vector<std::string_view> due(refresh.begin(), refresh.end());
    std::vector<std::size_t> first;
    std::vector<std::size_t> renewals;
    first.reserve(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        const RefreshFields& record = records[i];
        const bool renewal = is_settled_status(record.status) && !record.last_checked_at.empty() &&
                             std::binary_search(due.begin(), due.end(), record.sha256);
        if (renewal) {
            renewals.push_back(i);
        } else {
            first.push_back(i);
        }
    }
    first.insert(first.end(), renewals.begin(), renewals.end());
    return first;
}

}  // namespace mcd::core
