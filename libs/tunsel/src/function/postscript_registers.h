// Straight-line calculator programs (no if or ifelse, copy, index and roll with literal
// counts) turned into operations on numbered registers: the stack's shuffling is worked out
// once, when the function is read, and each run computes only the values. Each value is
// computed by the same operation on the same operands as on the stack machine, so the two
// give the same bits, failures included.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "function/postscript_program.h"

namespace tunsel {

struct RegisterOp {
  PsCode code = PsCode::Add;
  std::uint16_t result = 0;
  std::uint16_t a = 0;
  std::uint16_t b = 0;
  bool a_bool = false;  // the first operand is a boolean (for `not`)
};

// Registers 0 … constants.size() − 1 hold the program's literals, the next `inputs` the
// inputs, then one per operation.
struct RegisterProgram {
  std::vector<double> constants;
  std::size_t inputs = 0;
  std::vector<RegisterOp> ops;
  std::vector<std::uint16_t> outputs;  // the registers of the outputs, bottom-most first
  std::size_t registers = 0;
};

// The most registers a program in this form uses.
inline constexpr std::size_t kMaxPostScriptRegisters = 1024;

// The register form of `program` run with `inputs` reals and giving `outputs` values; none
// when the program branches, when a type or count depends on the values, or when it fails
// whatever its inputs (those run on the stack machine).
std::optional<RegisterProgram> compile_registers(const PdfFunction::Program& program,
                                                 std::size_t inputs, std::size_t outputs);

// Runs the register form on its own count of inputs and outputs; false where the program
// fails on these inputs.
bool run_registers(const RegisterProgram& program, std::span<const float> in, std::span<float> out);

}  // namespace tunsel
