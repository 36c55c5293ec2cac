#pragma once

#include <cstddef>
#include <string>

#include "core/support/time_text.h"

namespace mcd::gui {

struct AppState;

// The activity log keeps at most this many lines. Once it grows past the limit the oldest
// ACTIVITY_LOG_TRIM lines go in one step, so an append costs O(1) amortised.
inline constexpr std::size_t ACTIVITY_LOG_LIMIT = 5000;
inline constexpr std::size_t ACTIVITY_LOG_TRIM = 1000;

// Appends "{HH:MM:SS}  {message}" (local time of `now`) unless the last line is exactly that text.
// True when a line was appended. Showing the message in the status bar is the caller's part.
bool add_activity(AppState& state, const std::string& message, support::TimePoint now);

}  // namespace mcd::gui
