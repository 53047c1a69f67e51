// The PostScript calculator of type 4 functions: parsing a program into a flat list of
// operations with jumps, and running it on a bounded operand stack.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tunsel/function.h"

namespace tunsel {

enum class PsCode : std::uint8_t {
  Push,
  JumpIfFalse,
  Jump,
  Abs,
  Add,
  Atan,
  Ceiling,
  Cos,
  Cvi,
  Cvr,
  Div,
  Exp,
  Floor,
  Idiv,
  Ln,
  Log,
  Mod,
  Mul,
  Neg,
  Round,
  Sin,
  Sqrt,
  Sub,
  Truncate,
  And,
  Bitshift,
  Eq,
  False,
  Ge,
  Gt,
  Le,
  Lt,
  Ne,
  Not,
  Or,
  True,
  Xor,
  Copy,
  Dup,
  Exch,
  Index,
  Pop,
  Roll,
};

enum class PsType : std::uint8_t { Int, Real, Bool };

struct PsOp {
  PsCode code = PsCode::Push;
  PsType type = PsType::Real;  // of the pushed value
  double value = 0;            // pushed value
  std::uint32_t target = 0;    // jump target (operation index)
};

struct RegisterProgram;

struct PdfFunction::Program {
  std::vector<PsOp> ops;
  // The same program in registers, for the counts of inputs and outputs it was made for;
  // none when it has no such form (postscript_registers.h).
  std::shared_ptr<const RegisterProgram> registers;
};

// Parses "{ ... }" into operations. Fails on unknown operators, unbalanced braces, a brace
// block not followed by if/ifelse, nesting or length beyond the limits.
std::expected<PdfFunction::Program, std::string> parse_postscript(std::string_view text);

// Runs the program with `in` pushed as reals (through its register form when it has one for
// these counts); the top `out.size()` values become the outputs
// (bottom-most first). False on a stack underflow or overflow, a type or range error, or when
// the operator budget runs out.
bool run_postscript(const PdfFunction::Program& program, std::span<const float> in,
                    std::span<float> out);

// The inputs (bit i for input i of `inputs`, at most 64) whose values can change what the
// program gives for `outputs` outputs, failures included. Worked out by running the program on
// the inputs' bits instead of their values: exact for programs that run straight through
// (no if or ifelse) and whose copy, index and roll take literal counts; every input for any
// other program.
std::uint64_t postscript_input_use(const PdfFunction::Program& program, std::size_t inputs,
                                   std::size_t outputs);

}  // namespace tunsel
