#pragma once
// Running collection jobs on the server now: refused in exclusive mode (there is no server to
// ask), else the page is given the chance to save first (so that the server runs what is
// shown), then the command goes over the control connection and its outcome is told.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "pages/context/page_context.h"

namespace quillon::pages {

enum class TJobKind { kEtrnAtrn, kRemotePop };

inline constexpr char kTasksRun[] = "Tasks was successfully run";
inline constexpr char kTasksRunFailed[] = "Tasks run failed with following error:";

// numbers: asked once the page may be left (an apply may have numbered new rows): the job
// numbers to run, or nothing for every job of the kind. False when refused, stopped or failed.
bool RunJobs(const TPageContext& context, TEditorFrame& page, TJobKind kind,
             const std::function<std::optional<std::vector<uint32_t>>()>& numbers);

}  // namespace quillon::pages
