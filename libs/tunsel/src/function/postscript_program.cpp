/*
 * Parses, runs and analyses the PostScript programs of PDF functions. Parser turns the text into
 * nested blocks, and compile flattens them into one list of operations in which conditionals are
 * jumps. run_postscript uses the register form of a program when one fits the call, and otherwise
 * runs the list on a stack machine kept per thread. postscript_input_use walks the same list
 * without computing values, to learn which inputs can affect the result.
 */
#include "function/postscript_program.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <utility>
#include <variant>

#include "function/postscript_registers.h"
#include "function/postscript_shuffle.h"
#include "function/postscript_values.h"
#include "tunsel/limits.h"

namespace tunsel {
namespace {

struct NamedOp {
  std::string_view name;
  PsCode code;
};

// token_item searches this table from the start, so the order does not affect the result. The
// array length must match the list: a missing entry would leave one with an empty name.
constexpr std::array<NamedOp, 42> kOperators = {{
    {"abs", PsCode::Abs},
    {"add", PsCode::Add},
    {"atan", PsCode::Atan},
    {"ceiling", PsCode::Ceiling},
    {"cos", PsCode::Cos},
    {"cvi", PsCode::Cvi},
    {"cvr", PsCode::Cvr},
    {"div", PsCode::Div},
    {"exp", PsCode::Exp},
    {"floor", PsCode::Floor},
    {"idiv", PsCode::Idiv},
    {"ln", PsCode::Ln},
    {"log", PsCode::Log},
    {"mod", PsCode::Mod},
    {"mul", PsCode::Mul},
    {"neg", PsCode::Neg},
    {"round", PsCode::Round},
    {"sin", PsCode::Sin},
    {"sqrt", PsCode::Sqrt},
    {"sub", PsCode::Sub},
    {"truncate", PsCode::Truncate},
    {"and", PsCode::And},
    {"bitshift", PsCode::Bitshift},
    {"eq", PsCode::Eq},
    {"false", PsCode::False},
    {"ge", PsCode::Ge},
    {"gt", PsCode::Gt},
    {"le", PsCode::Le},
    {"lt", PsCode::Lt},
    {"ne", PsCode::Ne},
    {"not", PsCode::Not},
    {"or", PsCode::Or},
    {"true", PsCode::True},
    {"xor", PsCode::Xor},
    {"copy", PsCode::Copy},
    {"dup", PsCode::Dup},
    {"exch", PsCode::Exch},
    {"index", PsCode::Index},
    {"pop", PsCode::Pop},
    {"roll", PsCode::Roll},
    // Conditionals are compiled into jumps; they never run as operators.
    {"if", PsCode::JumpIfFalse},
    {"ifelse", PsCode::Jump},
}};

// One element of a parsed block before compilation.
struct Item;
using Block = std::vector<Item>;
// `op` serves numbers and operators, and `block` is set only for a SubBlock. A number sets the
// type and value of `op` and leaves its code at the default.
struct Item {
  enum Kind : std::uint8_t { Number, Operator, SubBlock } kind = Number;
  PsOp op;
  std::unique_ptr<Block> block;
};

// A recursive parser that reads the text once from front to back. It keeps a view of the text,
// which must outlive it.
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  // The program must be exactly one brace block. Only white space and comments may come before or
  // after it.
  std::expected<Block, std::string> parse_program() {
    skip_space();
    if (!take('{')) return std::unexpected("the program does not start with '{'");
    auto block = parse_block(1);
    if (!block) return block;
    skip_space();
    if (pos_ != text_.size()) return std::unexpected("text after the program's closing brace");
    return block;
  }

