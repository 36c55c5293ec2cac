#pragma once

#include <string>
#include <string_view>

#include "core/release_gate/release_gate.h"
#include "core/support/time_text.h"

namespace mcd::core {

// The block of a release's status page (between SUMMARY_BEGIN and SUMMARY_END, markers included): the
// verdict with its rules, the target and when it was made; one row per file with detections or without
// a verdict (its name, SHA-256, detections now, what the gate made of it); then per such file one row per
// detecting engine with its result, the gate's word on it, and its followed report: state, the days it was
// first detected, sent and (after the sending) read as cleared, and the days since the sending while it is
// open (or, cleared, the days the clearing took).
std::string release_status_markdown(const GateVerdict& verdict, std::string_view target,
                                    support::TimePoint now);

}  // namespace mcd::core
