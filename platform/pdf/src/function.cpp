/*
 * Turns a PDF function object into a plain FunctionDescription without evaluating it. The
 * FunctionType selects the sampled, exponential, stitching or PostScript form, and stitching
 * recurses into its parts. All recursion draws on one FunctionReadBudget, which counts functions
 * and decoded stream bytes, while a separate depth limit bounds nesting. A failure anywhere below
 * makes the whole read return nullopt.
 */
#include "platform/pdf/function.h"

#include <algorithm>

#include "number_arrays.h"
#include "platform/pdf/limits.h"

namespace tunsel::platform::pdf {
namespace {

// The stream of `fn` decoded within what one sampled function and the budget allow.
std::optional<std::vector<std::uint8_t>> stream_bytes(const Object& fn,
                                                      FunctionReadBudget& budget) {
  auto bytes = fn.decode_stream(std::min(limits::kMaxSampledFunctionBytes, budget.stream_bytes));
  if (!bytes) return std::nullopt;
  // The decode was capped at the bytes still left, which is what keeps this subtraction from
  // wrapping.
  budget.stream_bytes -= bytes->size();
  return std::move(*bytes);
}

std::optional<FunctionDescription> function_at(const Object& f, std::uint32_t depth,
                                               FunctionReadBudget& budget) {
  // The depth limit ends a stitching function that contains itself; the count limits wide trees,
  // where a few levels can still hold very many functions. Functions that later fail stay charged.
  if (depth > limits::kMaxFunctionDepth || budget.functions == 0) return std::nullopt;
  --budget.functions;
  Object fn = f.resolve();
  if (!fn.is_dict()) return std::nullopt;
  auto type = fn.get("FunctionType").as_int();
  if (!type) return std::nullopt;
  FunctionDescription out;
  out.domain = detail::floats_of(fn.get("Domain"), 2 * limits::kMaxFunctionInputs);
  out.range = detail::floats_of(fn.get("Range"), 2 * limits::kMaxFunctionOutputs);
  switch (*type) {
    case 0: {
      SampledFunctionData s;
      Object size = fn.get("Size");
      const std::size_t n = std::min(size.size(), limits::kMaxFunctionInputs);
      for (std::size_t i = 0; i < n; ++i) {
        auto v = size.at(i).as_int().value_or(0);
        // Clamped before narrowing so that a negative size becomes 0 instead of a huge count: -3
        // gives 0. A non-integer entry also gives 0, keeping its dimension's place.
        s.size.push_back(static_cast<std::uint32_t>(std::clamp<std::int64_t>(v, 0, UINT32_MAX)));
      }
      // A missing width reads as 8. The clamp only bounds the value, so odd widths such as 7 pass
      // through to the user of the description.
      s.bits_per_sample = static_cast<std::uint32_t>(
          std::clamp<std::int64_t>(fn.get("BitsPerSample").as_int().value_or(8), 0, 32));
      s.encode = detail::floats_of(fn.get("Encode"), 2 * limits::kMaxFunctionInputs);
      s.decode = detail::floats_of(fn.get("Decode"), 2 * limits::kMaxFunctionOutputs);
      auto bytes = stream_bytes(fn, budget);
      if (!bytes) return std::nullopt;
      s.samples = std::move(*bytes);
      out.data = std::move(s);
      break;
    }
    case 2: {
      ExponentialFunctionData e;
      e.c0 = detail::floats_of(fn.get("C0"), limits::kMaxFunctionOutputs);
      e.c1 = detail::floats_of(fn.get("C1"), limits::kMaxFunctionOutputs);
      e.n = static_cast<float>(fn.get("N").as_number().value_or(1));
      out.data = std::move(e);
      break;
    }
    case 3: {
      StitchingFunctionDescription st;
      Object functions = fn.get("Functions");
      const std::size_t n = std::min(functions.size(), limits::kMaxStitchedFunctions);
      for (std::size_t i = 0; i < n; ++i) {
        auto sub = function_at(functions.at(i), depth + 1, budget);
        // Parts pair up with bounds and encode by position, so an unreadable part fails the whole
        // function rather than being left out.
        if (!sub) return std::nullopt;
        st.functions.push_back(std::move(*sub));
      }
      st.bounds = detail::floats_of(fn.get("Bounds"), limits::kMaxStitchedFunctions);
      st.encode = detail::floats_of(fn.get("Encode"), 2 * limits::kMaxStitchedFunctions);
      out.data = std::move(st);
      break;
    }
    case 4: {
      auto bytes = stream_bytes(fn, budget);
      if (!bytes) return std::nullopt;
      // The program text is kept as it stands, unparsed.
      out.data = PostScriptFunctionData{std::string(bytes->begin(), bytes->end())};
      break;
    }
    default: return std::nullopt;
  }
  return out;
}

}  // namespace

std::optional<FunctionDescription> read_function(const Object& function) {
  FunctionReadBudget budget;
  return read_function(function, budget);
}

// Lets a caller read several functions against one shared budget; the depth still starts at 0 for
// each.
std::optional<FunctionDescription> read_function(const Object& function,
                                                 FunctionReadBudget& budget) {
  return function_at(function, 0, budget);
}

}  // namespace tunsel::platform::pdf
