/*
 * Compiles a branch-free calculator program by following it on a stack of entries that name
 * registers and carry possible types, so stack operations cost nothing at run time and only value
 * operations remain. Constants take the lowest registers in program order, the inputs come next,
 * and each value operation writes a fresh register. Running fills the first two ranges, executes
 * the operations in order, then reads out the output registers. Types are settled while compiling,
 * so a run can fail only on operand values.
 */
#include "function/postscript_registers.h"

#include <algorithm>
#include <array>

#include "function/postscript_shuffle.h"
#include "function/postscript_values.h"
#include "tunsel/limits.h"

namespace tunsel {
namespace {

// The types a value can have, as a set: an integer's arithmetic can give either number.
enum : std::uint8_t { kInt = 1, kReal = 2, kBool = 4 };

std::uint8_t type_set(PsType t) {
  return t == PsType::Int ? kInt : t == PsType::Real ? kReal : kBool;
}

// What compiling knows of one stack entry.
struct Entry {
  std::uint16_t reg = 0;
  std::uint8_t types = kReal;
  bool literal = false;  // an integer written in the program: `value` holds it
  double value = 0;
};

constexpr std::array<PsType, 3> kTypes = {PsType::Int, PsType::Real, PsType::Bool};

// The types the operation's result can have for operands of these type sets; none (0) when
// whether the operation takes its operands depends on their values, or when it never does.
std::uint8_t result_types(PsCode code, std::uint8_t a, std::uint8_t b) {
  // Tries each pair of possible types. After an integer `add` the set is kInt | kReal; `idiv`
  // takes the Int and refuses the Real, so the answer is 0 and compiling gives up.
  bool some_taken = false, some_refused = false;
  std::uint8_t result = 0;
  for (const PsType ta : kTypes) {
    if ((a & type_set(ta)) == 0) continue;
    for (const PsType tb : kTypes) {
      if ((b & type_set(tb)) == 0) continue;
      if (!postscript::takes(code, ta, tb)) {
        some_refused = true;
        continue;
      }
      some_taken = true;
      bool arithmetic = false;
      const PsType t = postscript::result_type(code, ta, tb, arithmetic);
      result |= arithmetic ? kInt | kReal : type_set(t);
    }
  }
  return some_taken && !some_refused ? result : 0;
}

// A count written in the program.
std::optional<double> literal_count(const Entry& e) {
  // Computed results are pushed without the literal mark, so `1 2 add copy` has no known count,
  // while a literal duplicated by `dup` keeps its mark.
  return e.literal && e.types == kInt ? std::optional(e.value) : std::nullopt;
}

}  // namespace

// For `{ dup mul 1 add }` with one input, register 0 holds 1 and register 1 the input; `mul`
// writes 2 from 1 and 1, `add` writes 3 from 2 and 0, and the output is register 3.
std::optional<RegisterProgram> compile_registers(const PdfFunction::Program& program,
                                                 std::size_t inputs, std::size_t outputs) {
  constexpr std::size_t capacity = limits::kMaxPostScriptOperandStack;
  if (program.ops.size() > limits::kPostScriptOpBudget || inputs > capacity) return std::nullopt;
  RegisterProgram r;
  // Counted ahead of the main pass because the inputs' register numbers start right after the last
  // constant.
  const auto constants = static_cast<std::size_t>(
      std::count_if(program.ops.begin(), program.ops.end(), [](const PsOp& op) {
        return op.code == PsCode::Push || op.code == PsCode::True || op.code == PsCode::False;
      }));
  if (constants + inputs > kMaxPostScriptRegisters) return std::nullopt;
  r.constants.reserve(constants);
  r.inputs = inputs;
  r.registers = constants + inputs;
  std::vector<Entry> stack;
  for (std::size_t i = 0; i < inputs; ++i) {
    stack.push_back({static_cast<std::uint16_t>(constants + i), kReal});
  }
  const auto push_constant = [&](double v, PsType t) {
    if (stack.size() >= capacity) return false;
    Entry e{static_cast<std::uint16_t>(r.constants.size()), type_set(t)};
    e.literal = t == PsType::Int;
    e.value = v;
    r.constants.push_back(v);
    stack.push_back(e);
    return true;
  };
  for (const PsOp& op : program.ops) {
    switch (op.code) {
      case PsCode::Push:
        if (!push_constant(op.value, op.type)) return std::nullopt;
        break;
      case PsCode::True:
      case PsCode::False:
        if (!push_constant(op.code == PsCode::True ? 1 : 0, PsType::Bool)) return std::nullopt;
        break;
      case PsCode::JumpIfFalse:
      case PsCode::Jump: return std::nullopt;
      case PsCode::Dup:
      case PsCode::Exch:
      case PsCode::Pop:
      case PsCode::Copy:
      case PsCode::Index:
      case PsCode::Roll:
        // Entries are moved or copied with their register numbers, so duplicates share one
        // register and no operation is emitted.
        if (!postscript::shuffle(op.code, stack, literal_count)) return std::nullopt;
        break;
      default: {  // the value operations
        const int n = postscript::arity(op.code);
        if (n == 0 || stack.size() < static_cast<std::size_t>(n)) return std::nullopt;
        const Entry x = stack[stack.size() - n];
        // A one-operand operation repeats its operand's register, so the run still reads a filled
        // one; the single type keeps result_types from seeing an empty set.
        const Entry y = n == 2 ? stack.back() : Entry{x.reg, kReal};
        const std::uint8_t types = result_types(op.code, x.types, y.types);
        if (types == 0 || r.registers >= kMaxPostScriptRegisters) return std::nullopt;
        // Never reuses a register, since other stack entries may still refer to the operands.
        const auto result = static_cast<std::uint16_t>(r.registers++);
        r.ops.push_back({op.code, result, x.reg, y.reg, x.types == kBool});
        stack.resize(stack.size() - n);
        stack.push_back({result, types});
        break;
      }
    }
  }
  if (stack.size() < outputs) return std::nullopt;
  for (std::size_t i = stack.size() - outputs; i < stack.size(); ++i) {
    r.outputs.push_back(stack[i].reg);
  }
  return r;
}

bool run_registers(const RegisterProgram& program, std::span<const float> in,
                   std::span<float> out) {
  std::array<double, kMaxPostScriptRegisters> regs;  // only the program's own are written
  const std::size_t constants = program.constants.size();
  std::copy(program.constants.begin(), program.constants.end(), regs.begin());
  // Needs as many inputs as the program was compiled for, or registers would be left unset or
  // overwritten.
  for (std::size_t i = 0; i < in.size(); ++i) regs[constants + i] = in[i];
  for (const RegisterOp& op : program.ops) {
    // A failure returns before anything is written to `out`.
    if (!postscript::compute(op.code, regs[op.a], regs[op.b], op.a_bool, regs[op.result])) {
      return false;
    }
  }
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i] = static_cast<float>(regs[program.outputs[i]]);
  }
  return true;
}

}  // namespace tunsel