 private:
  // Called with the opening brace already taken; it consumes everything up to and including the
  // matching closing brace. The depth limit bounds this recursion and, through the blocks it
  // returns, that of compile.
  std::expected<Block, std::string> parse_block(std::uint32_t depth) {
    if (depth > limits::kMaxPostScriptBlockDepth) {
      return std::unexpected("the program nests braces too deeply");
    }
    Block block;
    for (;;) {
      skip_space();
      if (pos_ >= text_.size()) return std::unexpected("the program ends inside a brace");
      // The count runs across nested blocks and includes braces, so it limits the whole program
      // and not one block.
      if (++items_ > limits::kMaxPostScriptProgramOps) {
        return std::unexpected("the program is too long");
      }
      char c = text_[pos_];
      if (c == '}') {
        ++pos_;
        return block;
      }
      if (c == '{') {
        ++pos_;
        auto inner = parse_block(depth + 1);
        if (!inner) return inner;
        Item item;
        item.kind = Item::SubBlock;
        item.block = std::make_unique<Block>(std::move(*inner));
        block.push_back(std::move(item));
        continue;
      }
      std::size_t start = pos_;
      while (pos_ < text_.size() && !is_delimiter(text_[pos_])) ++pos_;
      // A delimiter that is neither a brace nor the start of a comment, such as '[', makes an
      // empty token and is refused here. Without this the loop would not move forward.
      if (pos_ == start) return std::unexpected(std::string("unexpected character '") + c + "'");
      auto token = text_.substr(start, pos_ - start);
      auto item = token_item(token);
      if (!item) return std::unexpected(item.error());
      block.push_back(std::move(*item));
    }
  }

  // Tries operator names first, then integers, then reals: "12" is an Int, while "12.0" and "1e3"
  // are Real.
  static std::expected<Item, std::string> token_item(std::string_view token) {
    Item item;
    for (const NamedOp& op : kOperators) {
      if (op.name == token) {
        item.kind = Item::Operator;
        item.op.code = op.code;
        return item;
      }
    }
    item.kind = Item::Number;
    // An integer too large for 32 bits is not an error. For example, 3000000000 fails the range
    // test below and is read again as a Real.
    bool is_int = token.find_first_of(".eE") == std::string_view::npos;
    if (is_int) {
      long long v = 0;
      // std::from_chars does not accept a leading plus sign, so it is stepped over.
      auto [p, ec] =
          std::from_chars(token.data() + (token[0] == '+'), token.data() + token.size(), v);
      if (ec == std::errc() && p == token.data() + token.size() &&
          v >= std::numeric_limits<std::int32_t>::min() &&
          v <= std::numeric_limits<std::int32_t>::max()) {
        item.op.type = PsType::Int;
        item.op.value = static_cast<double>(v);
        return item;
      }
    }
    double d = 0;
    auto [p, ec] =
        std::from_chars(token.data() + (token[0] == '+'), token.data() + token.size(), d);
    // The whole token must be used up, so "12abc" is refused. The finite test is needed because
    // std::from_chars also reads "inf" and "nan".
    if (ec != std::errc() || p != token.data() + token.size() || !std::isfinite(d)) {
      return std::unexpected("unknown operator '" + std::string(token) + "'");
    }
    item.op.type = PsType::Real;
    item.op.value = d;
    return item;
  }

