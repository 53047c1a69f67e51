// The save stacks of the die-line readers ("q"/"Q", "gsave"/"grestore", marked content) with a
// bounded depth: saves past the bound are counted rather than kept, and the restores that match
// them leave the state as it is, so content of a million unmatched saves costs one counter.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "tunsel-pdf/limits.h"

namespace tunsel::pdf::impose {

template <typename State>
class SaveStack {
 public:
  // False when the save lies past the bound and its state is not kept.
  bool save(const State& state) {
    if (kept_.size() < limits::kMaxDieLineSaveDepth) {
      kept_.push_back(state);
      return true;
    }
    ++uncounted_;
    return false;
  }
  // The state of the matching save; nothing when none is open or it was past the bound.
  std::optional<State> restore() {
    if (uncounted_ > 0) {
      --uncounted_;
      return std::nullopt;
    }
    if (kept_.empty()) return std::nullopt;
    State state = kept_.back();
    kept_.pop_back();
    return state;
  }

 private:
  std::vector<State> kept_;
  std::uint64_t uncounted_ = 0;
};

}  // namespace tunsel::pdf::impose
