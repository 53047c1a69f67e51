// `tunsel-dev fix transparency IN [OUT] ...`, dispatched by `fix`.
#pragma once

#include <span>
#include <string>

namespace tunsel::dev {

// The transparency fix of IN written to OUT, printing the fix report.
int run_fix_transparency(std::span<const std::string> args);

}  // namespace tunsel::dev
