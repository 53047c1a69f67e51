#include "function/postscript_registers.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "function/postscript_program.h"

namespace tunsel {
namespace {

PdfFunction::Program parsed(const std::string& text) {
  auto program = parse_postscript(text);
  EXPECT_TRUE(program.has_value()) << text;
  return program ? std::move(*program) : PdfFunction::Program{};
}

// Straight-line programs in registers give what the stack machine gives, bit for bit, and
// fail where it fails, on inputs that reach the quarter turns, the failing domains and the
// edges of the integers.
TEST(PostScriptRegisters, GiveTheStackMachinesBitsAndFailures) {
  struct Case {
    const char* program;
    std::size_t inputs, outputs;
  };
  const std::vector<Case> cases = {
      {"{ 0.5 sub exch 0.5 sub dup mul exch dup mul add sqrt 2 sqrt mul }", 2, 1},
      {"{ dup mul exch dup mul add sqrt 1440 mul sin 1 add 2 div }", 2, 1},
      {"{ 2 copy add 90 mul sin dup mul 3 1 roll 180 mul sin dup mul exch 180 mul sin dup mul "
       "3 1 roll exch }",
       2, 3},
      {"{ 1 index 2 copy pop 4 -1 roll add exch div }", 2, 2},
      {"{ 2 copy atan 3 1 roll cos exch sin add }", 2, 2},
      {"{ ln exch log add }", 2, 1},
      {"{ exp }", 2, 1},
      {"{ cvi 3 bitshift exch cvi 7 and 2 idiv }", 2, 2},
      {"{ cvi exch cvi 1000 mod exch 7 xor }", 2, 2},
      {"{ 2 copy gt 3 1 roll le and not }", 2, 1},
      {"{ 2 copy eq 3 1 roll ne or }", 2, 1},
      {"{ round exch truncate 2 copy ceiling exch floor abs neg 4 1 roll cvr }", 2, 4},
      {"{ pop 2147483647 1 add 2147483647 dup mul }", 1, 2},
      {"{ 0 div }", 1, 1},
      {"{ sqrt }", 1, 1},
      {"{ pop 1 2 3 }", 1, 2},
  };
  const float big = 3e9f, inf = std::numeric_limits<float>::infinity();
  const std::vector<std::vector<float>> inputs = {
      {0, 0},    {0.5f, 0.25f}, {1, 1},      {-1, 2},    {90, 360}, {-0.5f, 0},
      {big, -7}, {1e-30f, 4},   {inf, 0.3f}, {3.5f, -2}, {270, 180}};
  for (const Case& c : cases) {
    const PdfFunction::Program program = parsed(c.program);
    const auto registers = compile_registers(program, c.inputs, c.outputs);
    ASSERT_TRUE(registers.has_value()) << c.program;
    for (const std::vector<float>& all : inputs) {
      const std::span<const float> in(all.data(), c.inputs);
      std::vector<float> stack_out(c.outputs, -1), register_out(c.outputs, -2);
      const bool stack_ok = run_postscript(program, in, stack_out);
      const bool register_ok = run_registers(*registers, in, register_out);
      ASSERT_EQ(stack_ok, register_ok) << c.program << " at " << all[0] << ", " << all[1];
      if (!stack_ok) continue;
      for (std::size_t i = 0; i < c.outputs; ++i) {
        EXPECT_EQ(std::bit_cast<std::uint32_t>(stack_out[i]),
                  std::bit_cast<std::uint32_t>(register_out[i]))
            << c.program << " output " << i << " at " << all[0] << ", " << all[1];
      }
    }
  }
}

// Made-up straight-line programs of every operator, with literals of every kind and counts
// that fit or do not: wherever one has a register form, it gives the stack machine's bits and
// failures on every input tried.
TEST(PostScriptRegisters, AgreeWithTheStackMachineOnMadeUpPrograms) {
  const std::vector<std::string> words = {
      "abs",     "add",      "atan",      "ceiling", "cos",        "cvi",    "cvr",      "div",
      "exp",     "floor",    "idiv",      "ln",      "log",        "mod",    "mul",      "neg",
      "round",   "sin",      "sqrt",      "sub",     "truncate",   "and",    "bitshift", "eq",
      "false",   "ge",       "gt",        "le",      "lt",         "ne",     "not",      "or",
      "true",    "xor",      "dup",       "exch",    "pop",        "1 copy", "2 copy",   "0 index",
      "1 index", "2 1 roll", "3 -1 roll", "0",       "1",          "2",      "-3",       "7",
      "0.5",     "-1.25",    "90",        "360",     "2147483647", "1e-3"};
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  const auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  const std::vector<std::vector<float>> inputs = {{0, 0},      {0.25f, 0.75f}, {1, -1},   {3.5f, 2},
                                                  {-0.5f, 90}, {1e6f, -1e-6f}, {180, 270}};
  int compiled = 0;
  for (int n = 0; n < 3000; ++n) {
    std::string text = "{";
    const std::size_t length = 1 + next() % 12;
    for (std::size_t i = 0; i < length; ++i) text += " " + words[next() % words.size()];
    text += " }";
    const PdfFunction::Program program = parsed(text);
    const std::size_t outputs = 1 + next() % 3;
    const auto registers = compile_registers(program, 2, outputs);
    if (!registers) continue;
    ++compiled;
    for (const std::vector<float>& in : inputs) {
      std::vector<float> stack_out(outputs, -1), register_out(outputs, -2);
      const bool stack_ok = run_postscript(program, in, stack_out);
      ASSERT_EQ(stack_ok, run_registers(*registers, in, register_out)) << text;
      if (!stack_ok) continue;
      for (std::size_t i = 0; i < outputs; ++i) {
        ASSERT_EQ(std::bit_cast<std::uint32_t>(stack_out[i]),
                  std::bit_cast<std::uint32_t>(register_out[i]))
            << text << " output " << i << " at " << in[0] << ", " << in[1];
      }
    }
  }
  EXPECT_GT(compiled, 300);  // the made-up programs reach the register form often enough
}

// Programs whose path, types or counts depend on the values, or that fail whatever the
// inputs, have no register form and stay on the stack machine.
TEST(PostScriptRegisters, LeaveBranchesAndValueDependentTypesToTheStackMachine) {
  const std::vector<std::string> refused = {
      "{ dup 0.5 gt { pop 1 } { pop 0 } ifelse }",  // branches
      "{ cvi 1000 mul 2 mod }",                     // an integer product may become a real
      "{ 1 1 add copy }",                           // a computed count
      "{ 2 idiv }",                                 // a real where an integer is needed
      "{ pop pop }",                                // underflow
      "{ true add }",                               // a boolean where a number is needed
  };
  for (const std::string& text : refused) {
    EXPECT_FALSE(compile_registers(parsed(text), 1, 1).has_value()) << text;
  }
  EXPECT_FALSE(compile_registers(parsed("{ dup }"), 1, 3).has_value()) << "too few results";
  EXPECT_TRUE(compile_registers(parsed("{ cvi 1000 mod 7 and }"), 1, 1).has_value());
}

}  // namespace
}  // namespace tunsel