  static bool is_delimiter(char c) {
    // The cast is needed because std::isspace is undefined for negative char values.
    return std::isspace(static_cast<unsigned char>(c)) || c == '{' || c == '}' || c == '%' ||
           c == '(' || c == ')' || c == '[' || c == ']' || c == '/' || c == '<' || c == '>';
  }
  // NUL counts as white space here. A comment is skipped up to its line end, which the next turn
  // takes as a space.
  void skip_space() {
    while (pos_ < text_.size()) {
      char c = text_[pos_];
      if (std::isspace(static_cast<unsigned char>(c)) || c == '\0') {
        ++pos_;
      } else if (c == '%') {
        while (pos_ < text_.size() && text_[pos_] != '\n' && text_[pos_] != '\r') ++pos_;
      } else {
        break;
      }
    }
  }
  bool take(char c) {
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t items_ = 0;
};

// An index past the end is simply false, which lets compile look ahead without checking the
// block's size.
bool is_op(const Block& b, std::size_t i, PsCode code) {
  return i < b.size() && b[i].kind == Item::Operator && b[i].op.code == code;
}

// Flattens a block: `{A} if` becomes [JumpIfFalse end, A], `{A} {B} ifelse` becomes
// [JumpIfFalse else, A, Jump end, B]. Recursion depth follows the parser's brace limit.
std::expected<void, std::string> compile(const Block& block, std::vector<PsOp>& ops) {
  // Jump targets are absolute positions in the shared list. `{1} {2} ifelse` becomes: 0
  // JumpIfFalse to 3, 1 push 1, 2 Jump to 4, 3 push 2. Target 4 is the end of the list, which is
  // valid and stops the program.
  for (std::size_t i = 0; i < block.size(); ++i) {
    const Item& item = block[i];
    if (item.kind == Item::Number) {
      ops.push_back(item.op);
      continue;
    }
    if (item.kind == Item::Operator) {
      // Reached only when no procedure stands before the word, because the branches below step
      // over the operators they use.
      if (item.op.code == PsCode::JumpIfFalse || item.op.code == PsCode::Jump) {
        return std::unexpected("if or ifelse without its procedures");
      }
      ops.push_back(item.op);
      continue;
    }
    bool two = i + 1 < block.size() && block[i + 1].kind == Item::SubBlock &&
               is_op(block, i + 2, PsCode::Jump);
    if (two) {
      std::size_t branch = ops.size();
      ops.push_back({PsCode::JumpIfFalse});
      if (auto r = compile(*item.block, ops); !r) return r;
      std::size_t skip = ops.size();
      ops.push_back({PsCode::Jump});
      // The target is known only once the first procedure and its closing jump are in place, so it
      // is filled in afterwards, by index, since the vector may have moved its elements.
      ops[branch].target = static_cast<std::uint32_t>(ops.size());
      if (auto r = compile(*block[i + 1].block, ops); !r) return r;
      ops[skip].target = static_cast<std::uint32_t>(ops.size());
      // Steps over the second procedure and the operator; the loop itself steps over the first.
      i += 2;
    } else if (is_op(block, i + 1, PsCode::JumpIfFalse)) {
      std::size_t branch = ops.size();
      ops.push_back({PsCode::JumpIfFalse});
      if (auto r = compile(*item.block, ops); !r) return r;
      ops[branch].target = static_cast<std::uint32_t>(ops.size());
      i += 1;
    } else {
      // Procedures cannot be values on the stack, so a block must be followed at once by its
      // conditional.
      return std::unexpected("a procedure that is not used by if or ifelse");
    }
  }
  return {};
}

// Numbers and booleans share one double, with true as 1 and false as 0; `type` tells them apart.
struct Value {
  double v = 0;
  PsType type = PsType::Real;
};

// An operand stack of fixed capacity and the loop that runs a program on it. Entries at or above
// `size_` are leftovers from earlier calls and must not be read.
class Machine {
 public:
  bool push(double v, PsType t) {
    if (size_ >= stack_.size()) return false;
    stack_[size_++] = {v, t};
    return true;
  }
  std::size_t size() const { return size_; }
  void clear() { size_ = 0; }
  Value& at(std::size_t i) { return stack_[i]; }

  bool run(const PdfFunction::Program& p);

