// The four ways the sticker packing picks one record out of its alternatives. They fix which
// record wins a tie, which the sheets, their file names and the manifest depend on.
//
// Orderings answer less when their first argument comes first (is the better choice), greater
// when the second does, and equivalent otherwise.
#pragma once

#include <cmath>
#include <compare>
#include <span>

namespace tunsel::pdf::impose {

// The first candidate whose length is at most `limit` (a NaN length never is), or null.
template <class T, class Length>
const T* first_candidate_within_limit(std::span<const T> candidates, double limit, Length length) {
  for (const T& candidate : candidates) {
    if (length(candidate) <= limit) return &candidate;
  }
  return nullptr;
}

// The best of `start` and the candidates of `rest` within `limit`: a candidate replaces the
// current best unless the best comes before it, so of two equal ones the later wins.
template <class T, class Length, class Order>
T best_candidate_within_limit(const T& start, std::span<const T> rest, double limit, Length length,
                              Order order) {
  T best = start;
  for (const T& candidate : rest) {
    if (!(length(candidate) <= limit)) continue;
    if (!(order(best, candidate) < 0)) best = candidate;
  }
  return best;
}

// The least of `start` and `rest` by `order`; of equal ones the earlier stays.
template <class T, class Order>
T best_placement_option(const T& start, std::span<const T> rest, Order order) {
  T best = start;
  for (const T& option : rest) {
    if (order(best, option) > 0) best = option;
  }
  return best;
}

// Whether an option of cost (primary, secondary) replaces the current best of cost
// (best_primary, best_secondary): a smaller primary, or an equal one with a smaller secondary.
// Where a primary is NaN only the secondaries decide.
inline bool lower_cost(double best_primary, double best_secondary, double primary,
                       double secondary) {
  if (std::isnan(best_primary) || std::isnan(primary)) return best_secondary > secondary;
  return best_primary > primary || (best_primary == primary && best_secondary > secondary);
}

// The option of `start` and `rest` with the least (primary, secondary) cost; of equal ones the
// earlier stays.
template <class T, class Primary, class Secondary>
T lowest_cost_option(const T& start, std::span<const T> rest, Primary primary,
                     Secondary secondary) {
  T best = start;
  for (const T& option : rest) {
    if (lower_cost(primary(best), secondary(best), primary(option), secondary(option))) {
      best = option;
    }
  }
  return best;
}

}  // namespace tunsel::pdf::impose
