/*
 * Opens a PDF held in memory, runs the preflight checks with the given profile and record options,
 * and returns either the findings with a summary or the reason for the failure. Each step that
 * fails ends the job with its own message.
 */
#include "tunsel-app/preflight/preflight_job.h"

#include <utility>

#include "tunsel/preflight/runner.h"
#include "tunsel/source_document.h"

namespace tunsel::app {

PreflightState run_preflight_job(std::shared_ptr<const std::vector<std::uint8_t>> bytes,
                                 const preflight::Profile& profile, const RecordOptions& record) {
  if (!bytes) return preflight_state::Failed{"no document"};
  auto document = open_document(std::move(bytes));
  if (!document) return preflight_state::Failed{document.error().message()};
  preflight::PreflightOptions options;
  options.record = record;
  options.profile = profile;
  auto result = preflight::run_preflight_checks(*document, options);
  if (!result) return preflight_state::Failed{result.error().message()};
  preflight_state::Done done;
  // Both summaries read the findings, so they must come before the move below empties them.
  done.at_risk = preflight::preflight_at_risk(result->findings);
  done.fix_advised = !preflight::preflight_next_steps(result->findings).empty();
  done.profile_name = std::move(result->profile.name);
  done.findings = std::move(result->findings);
  return done;
}

}  // namespace tunsel::app