 private:
  std::array<Value, limits::kMaxPostScriptOperandStack> stack_{};
  std::size_t size_ = 0;
};

// One value operation on the stack, its code known where it is compiled, so that the tables
// of postscript_values.h fold away.
template <PsCode C>
bool value_op(Value* stack, std::size_t& size) {
  // The operation takes one or two values. The static_assert stops a code that is no value
  // operation from being compiled here.
  constexpr int n = postscript::arity(C);
  static_assert(n > 0);
  if (size < static_cast<std::size_t>(n)) return false;
  const Value x = stack[size - n];
  // A one-operand operation passes an empty second value to the shared helpers.
  const Value y = n == 2 ? stack[size - 1] : Value{};
  if (!postscript::takes(C, x.type, y.type)) return false;
  double r = 0;
  if (!postscript::compute(C, x.v, y.v, x.type == PsType::Bool, r)) return false;
  bool arithmetic = false;
  PsType type = postscript::result_type(C, x.type, y.type, arithmetic);
  // An integer result that does not fit keeps its value but becomes a Real, so a later copy, index
  // or roll would refuse it as an operand.
  if (arithmetic && !postscript::fits_int(r)) type = PsType::Real;
  // The stack changes only after every check has passed; a failed operation leaves its operands in
  // place.
  size -= n;
  stack[size++] = {r, type};
  return true;
}

bool Machine::run(const PdfFunction::Program& p) {
  // The stack's size lives in a local while the program runs: the machine is thread-local, and
  // a member would be stored and reloaded around every operation and every call into the maths
  // library. It is written back only when the program succeeds, the one case anyone reads it.
  Value* const stack = stack_.data();
  constexpr std::size_t capacity = limits::kMaxPostScriptOperandStack;
  std::size_t size = size_;
  const auto push = [&](double v, PsType t) {
    if (size >= capacity) return false;
    stack[size++] = {v, t};
    return true;
  };
  const auto pop = [&](Value& out) {
    if (size == 0) return false;
    out = stack[--size];
    return true;
  };
  // Does no bounds check: the caller must know that more than `k` values are on the stack.
  const auto at_top = [&](std::size_t k) -> Value& { return stack[size - 1 - k]; };
  std::uint64_t budget = limits::kPostScriptOpBudget;
  std::size_t pc = 0;
  while (pc < p.ops.size()) {
    if (budget-- == 0) return false;
    // `pc` moves on before the operation runs, so a jump only has to overwrite it.
    const PsOp& op = p.ops[pc++];
    Value a, b;
    switch (op.code) {
      case PsCode::Push:
        if (!push(op.value, op.type)) return false;
        break;
      case PsCode::JumpIfFalse:
        // The condition must be a boolean; a number, even 0 or 1, makes the program fail.
        if (!pop(a) || a.type != PsType::Bool) return false;
        if (a.v == 0) pc = op.target;
        break;
      case PsCode::Jump: pc = op.target; break;
      case PsCode::Abs:
        if (!value_op<PsCode::Abs>(stack, size)) return false;
        break;
      case PsCode::Neg:
        if (!value_op<PsCode::Neg>(stack, size)) return false;
        break;
      case PsCode::Ceiling:
        if (!value_op<PsCode::Ceiling>(stack, size)) return false;
        break;
      case PsCode::Floor:
        if (!value_op<PsCode::Floor>(stack, size)) return false;
        break;
      case PsCode::Round:
        if (!value_op<PsCode::Round>(stack, size)) return false;
        break;
      case PsCode::Truncate:
        if (!value_op<PsCode::Truncate>(stack, size)) return false;
        break;
      case PsCode::Cos:
        if (!value_op<PsCode::Cos>(stack, size)) return false;
        break;
      case PsCode::Sin:
        if (!value_op<PsCode::Sin>(stack, size)) return false;
        break;
      case PsCode::Ln:
        if (!value_op<PsCode::Ln>(stack, size)) return false;
        break;
      case PsCode::Log:
        if (!value_op<PsCode::Log>(stack, size)) return false;
        break;
      case PsCode::Sqrt:
        if (!value_op<PsCode::Sqrt>(stack, size)) return false;
        break;
      case PsCode::Cvi:
        if (!value_op<PsCode::Cvi>(stack, size)) return false;
        break;
      case PsCode::Cvr:
        if (!value_op<PsCode::Cvr>(stack, size)) return false;
        break;
      case PsCode::Not:
        if (!value_op<PsCode::Not>(stack, size)) return false;
        break;
      case PsCode::Add:
        if (!value_op<PsCode::Add>(stack, size)) return false;
        break;
      case PsCode::Sub:
        if (!value_op<PsCode::Sub>(stack, size)) return false;
        break;
      case PsCode::Mul:
        if (!value_op<PsCode::Mul>(stack, size)) return false;
        break;
      case PsCode::Div:
        if (!value_op<PsCode::Div>(stack, size)) return false;
        break;
      case PsCode::Idiv:
        if (!value_op<PsCode::Idiv>(stack, size)) return false;
        break;
      case PsCode::Mod:
        if (!value_op<PsCode::Mod>(stack, size)) return false;
        break;
      case PsCode::Atan:
        if (!value_op<PsCode::Atan>(stack, size)) return false;
        break;
      case PsCode::Exp:
        if (!value_op<PsCode::Exp>(stack, size)) return false;
        break;
      case PsCode::And:
        if (!value_op<PsCode::And>(stack, size)) return false;
        break;
      case PsCode::Or:
        if (!value_op<PsCode::Or>(stack, size)) return false;
        break;
      case PsCode::Xor:
        if (!value_op<PsCode::Xor>(stack, size)) return false;
        break;
      case PsCode::Bitshift:
        if (!value_op<PsCode::Bitshift>(stack, size)) return false;
        break;
      case PsCode::Eq:
        if (!value_op<PsCode::Eq>(stack, size)) return false;
        break;
      case PsCode::Ne:
        if (!value_op<PsCode::Ne>(stack, size)) return false;
        break;
      case PsCode::Gt:
        if (!value_op<PsCode::Gt>(stack, size)) return false;
        break;
      case PsCode::Ge:
        if (!value_op<PsCode::Ge>(stack, size)) return false;
        break;
      case PsCode::Lt:
        if (!value_op<PsCode::Lt>(stack, size)) return false;
        break;
      case PsCode::Le:
        if (!value_op<PsCode::Le>(stack, size)) return false;
        break;
      case PsCode::True:
      case PsCode::False:
        if (!push(op.code == PsCode::True ? 1 : 0, PsType::Bool)) return false;
        break;
      case PsCode::Dup:
        if (size == 0 || !push(at_top(0).v, at_top(0).type)) return false;
        break;
      case PsCode::Exch:
        if (size < 2) return false;
        std::swap(at_top(0), at_top(1));
        break;
      case PsCode::Pop:
        if (!pop(a)) return false;
        break;
      case PsCode::Copy: {
        // `size` no longer includes the popped count, so the test compares it with the values that
        // can be copied. With 1 2 3 on the stack, `2 copy` leaves 1 2 3 2 3.
        if (!pop(a) || a.type != PsType::Int || a.v < 0 || a.v > static_cast<double>(size)) {
          return false;
        }
        auto n = static_cast<std::size_t>(a.v);
        if (size + n > capacity) return false;
        for (std::size_t i = 0; i < n; ++i) stack[size + i] = stack[size - n + i];
        size += n;
        break;
      }
      case PsCode::Index: {
        // Index 0 is the top value, so the index must be strictly below `size`: with 7 8 9 on the
        // stack, `1 index` pushes 8.
        if (!pop(a) || a.type != PsType::Int || a.v < 0 || a.v >= static_cast<double>(size)) {
          return false;
        }
        Value v = at_top(static_cast<std::size_t>(a.v));
        if (!push(v.v, v.type)) return false;
        break;
      }
      case PsCode::Roll: {
        // The shift lies on top and comes off first into `b`; the number of values to roll follows
        // into `a`.
        if (!pop(b) || !pop(a) || a.type != PsType::Int || b.type != PsType::Int || a.v < 0 ||
            a.v > static_cast<double>(size)) {
          return false;
        }
        auto n = static_cast<std::int64_t>(a.v);
        if (n == 0) break;
        // The remainder takes the sign of the shift, so a negative one is brought into 0..n-1. For
        // 1 2 3 with `3 -1 roll`, j becomes 2, the rotation starts at the second value, and the
        // result is 2 3 1.
        auto j = static_cast<std::int64_t>(b.v) % n;
        if (j < 0) j += n;
        // Rolling by j moves the top j values below the other n - j.
        Value* base = &stack[size - static_cast<std::size_t>(n)];
        std::rotate(base, base + (n - j), base + n);
        break;
      }
    }
  }
  size_ = size;
  return true;
}

}  // namespace

// Gives the list of operations or the first error met. It does not fill in `registers`;
// PdfFunction::make does that afterwards.
std::expected<PdfFunction::Program, std::string> parse_postscript(std::string_view text) {
  Parser parser(text);
  auto block = parser.parse_program();
  if (!block) return std::unexpected(block.error());
  PdfFunction::Program program;
  if (auto r = compile(*block, program.ops); !r) return std::unexpected(r.error());
  return program;
}

// Returns false when the program fails or leaves too few values. The stack path writes `out` only
// after the run has succeeded.
bool run_postscript(const PdfFunction::Program& program, std::span<const float> in,
                    std::span<float> out) {
  // A shading runs its program for every pixel: one machine per thread, emptied per call,
  // spares clearing the whole stack each time. Nothing reads above the stack's size.
  if (const RegisterProgram* r = program.registers.get();
      r != nullptr && r->inputs == in.size() && r->outputs.size() == out.size()) {
    // The register form is built for fixed numbers of inputs and outputs, so it is used only when
    // both match the spans.
    return run_registers(*r, in, out);
  }
  thread_local Machine m;
  m.clear();
  for (float v : in) {
    // Inputs arrive as Real even when they are whole numbers, so a program must convert one with
    // cvi before copy, index or roll will take it as a count.
    if (!m.push(v, PsType::Real)) return false;
  }
  if (!m.run(program) || m.size() < out.size()) return false;
  // The outputs are the topmost values in stack order, and surplus ones below are ignored: 4 5 6
  // with two outputs gives 5 and 6.
  std::size_t first = m.size() - out.size();
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i] = static_cast<float>(m.at(first + i).v);
  }
  return true;
}

