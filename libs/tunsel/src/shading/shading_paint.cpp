/*
 * Runs a shading's functions, for one point or for a whole colour table. shading_table_entry turns
 * an index into a parameter, evaluates it through components_at_t and converts the result to inks;
 * sample_function_inks repeats that for the full table. False means that a function is absent or
 * failed.
 */
#include "tunsel/shading_paint.h"

#include <algorithm>
#include <array>
#include <utility>

#include "tunsel/limits.h"

namespace tunsel {
namespace {

bool evaluate_functions(const std::vector<SharedFunction>& fns, std::span<const float> in,
                        std::span<float> out) {
  if (fns.empty()) return false;
  if (fns.size() == 1) return fns[0] && fns[0]->evaluate(in, out);
  // One function per component, one output each.
  if (out.size() < fns.size()) return false;
  for (std::size_t i = 0; i < fns.size(); ++i) {
    float v = 0;
    // A failure partway leaves earlier components already written, so `out` means nothing after
    // false.
    if (!fns[i] || !fns[i]->evaluate(in, std::span<float>(&v, 1))) return false;
    out[i] = v;
  }
  return true;
}

}  // namespace

bool PreparedShading::components_at_t(float t, std::span<float> out) const {
  return evaluate_functions(functions, std::span<const float>(&t, 1), out);
}

bool PreparedShading::components_at(double x, double y, std::span<float> out) const {
  const float in[2] = {static_cast<float>(x), static_cast<float>(y)};
  return evaluate_functions(functions, in, out);
}

// Out of line on purpose: every caller runs the same instructions, so no caller's inlined
// copy can round the parameter differently.
[[gnu::noinline]] bool shading_table_entry(const PreparedShading& shading,
                                           const ColorConverter& converter, std::size_t i,
                                           InkVector& out) {
  std::array<float, limits::kMaxFunctionOutputs> comps{};
  // Index 0 lands on t0 and 1023 on t1; with a domain of 0 to 2, index 341 gives u = 1/3 and t of
  // about 0.667.
  const float u = static_cast<float>(i) / 1023.0f;
  const float t = shading.t0 + (shading.t1 - shading.t0) * u;
  if (!shading.components_at_t(t, comps)) return false;
  const std::size_t n = shading.color_space ? component_count(*shading.color_space) : comps.size();
  out = color_to_inks(converter, std::span<const float>(comps.data(), std::min(n, comps.size())));
  return true;
}

bool sample_function_inks(const PreparedShading& shading, const ColorConverter& converter,
                          std::vector<InkVector>& out) {
  out.clear();
  out.reserve(kShadingTableSize);
  InkVector entry;
  for (std::size_t i = 0; i < kShadingTableSize; ++i) {
    // One failing entry empties the whole table, so callers never see a partial one.
    if (!shading_table_entry(shading, converter, i, entry)) {
      out.clear();
      return false;
    }
    out.push_back(std::move(entry));
  }
  return true;
}

}  // namespace tunsel
