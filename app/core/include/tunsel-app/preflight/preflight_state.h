// What the window knows of a document's preflight: a check that runs, its findings, or why
// it failed. Each tab keeps its own.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "tunsel/preflight/finding.h"

namespace tunsel::app {

namespace preflight_state {
struct Running {};
struct Done {
  std::vector<preflight::PreflightFinding> findings;  // in the checker's order
  std::string profile_name;
  bool at_risk = false;                 // a finding more severe than info
  bool fix_advised = false;             // the transparency fix is a next step
  std::optional<std::size_t> selected;  // the finding last clicked in the list
};
struct Failed {
  std::string message;
};
}  // namespace preflight_state

using PreflightState =
    std::variant<preflight_state::Running, preflight_state::Done, preflight_state::Failed>;

}  // namespace tunsel::app
