/*
 * Builds and evaluates the four kinds of PDF function: sampled, exponential, stitching and
 * PostScript. PdfFunction::make checks the data once, fills in defaults and fixes the output
 * count, so that evaluation can index its arrays without checking again. evaluate clips the inputs
 * to Domain, lets evaluate_clipped do the kind's own arithmetic and clips the results to Range. A
 * stitching function calls evaluate on its parts, so they apply their own Domain and Range too.
 */
#include <algorithm>
#include <array>
#include <cmath>

#include "function/postscript_program.h"
#include "function/postscript_registers.h"
#include "tunsel/function.h"
#include "tunsel/limits.h"
#include "tunsel/overloaded.h"

namespace tunsel {
namespace {

// Bounds in reverse order are accepted: clip(7, 5, 2) swaps them and returns 5. NaN is handled
// first because comparisons with it are false; it becomes `lo` as passed in.
float clip(float v, float lo, float hi) {
  if (std::isnan(v)) return lo;
  if (lo > hi) std::swap(lo, hi);
  return std::min(hi, std::max(lo, v));
}

// An interval of zero width returns `y0` instead of dividing by zero. This happens when two
// stitching bounds are equal or a Domain is a single point.
float interpolate(float x, float x0, float x1, float y0, float y1) {
  if (x1 == x0) return y0;
  return y0 + (x - x0) * (y1 - y0) / (x1 - x0);
}

bool all_finite(const std::vector<float>& v) {
  return std::all_of(v.begin(), v.end(), [](float f) { return std::isfinite(f); });
}

// The sample value at bit offset `bit` of `bits` bits, big-endian; bytes past the end are 0.
std::uint32_t read_sample(const std::vector<std::uint8_t>& s, std::uint64_t bit,
                          std::uint32_t bits) {
  auto byte = [&](std::uint64_t i) -> std::uint32_t { return i < s.size() ? s[i] : 0; };
  std::uint64_t first = bit / 8;
  if (bits >= 8) {  // 8, 16, 24, 32 are byte aligned; 12 may start mid-byte
    if (bits == 12) {
      // 12-bit samples start on a byte or half a byte in. From the bytes AB CD EF, offset 0 gives
      // ABC (the top of ABCD) and offset 12 gives DEF (the bottom of CDEF).
      std::uint32_t w = (byte(first) << 8) | byte(first + 1);
      return (bit % 8) == 0 ? (w >> 4) : (w & 0x0FFF);
    }
    std::uint32_t v = 0;
    for (std::uint32_t i = 0; i < bits / 8; ++i) v = (v << 8) | byte(first + i);
    return v;
  }
  // For 1, 2 and 4 bits a sample never crosses a byte, because offsets are multiples of `bits`.
  // With 2 bits at offset 10 the shift is 8 - 2 - 2 = 4 within byte 1.
  std::uint32_t shift = 8 - static_cast<std::uint32_t>(bit % 8) - bits;
  return (byte(first) >> shift) & ((1u << bits) - 1);
}

}  // namespace

// Returns either a finished function or a text that says what is wrong. `data` is taken by value
// because the checks write defaults into it before it is stored.
std::expected<SharedFunction, std::string> PdfFunction::make(std::vector<float> domain,
                                                             std::vector<float> range,
                                                             FunctionData data) {
  if (domain.empty() || domain.size() % 2 != 0) {
    return std::unexpected("the function's Domain is missing or has an odd length");
  }
  if (range.size() % 2 != 0) return std::unexpected("the function's Range has an odd length");
  if (!all_finite(domain) || !all_finite(range)) {
    return std::unexpected("the function has a Domain or Range that is not finite");
  }
  std::size_t m = domain.size() / 2;
  if (m > limits::kMaxFunctionInputs) return std::unexpected("the function has too many inputs");

  std::shared_ptr<PdfFunction> f(new PdfFunction());
  std::string error;
  // Each visitor checks one kind, sets `outputs_` and returns true. On a fault, the comma
  // expression stores the text in `error` and returns false.
  bool ok = std::visit(Overloaded{
                           [&](SampledFunctionData& s) {
                             if (range.empty())
                               return error = "a sampled function has no Range", false;
                             std::size_t n = range.size() / 2;
                             if (s.size.size() != m)
                               return error = "Size does not match the Domain", false;
                             if (m > limits::kMaxSampledFunctionInputs) {
                               return error = "a sampled function has too many inputs", false;
                             }
                             static constexpr std::uint32_t kBits[] = {1, 2, 4, 8, 12, 16, 24, 32};
                             if (std::find(std::begin(kBits), std::end(kBits), s.bits_per_sample) ==
                                 std::end(kBits)) {
                               return error = "unsupported BitsPerSample", false;
                             }
                             // Checked: the sample table's size in bits must stay below the cap.
                             std::uint64_t count = n;
                             for (std::uint32_t sz : s.size) {
                               if (sz == 0) return error = "a Size entry is 0", false;
                               // Testing by division before the multiplication keeps `count` at or
                               // below the cap, so the product cannot wrap however large the Size
                               // entries are.
                               if (count > limits::kMaxSampledFunctionBytes * 8 / sz) {
                                 return error = "the sample table is too large", false;
                               }
                               count *= sz;
                             }
                             if (count > limits::kMaxSampledFunctionBytes * 8 / s.bits_per_sample) {
                               return error = "the sample table is too large", false;
                             }
                             if (s.encode.empty()) {
                               // The default Encode maps the Domain onto the whole sample grid: a
                               // Size of 5 gets 0 to 4.
                               for (std::uint32_t sz : s.size)
                                 s.encode.insert(s.encode.end(), {0.0f, float(sz - 1)});
                             }
                             if (s.decode.empty()) s.decode = range;
                             if (s.encode.size() != 2 * m || s.decode.size() != 2 * n ||
                                 !all_finite(s.encode) || !all_finite(s.decode)) {
                               return error = "Encode or Decode has the wrong length", false;
                             }
                             f->outputs_ = n;
                             return true;
                           },
                           [&](ExponentialFunctionData& e) {
                             if (m != 1)
                               return error = "an exponential function takes one input", false;
                             // With both defaults the function is simply x to the power n, with a
                             // single output.
                             if (e.c0.empty()) e.c0 = {0.0f};
                             if (e.c1.empty()) e.c1 = {1.0f};
                             if (e.c0.size() != e.c1.size() || !std::isfinite(e.n) ||
                                 !all_finite(e.c0) || !all_finite(e.c1)) {
                               return error = "C0 and C1 differ in length", false;
                             }
                             f->outputs_ = e.c0.size();
                             return true;
                           },
                           [&](StitchingFunctionData& st) {
                             if (m != 1)
                               return error = "a stitching function takes one input", false;
                             std::size_t k = st.functions.size();
                             if (k == 0)
                               return error = "a stitching function has no Functions", false;
                             if (st.bounds.size() != k - 1 || st.encode.size() != 2 * k ||
                                 !all_finite(st.bounds) || !all_finite(st.encode)) {
                               return error = "Bounds or Encode has the wrong length", false;
                             }
                             // Equal neighbours are allowed. The part between them is then never
                             // chosen, as evaluation steps past both bounds at once.
                             for (std::size_t i = 1; i < st.bounds.size(); ++i) {
                               if (st.bounds[i] < st.bounds[i - 1])
                                 return error = "Bounds are not in order", false;
                             }
                             std::uint32_t depth = 0;
                             for (const SharedFunction& sub : st.functions) {
                               if (!sub || sub->inputs() != 1)
                                 return error = "a stitched function is not 1-in", false;
                               if (sub->outputs() != st.functions[0]->outputs()) {
                                 return error = "stitched functions differ in output count", false;
                               }
                               depth = std::max(depth, sub->depth_);
                             }
                             // The depth is one more than that of the deepest part. The limit
                             // bounds the recursion between evaluate and evaluate_clipped.
                             if (depth + 1 > limits::kMaxFunctionNesting) {
                               return error = "stitching functions nest too deeply", false;
                             }
                             f->depth_ = depth + 1;
                             f->outputs_ = st.functions[0]->outputs();
                             return true;
                           },
                           [&](PostScriptFunctionData& ps) {
                             if (range.empty())
                               return error = "a PostScript function has no Range", false;
                             auto program = parse_postscript(ps.program);
                             if (!program) return error = program.error(), false;
                             f->outputs_ = range.size() / 2;
                             // The register form is optional: when compile_registers gives none,
                             // the program still runs from its list of operations.
                             if (auto r = compile_registers(*program, m, f->outputs_)) {
                               program->registers =
                                   std::make_shared<const RegisterProgram>(std::move(*r));
                             }
                             f->program_ = std::make_shared<const Program>(std::move(*program));
                             return true;
                           },
                       },
                       data);
  if (!ok) return std::unexpected(error);
  // evaluate_clipped sums into an array of kMaxFunctionOutputs entries, so this limit also guards
  // that array.
  if (f->outputs_ == 0 || f->outputs_ > limits::kMaxFunctionOutputs) {
    return std::unexpected("the function has no or too many outputs");
  }
  // Only the exponential and stitching kinds can fail here, since the other two take their output
  // count from Range.
  if (!range.empty() && range.size() / 2 != f->outputs_) {
    return std::unexpected("the function's Range does not match its outputs");
  }
  // One bit per input, so 3 inputs give binary 111. A shift by 64 would be undefined, hence the
  // separate case. For PostScript the next line replaces this with the inputs the program really
  // depends on.
  f->inputs_used_ = m >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << m) - 1;
  if (f->program_) f->inputs_used_ = postscript_input_use(*f->program_, m, f->outputs_);
  f->domain_ = std::move(domain);
  f->range_ = std::move(range);
  f->data_ = std::move(data);
  return SharedFunction(std::move(f));
}

