// PDF functions (types 0, 2, 3 and 4) as the file describes them, read into plain data.
//
// The reader copies a function's entries and streams out of the document under the caps of
// limits.h and checks nothing else: the core validates a description and builds its own
// evaluator from it, so that render workers never call the PDF library.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/pdf/limits.h"
#include "platform/pdf/object.h"

namespace tunsel::platform::pdf {

// Type 0. `size` per input; samples packed big-endian with `bits_per_sample` bits (1, 2, 4, 8,
// 12, 16, 24 or 32), first input varying fastest, no padding between rows. Missing trailing
// sample bytes read as 0. An empty `encode`/`decode` takes the defaults of the PDF standard.
struct SampledFunctionData {
  std::vector<std::uint32_t> size;
  std::uint32_t bits_per_sample = 8;
  std::vector<float> encode;
  std::vector<float> decode;
  std::vector<std::uint8_t> samples;
};

// Type 2: y = C0 + x^N × (C1 − C0). Empty C0/C1 default to [0] and [1].
struct ExponentialFunctionData {
  std::vector<float> c0;
  std::vector<float> c1;
  float n = 1;
};

// Type 4: the program text, braces included ("{ 1 exch sub }").
struct PostScriptFunctionData {
  std::string program;
};

struct FunctionDescription;

// Type 3: k one-input functions over the subdomains cut by `bounds` (k − 1 values), each
// subdomain mapped onto its pair of `encode` (2k values).
struct StitchingFunctionDescription {
  std::vector<FunctionDescription> functions;
  std::vector<float> bounds;
  std::vector<float> encode;
};

struct FunctionDescription {
  std::vector<float> domain;  // 2m values (m inputs)
  std::vector<float> range;   // 2n values; may be empty for types 2 and 3
  std::variant<SampledFunctionData, ExponentialFunctionData, StitchingFunctionDescription,
               PostScriptFunctionData>
      data;
};

// What is left to spend on reading functions (see limits::kMaxFunctionsPerRead); readers of
// several functions that belong together share one.
struct FunctionReadBudget {
  std::size_t functions = limits::kMaxFunctionsPerRead;
  std::size_t stream_bytes = limits::kMaxFunctionStreamBytesPerRead;
};

// A function dictionary or stream; none when it is not one (no FunctionType, an unknown type,
// a stream that cannot be decoded or exceeds limits::kMaxSampledFunctionBytes, a stitched
// function that cannot be read, stitching nested past limits::kMaxFunctionDepth, or a read
// past its budget).
std::optional<FunctionDescription> read_function(const Object& function);
std::optional<FunctionDescription> read_function(const Object& function,
                                                 FunctionReadBudget& budget);

}  // namespace tunsel::platform::pdf
