// PDF functions of types 0 (sampled), 2 (exponential), 3 (stitching) and 4 (PostScript
// calculator), evaluated by our own code so that render workers never call the PDF library.
//
// A function is built once, validated, and then immutable: `evaluate` may run on many
// threads at once. Every cost that the file controls is bounded at construction (sample
// table size, input count, nesting depth, program length) or per call (the calculator's
// operand stack and operator budget); see tunsel/limits.h.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "platform/pdf/function.h"

namespace tunsel {

class PdfFunction;
using SharedFunction = std::shared_ptr<const PdfFunction>;

// Types 0, 2 and 4 keep the data as the reader describes it (platform/pdf/function.h).
using platform::pdf::ExponentialFunctionData;
using platform::pdf::PostScriptFunctionData;
using platform::pdf::SampledFunctionData;

// Type 3: k one-input functions over the subdomains cut by `bounds` (k − 1 values), each
// subdomain mapped onto its pair of `encode` (2k values).
struct StitchingFunctionData {
  std::vector<SharedFunction> functions;
  std::vector<float> bounds;
  std::vector<float> encode;
};

using FunctionData = std::variant<SampledFunctionData, ExponentialFunctionData,
                                  StitchingFunctionData, PostScriptFunctionData>;

class PdfFunction {
 public:
  // Validates and builds a function. `domain` holds 2m values (m inputs); `range` 2n values,
  // required for types 0 and 4, optional (empty) for types 2 and 3. The error text says what
  // was wrong, for warnings.
  static std::expected<SharedFunction, std::string> make(std::vector<float> domain,
                                                         std::vector<float> range,
                                                         FunctionData data);

  std::size_t inputs() const { return domain_.size() / 2; }
  std::size_t outputs() const { return outputs_; }

  // Evaluates at `in` (missing inputs read as 0, extra ones are ignored; each clipped to the
  // domain) into out[0 .. outputs()-1], clipped to the range when there is one. Returns false,
  // leaving `out` unspecified, when the evaluation fails (a calculator error or budget, or
  // `out` too short). `in` and `out` may overlap: all inputs are read before any output is
  // written.
  bool evaluate(std::span<const float> in, std::span<float> out) const;

  // The inputs (bit i for input i) whose values can change what `evaluate` gives, its failures
  // included: fewer than all only for calculator programs that provably ignore some, such as
  // a shading that varies along one axis. Callers may reuse a result for inputs that differ
  // only outside these bits.
  std::uint64_t inputs_used() const { return inputs_used_; }

  struct Program;  // the parsed calculator program

 private:
  PdfFunction() = default;
  bool evaluate_clipped(const float* in, float* out) const;

  std::vector<float> domain_;
  std::vector<float> range_;
  std::size_t outputs_ = 0;
  std::uint32_t depth_ = 1;  // nesting depth of stitching functions
  FunctionData data_;
  std::shared_ptr<const Program> program_;
  std::uint64_t inputs_used_ = 0;
};

}  // namespace tunsel
