#pragma once

#include <exception>
#include <functional>
#include <string>
#include <variant>

#include "core/folder_workflow/run_records.h"
#include "core/website_workflow/run_records.h"

namespace mcd::gui {

// What the worker tells the window's thread. Events are applied in the order they were posted.

// The stage of the client's own pacing and quota messages.
inline constexpr const char* API_PROGRESS_STAGE = "api";

// A progress callback of a core operation, or one of the client's own messages (stage "api").
struct ProgressEvent {
    std::string stage;  // carried, not evaluated
    std::string message;
    int percent = 0;
};

// The work returned: `apply` runs the command's success operation with the work's result bound to it.
struct SuccessEvent {
    std::function<void()> apply;
};

// The work failed.
struct ErrorEvent {
    std::string message;       // the exception's text, shown to the user
    std::exception_ptr error;  // the exception itself
    std::string call_stack;    // the worker's stack where the failure was caught, for the log; may be empty
};

// A folder or Windows run decided about one file.
struct FolderRecordEvent {
    core::FolderFileResult record;
};

// A website run decided about one file.
struct WebsiteRecordEvent {
    core::WebsiteFileResult record;
};

using Event = std::variant<ProgressEvent, SuccessEvent, ErrorEvent, FolderRecordEvent, WebsiteRecordEvent>;

}  // namespace mcd::gui
