/*
 * Covers PDF functions of four types: exponential, stitching, sampled and PostScript calculator.
 * PdfFunction::make validates a domain, a range and type-specific data and returns either a shared
 * function or an error; evaluate then clips the inputs, computes and clips the outputs, or reports
 * failure. Most tests build functions through make_ok or postscript and run tables of cases
 * through check. Others cover which inputs a program depends on, exact trigonometry, and the
 * limits on stack, nesting and size.
 */
#include "tunsel/function.h"

#include <cmath>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tunsel/limits.h"

namespace tunsel {
namespace {

// A failed build is recorded with its error text and null is returned, so callers must check
// before use. EXPECT is used because ASSERT needs a function that returns void.
SharedFunction make_ok(std::vector<float> domain, std::vector<float> range, FunctionData data) {
  auto f = PdfFunction::make(std::move(domain), std::move(range), std::move(data));
  EXPECT_TRUE(f.has_value()) << (f ? "" : f.error());
  return f ? *f : nullptr;
}

// The wide bounds of -1000 to 1000 keep clipping out of the small results tested. The number of
// range pairs also tells the function how many outputs to take from the stack.
SharedFunction postscript(std::string program, std::size_t inputs, std::size_t outputs) {
  std::vector<float> domain, range;
  for (std::size_t i = 0; i < inputs; ++i) domain.insert(domain.end(), {-1000, 1000});
  for (std::size_t i = 0; i < outputs; ++i) range.insert(range.end(), {-1000, 1000});
  return make_ok(domain, range, PostScriptFunctionData{std::move(program)});
}

struct EvalCase {
  const char* name;
  SharedFunction function;
  std::vector<float> in;
  std::vector<float> expected;  // empty: the evaluation must fail
};

void check(const std::vector<EvalCase>& cases) {
  for (const EvalCase& c : cases) {
    // This leaves check altogether, so a null function also ends the cases after it. The evaluate
    // call below would dereference it.
    ASSERT_TRUE(c.function) << c.name;
    // The output buffer is sized from the function itself, so the size check further down compares
    // the function's own output count with the expected one.
    std::vector<float> out(c.function->outputs());
    bool ok = c.function->evaluate(c.in, out);
    if (c.expected.empty()) {
      EXPECT_FALSE(ok) << c.name;
      continue;
    }
    ASSERT_TRUE(ok) << c.name;
    ASSERT_EQ(out.size(), c.expected.size()) << c.name;
    for (std::size_t i = 0; i < out.size(); ++i) {
      EXPECT_NEAR(out[i], c.expected[i], 1e-5) << c.name << " output " << i;
    }
  }
}

TEST(PdfFunction, ExponentialAndStitching) {
  auto linear = make_ok({0, 1}, {}, ExponentialFunctionData{{0, 0, 0, 0}, {0, 0.9f, 0.8f, 0}, 1});
  // Empty C0 and C1 stand for 0 and 1, so this is x squared: 0.5 gives 0.25.
  auto square = make_ok({0, 1}, {}, ExponentialFunctionData{{}, {}, 2});
  auto ranged = make_ok({0, 1}, {0, 0.5f}, ExponentialFunctionData{{0}, {1}, 1});
  auto half_a = make_ok({0, 1}, {}, ExponentialFunctionData{{0}, {1}, 1});
  auto half_b = make_ok({0, 1}, {}, ExponentialFunctionData{{1}, {0}, 1});
  auto stitched =
      make_ok({0, 1}, {}, StitchingFunctionData{{half_a, half_b}, {0.5f}, {0, 1, 0, 1}});
  // With a single function there are no bounds, and the encode pair {1, 0} turns the input around:
  // 0.25 becomes 0.75.
  auto reversed = make_ok({0, 1}, {}, StitchingFunctionData{{half_a}, {}, {1, 0}});
  check({
      {"linear tint", linear, {0.5f}, {0, 0.45f, 0.4f, 0}},
      {"input clipped to the domain", linear, {2.0f}, {0, 0.9f, 0.8f, 0}},
      {"exponent", square, {0.5f}, {0.25f}},
      {"NaN input reads as the domain's start", square, {NAN}, {0}},
      {"missing input reads as 0", square, {}, {0}},
      {"output clipped to the range", ranged, {0.8f}, {0.5f}},
      {"first subdomain", stitched, {0.25f}, {0.5f}},
      {"a bound belongs to the next subdomain", stitched, {0.5f}, {1.0f}},
      {"second subdomain", stitched, {0.75f}, {0.5f}},
      {"end of the domain", stitched, {1.0f}, {0.0f}},
      {"encode reverses", reversed, {0.25f}, {0.75f}},
  });
}

TEST(PdfFunction, SampledInterpolatesBetweenSamples) {
  // 1 input, 3 samples of 8 bits, 2 outputs.
  auto one_in =
      make_ok({0, 1}, {0, 1, 0, 1}, SampledFunctionData{{3}, 8, {}, {}, {0, 255, 255, 0, 0, 255}});
  // 2 inputs, 2 × 2 samples of 16 bits, decoded onto 0..100.
  auto two_in =
      make_ok({0, 1, 0, 1}, {0, 100},
              SampledFunctionData{{2, 2}, 16, {}, {}, {0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF}});
  // 4-bit samples: 0x0F 0xF0 → 0, 15, 15, 0.
  auto nibbles = make_ok({0, 1}, {0, 1}, SampledFunctionData{{4}, 4, {}, {}, {0x0F, 0xF0}});
  // 12-bit samples: 0xFFF, 0x000.
  auto twelve = make_ok({0, 1}, {0, 1}, SampledFunctionData{{2}, 12, {}, {}, {0xFF, 0xF0, 0x00}});
  // Short sample data reads as zeros.
  auto short_data = make_ok({0, 1}, {0, 1}, SampledFunctionData{{2}, 8, {}, {}, {255}});
  // Input 0.25 of one_in falls at position 0.25 × 2 = 0.5, midway between the pairs (0, 255) and
  // (255, 0), so both outputs are 0.5. In two_in the first input varies fastest: the samples run
  // 0, 100, 0, 100, so (0, 1) picks the third, 0, and the middle averages to 50. For nibbles, 1/3
  // × 3 = 1 picks the second 4-bit sample.
  check({
      {"first sample", one_in, {0}, {0, 1}},
      {"between samples", one_in, {0.25f}, {0.5f, 0.5f}},
      {"middle sample", one_in, {0.5f}, {1, 0}},
      {"last sample", one_in, {1}, {0, 1}},
      {"bilinear corner", two_in, {1, 0}, {100}},
      {"bilinear middle", two_in, {0.5f, 0.5f}, {50}},
      {"second input varies slower", two_in, {0, 1}, {0}},
      {"4-bit", nibbles, {1.0f / 3.0f}, {1}},
      {"12-bit", twelve, {0.5f}, {0.5f}},
      {"missing bytes are 0", short_data, {1}, {0}},
  });
}

TEST(PdfFunction, PostScriptCalculator) {
  // Inputs are pushed in order and outputs are read from the stack with the last one on top. So `3
  // 1 roll` turns 1 2 3 into 3 1 2, and rounding takes halves upwards: 2.5 gives 3 and -2.5 gives
  // -2. Inputs arrive as reals, which is why idiv fails even on a whole 1. The cases after the
  // Failures mark have an empty expected list, so evaluate must return false for them.
  check({
      {"1 exch sub", postscript("{ 1 exch sub }", 1, 1), {0.25f}, {0.75f}},
      {"ifelse true", postscript("{ dup 0.5 gt { pop 1 } { pop 0 } ifelse }", 1, 1), {0.7f}, {1}},
      {"ifelse false", postscript("{ dup 0.5 gt { pop 1 } { pop 0 } ifelse }", 1, 1), {0.2f}, {0}},
      {"if", postscript("{ dup 0 lt { neg } if }", 1, 1), {-3}, {3}},
      {"nested ifs",
       postscript("{ dup 1 gt { dup 2 gt { pop 3 } { pop 2 } ifelse } if }", 1, 1),
       {1.5f},
       {2}},
      {"cmyk from tint",
       postscript("{ dup 0.9 mul exch 0.8 mul 0 0 }", 1, 4),
       {1},
       {0.9f, 0.8f, 0, 0}},
      {"roll", postscript("{ 3 1 roll }", 3, 3), {1, 2, 3}, {3, 1, 2}},
      {"negative roll", postscript("{ 3 -1 roll }", 3, 3), {1, 2, 3}, {2, 3, 1}},
      {"index and copy", postscript("{ 1 index 2 copy pop }", 2, 4), {5, 6}, {5, 6, 5, 6}},
      {"integer maths", postscript("{ pop 7 2 idiv 7 2 mod 1 3 bitshift }", 1, 3), {0}, {3, 1, 8}},
      {"atan in degrees", postscript("{ pop 1 1 atan 0 -1 atan }", 1, 2), {0}, {45, 180}},
      {"sin cos sqrt", postscript("{ pop 90 sin 0 cos 16 sqrt }", 1, 3), {0}, {1, 1, 4}},
      {"rounding",
       postscript("{ pop 2.5 round -2.5 round 2.7 truncate -2.7 floor 2.1 ceiling }", 1, 5),
       {0},
       {3, -2, 2, -3, 3}},
      {"booleans",
       postscript("{ pop true false or 1 2 eq not and { 1 } { 0 } ifelse }", 1, 1),
       {0},
       {1}},
      {"exp ln log", postscript("{ pop 2 8 exp 1 ln 100 log }", 1, 3), {0}, {256, 0, 2}},
      {"cvi cvr", postscript("{ 3.7 cvi exch cvr }", 1, 2), {0.5f}, {3, 0.5f}},
      {"comments are skipped", postscript("{ % nothing\n 1 add }", 1, 1), {1}, {2}},
      {"ten inputs, as a DeviceN tint takes",
       postscript("{ add add add add add add add add add }", 10, 1),
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
       {55}},
      {"range clips outputs",
       make_ok({0, 1}, {0, 1}, PostScriptFunctionData{"{ 5 add }"}),
       {0},
       {1}},
      // Failures
      {"stack underflow", postscript("{ pop pop }", 1, 1), {0}, {}},
      {"division by zero", postscript("{ 0 div }", 1, 1), {1}, {}},
      {"too few results", postscript("{ pop }", 1, 1), {1}, {}},
      {"ln of 0", postscript("{ ln }", 1, 1), {0}, {}},
      {"if needs a boolean", postscript("{ { 1 } if }", 1, 1), {1}, {}},
      {"idiv needs integers", postscript("{ 2 idiv }", 1, 1), {1}, {}},
  });
}

// sin and cos take degrees, reduced modulo 360, with exact answers at the quarter turns;
// atan answers in [0, 360). A tint that computes an angle of a full turn must land on 0, not
// on a rounding error that atan turns into almost 360.
// The inputs a program can read: its outputs' sources and whatever can make it fail; every
// input where the analysis cannot follow the program (branches, computed counts). Where an
// input is left out, changing it changes nothing the function gives.
TEST(PdfFunction, PostScriptInputsUsed) {
  struct Case {
    const char* program;
    std::size_t inputs, outputs;
    // Bit i stands for input i. Bit 0 is the first input, which lies deepest on the stack when the
    // program starts.
    std::uint64_t used;
  };
  // In `exch pop` the stack x y becomes y x and then y, so only bit 1 is set. In `1 index 3 1 roll
  // pop pop` it goes x y x, then x x y, then x, so only bit 0 is set. A value that is dropped
  // still counts if computing it could fail, as with the root of x; dividing by the constant 100
  // cannot, so there y stays out.
  const Case cases[] = {
      {"{ pop }", 2, 1, 0b01},
      {"{ exch pop }", 2, 1, 0b10},
      {"{ pop 100 div }", 2, 1, 0b01},
      {"{ add 2 div }", 2, 1, 0b11},
      {"{ 0 }", 2, 3, 0b11},  // x, y and 0 are the three outputs
      {"{ pop pop 0.5 }", 2, 1, 0b00},
      {"{ exch sqrt pop }", 2, 1, 0b11},        // x's root fails below 0
      {"{ exch 0 exch div pop }", 2, 1, 0b11},  // so does a division by x
      {"{ 3 1 roll pop pop }", 3, 1, 0b100},
      {"{ 1 index 3 1 roll pop pop }", 2, 1, 0b01},
      {"{ 2 copy mul 3 1 roll pop pop }", 2, 1, 0b11},
      {"{ pop 1 cvi index }", 2, 1, 0b11},  // a computed count
      {"{ dup 0.5 gt { pop 1 } { pop 0 } ifelse exch pop }", 2, 1, 0b11},
  };
  // The second point differs from the first in y alone, the third in x and z. Among them are
  // negative values, which make sqrt fail and so expose an input that decides only success or
  // failure.
  const std::vector<std::vector<float>> points = {{0.3f, 0.7f, 2}, {0.3f, -5, 2}, {-2, 0.7f, 9}};
  for (const Case& c : cases) {
    const SharedFunction f = postscript(c.program, c.inputs, c.outputs);
    ASSERT_TRUE(f) << c.program;
    EXPECT_EQ(f->inputs_used(), c.used) << c.program;
    for (const auto& a : points) {
      for (const auto& b : points) {
        bool same_used = true;
        for (std::size_t i = 0; i < c.inputs; ++i) {
          // Points are comparable when they agree on the used inputs. Differences in the other
          // inputs are allowed and must then have no effect.
          if ((c.used >> i & 1u) != 0 && a[i] != b[i]) same_used = false;
        }
        if (!same_used) continue;
        std::vector<float> out_a(c.outputs), out_b(c.outputs);
        const bool ok_a = f->evaluate(a, out_a), ok_b = f->evaluate(b, out_b);
        // Failure is part of the result: an input left out of the mask may not decide whether the
        // evaluation succeeds.
        EXPECT_EQ(ok_a, ok_b) << c.program;
        if (ok_a && ok_b) {
          EXPECT_EQ(out_a, out_b) << c.program;
        }
      }
    }
  }
  const SharedFunction exponential = make_ok({0, 1}, {}, ExponentialFunctionData{{}, {}, 2});
  EXPECT_EQ(exponential->inputs_used(), 0b1u);
}

// Angles are given in degrees and the results are compared exactly, since a tiny error in a sine
// is enough to move atan from 0 to nearly 360.
TEST(PdfFunction, PostScriptTrigonometryIsExactAtQuarterTurns) {
  struct Case {
    const char* program;
    float in;
    float expected;
  };
  // The full-turn program shows the effect: at 1 it computes 360 degrees, sine 0 and cosine 1,
  // atan 0, and 1 - 0 = 1. A sine just below 0 would give an angle near 360 and a result near 0.
  // The last case has a tiny negative angle that would round to 360 once a full turn is added, and
  // must give 0.
  const Case cases[] = {
      {"{ sin }", 360, 0},
      {"{ sin }", 180, 0},
      {"{ sin }", 90, 1},
      {"{ sin }", 270, -1},
      {"{ sin }", -90, -1},
      {"{ sin }", 720, 0},
      {"{ sin }", 450, 1},
      {"{ cos }", 90, 0},
      {"{ cos }", 270, 0},
      {"{ cos }", 360, 1},
      {"{ cos }", -180, -1},
      {"{ cos }", 630, 0},
      {"{ dup sin exch cos atan }", 360, 0},
      {"{ 360 mul dup sin exch cos atan 360 div 1 exch sub }", 1, 1},
      {"{ -1 exch atan }", 1, 315},
      {"{ -1e-30 exch atan }", 1, 0},
  };
  for (const Case& c : cases) {
    auto f = postscript(c.program, 1, 1);
    ASSERT_TRUE(f) << c.program;
    // -7 is not an expected value in the table, so an output that was never written is noticed.
    float out = -7;
    ASSERT_TRUE(f->evaluate(std::span<const float>(&c.in, 1), std::span<float>(&out, 1)))
        << c.program;
    EXPECT_EQ(out, c.expected) << c.program << " at " << c.in;
  }
  const float thirty = 30;
  float half = 0;
  ASSERT_TRUE(postscript("{ sin }", 1, 1)
                  ->evaluate(std::span<const float>(&thirty, 1), std::span<float>(&half, 1)));
  // 30 degrees is not a quarter turn, so a close result is enough here.
  EXPECT_NEAR(half, 0.5f, 1e-6f);
}

// The calculator's operand stack holds 100 values, as the PDF standard allows.
TEST(PdfFunction, PostScriptStackIsBounded) {
  // The input already takes one place. With 99 constants the stack holds exactly 100 values, and
  // the single output is the top one, 1; with 100 constants it would need 101.
  std::string fits = "{";
  for (int i = 0; i < 99; ++i) fits += " 1";
  fits += " }";
  std::string overflows = "{";
  for (int i = 0; i < 100; ++i) overflows += " 1";
  overflows += " }";
  check({
      {"100 values fit", postscript(fits, 1, 1), {0}, {1}},
      {"101 values overflow", postscript(overflows, 1, 1), {0}, {}},
      {"dup past the limit", postscript("{ 99 copy 99 copy }", 1, 1), {0}, {}},
  });
}

TEST(PdfFunction, RejectsBrokenDefinitions) {
  struct Case {
    const char* name;
    std::vector<float> domain, range;
    FunctionData data;
  };
  // Where a limit is tested, the rest of the definition is kept harmless. The two sizes of 2^20
  // ask for 2^40 samples with no data; as missing sample bytes are otherwise read as 0, the
  // refusal has to come from the size. The table with too many inputs has size 1 in each
  // dimension, so it is small and only the input count can be at fault.
  std::vector<Case> cases = {
      {"no domain", {}, {0, 1}, ExponentialFunctionData{}},
      {"odd domain", {0, 1, 0}, {}, ExponentialFunctionData{}},
      {"sampled without range", {0, 1}, {}, SampledFunctionData{{2}, 8, {}, {}, {0, 1}}},
      {"sampled with bad bits", {0, 1}, {0, 1}, SampledFunctionData{{2}, 7, {}, {}, {0, 1}}},
      {"sampled with zero size", {0, 1}, {0, 1}, SampledFunctionData{{0}, 8, {}, {}, {}}},
      {"sampled table too large",
       {0, 1, 0, 1},
       {0, 1},
       SampledFunctionData{{1u << 20, 1u << 20}, 8, {}, {}, {}}},
      {"sampled with too many inputs",
       std::vector<float>(2 * (limits::kMaxSampledFunctionInputs + 1), 0),
       {0, 1},
       SampledFunctionData{
           std::vector<std::uint32_t>(limits::kMaxSampledFunctionInputs + 1, 1), 8, {}, {}, {}}},
      {"too many inputs",
       std::vector<float>(2 * (limits::kMaxFunctionInputs + 1), 0),
       {0, 1},
       PostScriptFunctionData{"{ }"}},
      {"exponential C0/C1 mismatch", {0, 1}, {}, ExponentialFunctionData{{0, 0}, {1}, 1}},
      {"stitching without functions", {0, 1}, {}, StitchingFunctionData{}},
      {"unknown operator", {0, 1}, {0, 1}, PostScriptFunctionData{"{ 1 frobnicate }"}},
      {"unbalanced braces", {0, 1}, {0, 1}, PostScriptFunctionData{"{ 1 { 2 }"}},
      {"no braces", {0, 1}, {0, 1}, PostScriptFunctionData{"1 add"}},
      {"lonely procedure", {0, 1}, {0, 1}, PostScriptFunctionData{"{ { 1 } }"}},
      {"ifelse without procedures", {0, 1}, {0, 1}, PostScriptFunctionData{"{ true ifelse }"}},
      {"braces nested too deep",
       {0, 1},
       {0, 1},
       PostScriptFunctionData{std::string(limits::kMaxPostScriptBlockDepth + 1, '{') +
                              std::string(limits::kMaxPostScriptBlockDepth + 1, '}')}},
  };
  // The loop variable is not const because the data is moved out of each case; the name is still
  // needed afterwards for the message.
  for (Case& c : cases) {
    auto f = PdfFunction::make(c.domain, c.range, std::move(c.data));
    EXPECT_FALSE(f.has_value()) << c.name;
  }
}

TEST(PdfFunction, StitchingNestingIsBounded) {
  auto f = make_ok({0, 1}, {}, ExponentialFunctionData{});
  // The exponential function is level 1 and each pass adds one, so f ends exactly at
  // kMaxFunctionNesting. One more wrapper must then be refused by make.
  for (std::uint32_t depth = 1; depth < limits::kMaxFunctionNesting; ++depth) {
    f = make_ok({0, 1}, {}, StitchingFunctionData{{f}, {}, {0, 1}});
  }
  auto too_deep = PdfFunction::make({0, 1}, {}, StitchingFunctionData{{f}, {}, {0, 1}});
  EXPECT_FALSE(too_deep.has_value());
  float out = 0, in = 0.3f;
  // The deepest nesting allowed must still evaluate. Each level maps 0 to 1 onto itself, so 0.3
  // comes through unchanged apart from rounding.
  ASSERT_TRUE(f->evaluate({&in, 1}, {&out, 1}));
  EXPECT_NEAR(out, 0.3f, 1e-6);
}

}  // namespace
}  // namespace tunsel
