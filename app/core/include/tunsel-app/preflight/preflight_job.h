// The preflight of a whole document against one print profile, as the window runs it in the
// background: it reads only its inputs and answers a finished state.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "tunsel-app/preflight/preflight_state.h"
#include "tunsel/preflight/profile.h"
#include "tunsel/record.h"

namespace tunsel::app {

// Opens the shared bytes (the document of a tab never changes, so they are read where they
// lie) and checks every page. Answers `Done` or `Failed` with the error's text.
PreflightState run_preflight_job(std::shared_ptr<const std::vector<std::uint8_t>> bytes,
                                 const preflight::Profile& profile, const RecordOptions& record);

}  // namespace tunsel::app