namespace {

// What the analysis knows of a value on the stack: the inputs it was computed from, and the
// value itself when it is an integer written in the program.
struct Traced {
  // Bit i stands for input i, as in the mask that postscript_input_use returns.
  std::uint64_t inputs = 0;
  bool boolean = false;
  bool literal = false;  // an integer of the program text: `value` holds it
  double value = 0;
};

}  // namespace

// Returns a mask of the inputs that can change the result or make the program fail. It follows
// dependencies through the operations and, where it cannot, answers that all inputs matter, which
// is never wrong but saves nothing. For two inputs, `{pop 2 mul}` drops the second and gives mask
// 1.
std::uint64_t postscript_input_use(const PdfFunction::Program& program, std::size_t inputs,
                                   std::size_t outputs) {
  const std::uint64_t every = inputs >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << inputs) - 1;
  // A mask has no bits for inputs past 64, and a program longer than the operation budget could
  // stop before its end, so neither is traced.
  if (inputs > 64 || program.ops.size() > limits::kPostScriptOpBudget) return every;
  std::vector<Traced> stack;
  for (std::size_t i = 0; i < inputs; ++i) stack.push_back({std::uint64_t{1} << i});
  // Inputs that decide whether the program fails (a division by zero, a root of a negative
  // number, an integer operand that may have become a real): a failure changes the result.
  std::uint64_t failing = 0;
  Traced a, b;
  const auto pop = [&](Traced& out) {
    if (stack.empty()) return false;
    out = stack.back();
    stack.pop_back();
    return true;
  };
  // Lets shuffle read an operand that is an integer in the program text. For a computed value it
  // gives nothing, as that value is unknown here.
  const auto literal = [](const Traced& t) {
    return t.literal ? std::optional(t.value) : std::nullopt;
  };
  for (const PsOp& op : program.ops) {
    switch (op.code) {
      case PsCode::Push:
        // A constant depends on no input. Only an Int is marked as a literal, even though the
        // value of a Real is stored as well.
        stack.push_back({0, op.type == PsType::Bool, op.type == PsType::Int, op.value});
        break;
      case PsCode::JumpIfFalse:
      // After a branch the stack depends on which side ran, and this single pass follows only one
      // path.
      case PsCode::Jump: return every;
      case PsCode::True:
      case PsCode::False: stack.push_back({0, true}); break;
      case PsCode::Eq:
      case PsCode::Ne:
        // Comparing two numbers or two booleans adds nothing to `failing`; a mix of the two ends
        // the analysis.
        if (!pop(b) || !pop(a) || a.boolean != b.boolean) return every;
        stack.push_back({a.inputs | b.inputs, true});
        break;
      case PsCode::And:
      case PsCode::Or:
      case PsCode::Xor:
        if (!pop(b) || !pop(a) || a.boolean != b.boolean) return every;
        failing |= a.inputs | b.inputs;  // integers only: whether one became a real
        stack.push_back({a.inputs | b.inputs, a.boolean});
        break;
      case PsCode::Not:
        if (!pop(a)) return every;
        failing |= a.inputs;
        stack.push_back({a.inputs, a.boolean});
        break;
      default:  // the other value operations take numbers
        if (postscript::arity(op.code) == 1) {
          if (!pop(a) || a.boolean) return every;
          if (op.code == PsCode::Cvi || op.code == PsCode::Sin || op.code == PsCode::Cos ||
              op.code == PsCode::Sqrt || op.code == PsCode::Ln || op.code == PsCode::Log) {
            failing |= a.inputs;
          }
          // The result is not a literal even if the operand was one: after `2 neg` the value
          // counts as unknown.
          stack.push_back({a.inputs});
          break;
        }
        if (!pop(b) || !pop(a) || a.boolean || b.boolean) return every;
        // Operations outside this list, such as div or mod, can fail on their operands. In `{div
        // pop 5}` the output is constant, yet both inputs stay marked because they decide whether
        // there is a result.
        if (op.code != PsCode::Add && op.code != PsCode::Sub && op.code != PsCode::Mul &&
            op.code != PsCode::Gt && op.code != PsCode::Ge && op.code != PsCode::Lt &&
            op.code != PsCode::Le) {
          failing |= a.inputs | b.inputs;
        }
        stack.push_back({a.inputs | b.inputs, op.code == PsCode::Gt || op.code == PsCode::Ge ||
                                                  op.code == PsCode::Lt || op.code == PsCode::Le});
        break;
      case PsCode::Dup:
      case PsCode::Exch:
      case PsCode::Pop:
      case PsCode::Copy:
      case PsCode::Index:
      case PsCode::Roll:
        // These operations move or repeat entries and compute nothing, so each entry carries its
        // input mask along. When shuffle cannot follow the move, all inputs are assumed to matter.
        if (!postscript::shuffle(op.code, stack, literal)) return every;
        break;
    }
    // The real stack would overflow at this point, so the trace no longer matches a run.
    if (stack.size() > limits::kMaxPostScriptOperandStack) return every;
  }
  if (stack.size() < outputs) return every;
  std::uint64_t used = failing;
  // Only the topmost `outputs` entries are results, the same ones run_postscript reads. What lies
  // below counts only through `failing`.
  for (std::size_t i = stack.size() - outputs; i < stack.size(); ++i) used |= stack[i].inputs;
  return used & every;
}

}  // namespace tunsel
