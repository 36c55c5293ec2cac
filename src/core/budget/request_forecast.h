#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/service/models.h"

namespace mcd::core {

// A count that the service's answers decide: the fewest and the most the run can need. `max` is absent
// when nothing bounds it (analysis polls without a pause between requests).
struct RequestRange {
    long long min = 0;
    std::optional<long long> max = 0;

    bool exact() const { return max && *max == min; }
    RequestRange& operator+=(const RequestRange& other);
};

// What the service will probably answer for a record the run asks about.
enum class ExpectedAnswer {
    known,    // it had a report: the answer is a report again
    unknown,  // it answered "not found" before: most likely again
    either,   // never asked, or the last attempt failed
};

// The expectation for a record's saved status ("clean"/"warning", "unknown", anything else).
ExpectedAnswer expected_answer(const std::string& status);

// What one record makes the run do before the service answers (see folder_query_step and
// website_query_step); the runners act on it and the forecast counts it.
// Why an empty file is never uploaded: the service has nothing to analyse, and the upload would be spent.
inline constexpr const char* EMPTY_FILE_SKIP_REASON = "Upload ausgelassen: Die Datei ist leer (0 Byte).";

struct QueryStep {
    bool settled = false;          // the saved answer stands: no request
    bool awaits_analysis = false;  // an earlier upload's analysis is still open: it is waited for
    bool asks = false;             // the report is asked for
    bool may_upload = false;       // uploaded when the service does not know the file
};

// The requests a folder or website run will send, counted from local data before any request, as the
// run's own rules decide them, against what is left of today's requests before the daily stop.
// Failures cost more than this: a retried call counts again.
struct RequestForecast {
    std::size_t files = 0;                // distinct contents the run goes through
    std::size_t without_request = 0;      // of those, settled by a saved or cached answer
    long long lookups = 0;                // report look-ups (GET /files/{hash})
    RequestRange uploads;                 // POST /files or to an upload address
    RequestRange upload_addresses;        // GET /files/upload_url before uploads above 32 MiB
    long long reanalyses = 0;             // POST /files/{hash}/analyse (folder and website runs ask none)
    RequestRange analysis_polls;          // GET /analyses/{id} while an analysis runs
    RequestRange reports_after_analysis;  // the report fetched once an analysis completed
    long long counted_today = 0;          // today's (UTC) count before the run
    int daily_limit = 480;                // the program's own stop per UTC day
    // False when the run will find files that no local data tells of (a website's new links).
    bool complete = true;
    std::vector<std::string> notes;  // German sentences on what the figures rest on

    RequestRange total() const;
    long long free_today() const;
    // UTC days on which the run sends requests, today included when anything is left today; 0 for none.
    static long long days_for(long long requests, long long free_today, int daily_limit);
    RequestRange days() const;
};

// Polls one analysis wait may take: the first poll at once, then one per pacing interval until the
// wait's time is up. Absent when the client keeps no pause between requests.
std::optional<long long> polls_per_wait(double wait_timeout_seconds, double min_interval_seconds);

// Adds the requests of one record: its step, what the service will likely answer, its size (an upload
// above 32 MiB needs an upload address, one above 650 MiB is refused before any request).
void add_record_requests(RequestForecast& forecast, const QueryStep& step, ExpectedAnswer expected,
                         std::uintmax_t size, std::optional<long long> polls_per_analysis);

// The notes that say what the range rests on: uploads of new files the service may not know, analysis
// polls one pacing interval apart up to the wait's limit, and what failures cost.
void add_forecast_notes(RequestForecast& forecast, double wait_timeout_seconds, double min_interval_seconds);

// A whole number with the German thousands separator: 1240 → "1.240".
std::string german_count(long long value);

// "Voraussichtlich 1.240 Anfragen; heute frei: 455; etwa 3 Tage" (with "… bis …" where answers decide).
std::string forecast_headline(const RequestForecast& forecast);
// The headline, then the parts the figure is made of and the notes, one line each.
std::vector<std::string> forecast_lines(const RequestForecast& forecast);
// "Anfragen dieses Laufs: 14; vorhergesagt: 12 bis 102."
std::string forecast_comparison(const RequestForecast& forecast, long long sent);
// The forecast as a JSON object (ranges as {"min", "max"}, an unbounded max as null).
Json forecast_payload(const RequestForecast& forecast);

}  // namespace mcd::core
