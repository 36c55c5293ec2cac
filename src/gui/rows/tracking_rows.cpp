#include "gui/rows/tracking_rows.h"

#include <algorithm>
#include <array>
#include <map>
#include <string_view>

#include "core/support/text.h"
#include "gui/rows/row_keys.h"

namespace mcd::gui {

namespace {

// The table's order of the states: what waits for the user first, what is done last.
constexpr std::array<std::string_view, 6> STATE_ORDER = {core::EVENT_NO_RESPONSE, core::EVENT_DETECTED_AGAIN,
                                                         core::EVENT_DETECTED,    core::EVENT_PREPARED,
                                                         core::EVENT_SENT,        core::EVENT_CLEARED};

std::size_t state_rank(std::string_view state) {
    const auto found = std::find(STATE_ORDER.begin(), STATE_ORDER.end(), state);
    return static_cast<std::size_t>(found - STATE_ORDER.begin());
}

std::string sent_text(const core::TrackedEntry& entry) {
    const core::TrackingEvent* sent = entry.last_sent();
    if (sent == nullptr) {
        return std::string(EMPTY_MARK);
    }
    std::string text;
    if (const auto at = support::parse_iso(sent->at)) {
        text = support::format_local(*at, "%d.%m.%Y");
    }
    if (!sent->channel.empty()) {
        text += (text.empty() ? "" : " · ") + sent->channel;
    }
    if (!sent->ticket.empty()) {
        text += " · Ticket ";
        text += sent->ticket;
    }
    return text;
}

// Red for what waits in vain or came back, plain for the rest.
// "1 Tag", "4,5 Tage".
std::string days_cell(double days) {
    const std::string number = core::days_text(days);
    return number + (number == "1" ? " Tag" : " Tage");
}

std::string category_of(const std::string& state) {
    if (state == core::EVENT_NO_RESPONSE || state == core::EVENT_DETECTED_AGAIN) {
        return "malicious";
    }
    return "clean";
}

std::string day_of(const core::TrackedCheck& check) {
    if (check.last_analysis_date) {
        return support::format_local(support::from_unix_seconds(*check.last_analysis_date), "%Y-%m-%d");
    }
    const auto at = support::parse_iso(check.at);
    return at ? support::format_local(*at, "%Y-%m-%d") : std::string();
}

}  // namespace

RowList tracking_rows(const std::vector<core::TrackedFile>& files, support::TimePoint now) {
    struct Item {
        std::size_t rank;
        std::string name;
        std::string engine;
        RowMap row;
    };
    std::vector<Item> items;
    for (const core::TrackedFile& file : files) {
        for (const core::TrackedEntry& entry : file.entries) {
            const std::string state = entry.state();
            const std::string& name = !file.display_name.empty() ? file.display_name : file.sha256;
            const auto since = entry.days_since_sent(now);
            const auto cleared = entry.days_to_clear();
            RowMap row{
                {ROW_FILE, name},
                {ROW_ENGINE, entry.engine},
                {TRACK_VENDOR, entry.vendor.empty() ? entry.engine : entry.vendor},
                {TRACK_STATE, state},
                {TRACK_SENT, sent_text(entry)},
                // Days since the sending count only while the report is open.
                {TRACK_DAYS_SENT,
                 since && state != core::EVENT_CLEARED ? days_cell(*since) : std::string(EMPTY_MARK)},
                {TRACK_DAYS_CLEARED, cleared ? days_cell(*cleared) : std::string(EMPTY_MARK)},
                {TRACK_DETECTION,
                 entry.first_detection.empty() ? std::string(EMPTY_MARK) : entry.first_detection},
                {ROW_SHA256, file.sha256.substr(0, 16) + "\u2026"},
                {ROW_SHA256_FULL, file.sha256},
                {ROW_PATH, file.paths.empty() ? std::string() : file.paths.front()},
                {ROW_CATEGORY, category_of(state)},
            };
            items.push_back({state_rank(state), support::casefold(name), support::casefold(entry.engine),
                             std::move(row)});
        }
    }
    std::stable_sort(items.begin(), items.end(), [](const Item& x, const Item& y) {
        if (x.rank != y.rank) {
            return x.rank < y.rank;
        }
        return x.name != y.name ? x.name < y.name : x.engine < y.engine;
    });
    RowList rows;
    rows.reserve(items.size());
    for (Item& item : items) {
        rows.push_back(std::move(item.row));
    }
    return rows;
}

std::vector<StateCount> state_counts(const std::vector<core::TrackedFile>& files) {
    std::vector<StateCount> counts;
    for (const std::string_view state : STATE_ORDER) {
        counts.push_back({std::string(state), 0});
    }
    for (const core::TrackedFile& file : files) {
        for (const core::TrackedEntry& entry : file.entries) {
            const std::size_t rank = state_rank(entry.state());
            if (rank < counts.size()) {
                ++counts[rank].count;
            }
        }
    }
    return counts;
}

Timeline timeline_of(const core::TrackedFile& file) {
    Timeline timeline;
    for (const core::TrackedEntry& entry : file.entries) {
        timeline.engines.push_back(entry.engine);
    }
    std::sort(timeline.engines.begin(), timeline.engines.end(),
              [](const std::string& x, const std::string& y) {
                  return support::casefold(x) < support::casefold(y);
              });
    // The last answer of each day (checks are kept oldest first).
    std::map<std::string, const core::TrackedCheck*> by_day;
    for (const core::TrackedCheck& check : file.checks) {
        const std::string day = day_of(check);
        if (!day.empty()) {
            by_day[day] = &check;
        }
    }
    timeline.marks.assign(timeline.engines.size(), {});
    for (const auto& [day, check] : by_day) {
        // "2027-01-07" sorts by date; the cell shows it the German way.
        timeline.days.push_back(day.substr(8, 2) + "." + day.substr(5, 2) + "." + day.substr(0, 4));
        for (std::size_t row = 0; row < timeline.engines.size(); ++row) {
            const std::string& engine = timeline.engines[row];
            const auto has = [&](const std::vector<std::string>& names) {
                return std::find(names.begin(), names.end(), engine) != names.end();
            };
            timeline.marks[row].push_back(has(check->detected) ? Timeline::Mark::detected
                                          : has(check->clean)  ? Timeline::Mark::clean
                                                               : Timeline::Mark::none);
        }
    }
    return timeline;
}

const char* mark_text(Timeline::Mark mark) {
    switch (mark) {
        case Timeline::Mark::detected:
            return "erkannt";
        case Timeline::Mark::clean:
            return "sauber";
        case Timeline::Mark::none:
            break;
    }
    return "";
}

}  // namespace mcd::gui
