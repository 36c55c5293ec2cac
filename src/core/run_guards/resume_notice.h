#pragma once

#include <string>

#include "core/service/models.h"

namespace mcd::core {

// The line a resumed folder run shows once at its start: when the run began (local time) and how many
// of its files already have a settled answer, from the saved state.
std::string folder_resume_notice(const Json& state);

}  // namespace mcd::core
