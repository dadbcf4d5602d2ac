/*
 * Runs ETRN/ATRN or Remote POP jobs through the server's control channel and reports the outcome
 * in a message.
 */
#include "pages/jobs/job_runner.h"

#include <string>

#include "control/run_jobs.h"
#include "drivers/control_channel.h"
#include "editing/frames/confirmation.h"

namespace quillon::pages {

bool RunJobs(const TPageContext& context, TEditorFrame& page, TJobKind kind,
             const std::function<std::optional<std::vector<uint32_t>>()>& numbers) {
  if (RefuseInExclusiveMode(context)) return false;
  // CanLeave comes before numbers() so that the callback sees numbers assigned by a save.
  if (!page.CanLeave()) return false;
  const std::optional<std::vector<uint32_t>> chosen = numbers();
  std::string error;
  bool ran = false;
  // When the connection is not a control channel, nothing runs, and the failure message gives the
  // reason.
  if (auto* channel = dynamic_cast<TControlChannel*>(context.drivers.Connection())) {
    const bool pop = kind == TJobKind::kRemotePop;
    // A present list, even an empty one, runs only those jobs; an absent one runs all jobs of the
    // kind.
    if (chosen) {
      ran = pop ? RunSelectedRemotePopJobs(*channel, *chosen, error)
                : RunSelectedEtrnAtrnJobs(*channel, *chosen, error);
    } else {
      ran = pop ? RunAllRemotePopJobs(*channel, error) : RunAllEtrnAtrnJobs(*channel, error);
    }
  } else {
    error = "Not connected to a running server";
  }
  Confirmations().Inform(ran ? std::string(kTasksRun)
                             : std::string(kTasksRunFailed) + "\n" + error);
  return ran;
}

}  // namespace quillon::pages
