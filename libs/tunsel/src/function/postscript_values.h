// What each value operation of the PostScript calculator does: the operand types it takes,
// the value it gives and where it fails on its operands' values, and the type of its result.
// The stack machine and the register form of straight-line programs both compute through
// these, so the two give the same bits.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "function/postscript_program.h"

namespace tunsel::postscript {

inline constexpr double kDegrees = 180.0 / 3.14159265358979323846;

// The operations whose result has the type of their operand.
constexpr bool keeps_type(PsCode code) {
  return code == PsCode::Abs || code == PsCode::Neg || code == PsCode::Ceiling ||
         code == PsCode::Floor || code == PsCode::Round || code == PsCode::Truncate;
}

// Operands taken from the stack: 1 or 2 for the value operations, 0 for every other code.
constexpr int arity(PsCode code) {
  if (keeps_type(code)) return 1;
  switch (code) {
    case PsCode::Cos:
    case PsCode::Sin:
    case PsCode::Ln:
    case PsCode::Log:
    case PsCode::Sqrt:
    case PsCode::Cvi:
    case PsCode::Cvr:
    case PsCode::Not: return 1;
    case PsCode::Add:
    case PsCode::Sub:
    case PsCode::Mul:
    case PsCode::Div:
    case PsCode::Idiv:
    case PsCode::Mod:
    case PsCode::Atan:
    case PsCode::Exp:
    case PsCode::And:
    case PsCode::Or:
    case PsCode::Xor:
    case PsCode::Bitshift:
    case PsCode::Eq:
    case PsCode::Ne:
    case PsCode::Gt:
    case PsCode::Ge:
    case PsCode::Lt:
    case PsCode::Le: return 2;
    default: return 0;
  }
}

// Whether a value operation takes operands of these types (b is ignored for one operand).
constexpr bool takes(PsCode code, PsType a, PsType b) {
  const bool nums = a != PsType::Bool && (arity(code) == 1 || b != PsType::Bool);
  switch (code) {
    case PsCode::Idiv:
    case PsCode::Mod:
    case PsCode::Bitshift: return a == PsType::Int && b == PsType::Int;
    case PsCode::And:
    case PsCode::Or:
    case PsCode::Xor: return a == b && a != PsType::Real;
    case PsCode::Not: return a != PsType::Real;
    case PsCode::Eq:
    case PsCode::Ne: return (a == PsType::Bool) == (b == PsType::Bool);
    default: return nums;
  }
}

// The value of the operation on operand values a and b (b ignored for one operand; `a_bool`
// tells whether a is a boolean, for `not`), or false where the operation fails on them.
inline bool compute(PsCode code, double a, double b, bool a_bool, double& r) {
  switch (code) {
    case PsCode::Abs: r = std::fabs(a); return true;
    case PsCode::Neg: r = -a; return true;
    case PsCode::Ceiling: r = std::ceil(a); return true;
    case PsCode::Floor: r = std::floor(a); return true;
    case PsCode::Round: r = std::floor(a + 0.5); return true;
    case PsCode::Truncate: r = std::trunc(a); return true;
    case PsCode::Add: r = a + b; return true;
    case PsCode::Sub: r = a - b; return true;
    case PsCode::Mul: r = a * b; return true;
    case PsCode::Div:
      if (b == 0) return false;
      r = a / b;
      return true;
    case PsCode::Idiv:
    case PsCode::Mod: {
      if (b == 0) return false;
      const auto x = static_cast<std::int64_t>(a), y = static_cast<std::int64_t>(b);
      r = static_cast<double>(code == PsCode::Idiv ? x / y : x % y);
      return true;
    }
    case PsCode::Atan: {
      if (a == 0 && b == 0) return false;
      double deg = std::atan2(a, b) * kDegrees;
      if (deg < 0) deg += 360;
      if (deg >= 360) deg -= 360;  // a tiny negative angle rounds up to 360
      r = deg;
      return true;
    }
    case PsCode::Cos:
    case PsCode::Sin: {
      if (!std::isfinite(a)) return false;
      // Degrees, reduced into [0, 360) first; the quarter turns answer exactly, so that
      // 360 sin is 0 and 90 cos is 0, not a rounding error of either sign.
      double t = std::fmod(code == PsCode::Cos ? a + 90.0 : a, 360.0);
      if (t < 0) t += 360.0;
      r = t == 0.0 || t == 180.0 ? 0.0
          : t == 90.0            ? 1.0
          : t == 270.0           ? -1.0
                                 : std::sin(t / kDegrees);
      return true;
    }
    case PsCode::Exp: r = std::pow(a, b); return std::isfinite(r);
    case PsCode::Ln:
    case PsCode::Log:
      if (!(a > 0)) return false;
      r = code == PsCode::Ln ? std::log(a) : std::log10(a);
      return true;
    case PsCode::Sqrt:
      if (a < 0) return false;
      r = std::sqrt(a);
      return true;
    case PsCode::Cvi:
      if (!(std::fabs(a) < 2147483648.0)) return false;
      r = std::trunc(a);
      return true;
    case PsCode::Cvr: r = a; return true;
    case PsCode::And:
    case PsCode::Or:
    case PsCode::Xor: {
      const auto x = static_cast<std::int64_t>(a), y = static_cast<std::int64_t>(b);
      r = static_cast<double>(code == PsCode::And  ? (x & y)
                              : code == PsCode::Or ? (x | y)
                                                   : (x ^ y));
      return true;
    }
    case PsCode::Not:
      r = a_bool ? (a == 0 ? 1 : 0) : static_cast<double>(~static_cast<std::int64_t>(a));
      return true;
    case PsCode::Bitshift: {
      const auto x = static_cast<std::uint32_t>(static_cast<std::int32_t>(a));
      const auto s = static_cast<std::int64_t>(b);
      const std::uint32_t v = s >= 32 || s <= -32 ? 0 : s >= 0 ? x << s : x >> -s;
      r = static_cast<double>(static_cast<std::int32_t>(v));
      return true;
    }
    case PsCode::Eq: r = a == b ? 1 : 0; return true;
    case PsCode::Ne: r = a != b ? 1 : 0; return true;
    case PsCode::Gt: r = a > b ? 1 : 0; return true;
    case PsCode::Ge: r = a >= b ? 1 : 0; return true;
    case PsCode::Lt: r = a < b ? 1 : 0; return true;
    case PsCode::Le: r = a <= b ? 1 : 0; return true;
    default: return false;
  }
}

// The result's type when its type follows from the operand types alone; for the arithmetic
// of integers, whose result is an integer only while it fits in 32 bits (else a real, as in
// PostScript), `arithmetic` is set and Int returned.
constexpr PsType result_type(PsCode code, PsType a, PsType b, bool& arithmetic) {
  arithmetic = keeps_type(code) && a == PsType::Int;
  if (keeps_type(code)) return a;
  switch (code) {
    case PsCode::Add:
    case PsCode::Sub:
    case PsCode::Mul:
      arithmetic = a == PsType::Int && b == PsType::Int;
      return arithmetic ? PsType::Int : PsType::Real;
    case PsCode::Idiv: arithmetic = true; return PsType::Int;  // the lowest by -1 does not fit
    case PsCode::Mod:
    case PsCode::Cvi:
    case PsCode::Bitshift: return PsType::Int;
    case PsCode::And:
    case PsCode::Or:
    case PsCode::Xor:
    case PsCode::Not: return a;
    case PsCode::Eq:
    case PsCode::Ne:
    case PsCode::Gt:
    case PsCode::Ge:
    case PsCode::Lt:
    case PsCode::Le: return PsType::Bool;
    default: return PsType::Real;
  }
}

// Whether an integer result of arithmetic stays an integer.
inline bool fits_int(double r) {
  return r >= std::numeric_limits<std::int32_t>::min() &&
         r <= std::numeric_limits<std::int32_t>::max();
}

}  // namespace tunsel::postscript
