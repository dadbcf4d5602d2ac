#pragma once
// The commands that make a running server run its remote POP or ETRN/ATRN jobs now. They return
// their failure text to the caller (shown to the user) rather than to the error hook.

#include <cstdint>
#include <span>
#include <string>

#include "drivers/control_channel.h"

namespace quillon {

// All jobs of the kind.
bool RunAllRemotePopJobs(TControlChannel& channel, std::string& error);
bool RunAllEtrnAtrnJobs(TControlChannel& channel, std::string& error);
// The jobs with these record numbers (tag 1 of each job record).
bool RunSelectedRemotePopJobs(TControlChannel& channel, std::span<const uint32_t> record_numbers,
                              std::string& error);
bool RunSelectedEtrnAtrnJobs(TControlChannel& channel, std::span<const uint32_t> record_numbers,
                             std::string& error);

}  // namespace quillon
