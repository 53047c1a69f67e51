// "--bench": the viewer's rendering timed for one page at the zooms 1, 2, 4 and 8, without a
// window or a UI application, and whether rendering in tiles gives exactly the pixels of one
// render of the same area. The table goes to standard output.
#pragma once

#include "tunsel-app/launch_arguments.h"
#include "tunsel/ink/icc_profile.h"

namespace tunsel::app {

// The process status: 0, or 1 after printing "error: …" on standard error.
int run_bench(const LaunchArguments& arguments, const SharedIccProfile& cmyk_profile);

}  // namespace tunsel::app