// Missing inputs count as 0 before clipping, and surplus ones are ignored. Returns false when
// `out` is too small or the arithmetic fails; entries of `out` beyond the function's outputs are
// not clipped.
bool PdfFunction::evaluate(std::span<const float> in, std::span<float> out) const {
  if (out.size() < outputs_) return false;
  // Only the function's own inputs are written and read: clearing the whole array for every
  // pixel of a shading costs more than the clipping.
  std::array<float, limits::kMaxFunctionInputs> x;
  for (std::size_t i = 0; i < inputs(); ++i) {
    x[i] = clip(i < in.size() ? in[i] : 0.0f, domain_[2 * i], domain_[2 * i + 1]);
  }
  if (!evaluate_clipped(x.data(), out.data())) return false;
  for (std::size_t j = 0; j < outputs_; ++j) {
    // NaN must not reach the caller: with a Range, clip turns it into the output's first bound,
    // and without one it becomes 0.
    if (!range_.empty()) {
      out[j] = clip(out[j], range_[2 * j], range_[2 * j + 1]);
    } else if (std::isnan(out[j])) {
      out[j] = 0;
    }
  }
  return true;
}

// Expects `x` to hold one value per input, already clipped to Domain, and `out` to have room for
// `outputs_` values. Call it through evaluate, which ensures both.
bool PdfFunction::evaluate_clipped(const float* x, float* out) const {
  const std::size_t m = inputs(), n = outputs_;
  if (auto* s = std::get_if<SampledFunctionData>(&data_)) {
    // Multilinear interpolation between the 2^m samples around the encoded point.
    std::array<std::uint32_t, limits::kMaxFunctionInputs> lo{};
    std::array<float, limits::kMaxFunctionInputs> frac{};
    std::array<std::uint64_t, limits::kMaxFunctionInputs> stride{};
    std::uint64_t st = 1;
    for (std::size_t i = 0; i < m; ++i) {
      float size_max = static_cast<float>(s->size[i] - 1);
      // With Size 5, Domain 0 to 1 and Encode 0 to 4, an input of 0.3 encodes to 1.2, which gives
      // lower sample 1 and fraction 0.2.
      float e = clip(interpolate(x[i], domain_[2 * i], domain_[2 * i + 1], s->encode[2 * i],
                                 s->encode[2 * i + 1]),
                     0.0f, size_max);
      auto i0 = static_cast<std::uint32_t>(std::floor(e));
      // At the upper edge the cell is moved down by one so that its upper neighbour exists. With
      // Size 5, an encoded 4 becomes sample 3 with fraction 1, which still reads sample 4.
      if (s->size[i] > 1 && i0 >= s->size[i] - 1) i0 = s->size[i] - 2;
      if (s->size[i] == 1) i0 = 0;
      lo[i] = i0;
      frac[i] = s->size[i] == 1 ? 0.0f : e - static_cast<float>(i0);
      // The first input varies fastest in the table: sizes 4 and 3 give strides 1 and 4.
      stride[i] = st;
      st *= s->size[i];
    }
    const double max_sample = std::ldexp(1.0, static_cast<int>(s->bits_per_sample)) - 1.0;
    std::array<double, limits::kMaxFunctionOutputs> acc{};
    // Bit i of `corner` picks the upper sample for input i. With two inputs, corner 2 is the lower
    // sample of the first and the upper sample of the second.
    for (std::uint32_t corner = 0; corner < (1u << m); ++corner) {
      double weight = 1;
      std::uint64_t index = 0;
      for (std::size_t i = 0; i < m; ++i) {
        bool up = (corner >> i) & 1u;
        // Leaving early also matters for a Size of 1, where the fraction is 0 and there is no
        // upper sample to read.
        if (up && frac[i] == 0.0f) {
          weight = 0;
          break;
        }
        weight *= up ? frac[i] : 1.0f - frac[i];
        index += (lo[i] + (up ? 1u : 0u)) * stride[i];
      }
      if (weight == 0) continue;
      for (std::size_t j = 0; j < n; ++j) {
        // The outputs of one grid point lie side by side. For point 5, 3 outputs, output 1 and 8
        // bits, the offset is (5 * 3 + 1) * 8 = 128.
        std::uint64_t bit = (index * n + j) * s->bits_per_sample;
        acc[j] += weight * read_sample(s->samples, bit, s->bits_per_sample);
      }
    }
    for (std::size_t j = 0; j < n; ++j) {
      // Scales a raw sum from 0..max_sample to the Decode pair: with 8 bits and Decode 0 to 1, a
      // sum of 51 gives 51 / 255 = 0.2.
      out[j] = static_cast<float>(s->decode[2 * j] +
                                  acc[j] * (s->decode[2 * j + 1] - s->decode[2 * j]) / max_sample);
    }
    return true;
  }
  if (auto* e = std::get_if<ExponentialFunctionData>(&data_)) {
    double p = std::pow(static_cast<double>(x[0]), static_cast<double>(e->n));
    // Catches 0 to a negative power and a negative base with a fractional exponent, which have no
    // finite result.
    if (!std::isfinite(p)) return false;
    for (std::size_t j = 0; j < n; ++j) {
      out[j] = static_cast<float>(e->c0[j] + p * (e->c1[j] - e->c0[j]));
    }
    return true;
  }
  if (auto* st = std::get_if<StitchingFunctionData>(&data_)) {
    std::size_t k = st->functions.size();
    // A bound belongs to the part on its right. With bounds 0.3 and 0.7, an input of 0.3 chooses
    // part 1 and 0.7 chooses part 2.
    std::size_t i = 0;
    while (i < k - 1 && x[0] >= st->bounds[i]) ++i;
    // The first and last parts have no bound on their outer side, so Domain closes them. In the
    // part from 0.3 to 0.7 with Encode 0 to 1, an input of 0.5 is passed on as 0.5, halfway along.
    float a = i == 0 ? domain_[0] : st->bounds[i - 1];
    float b = i == k - 1 ? domain_[1] : st->bounds[i];
    float t = interpolate(x[0], a, b, st->encode[2 * i], st->encode[2 * i + 1]);
    return st->functions[i]->evaluate(std::span<const float>(&t, 1), std::span<float>(out, n));
  }
  // The PostScript kind is what remains, and make has set `program_` for it.
  return run_postscript(*program_, std::span<const float>(x, m), std::span<float>(out, n));
}

}  // namespace tunsel
