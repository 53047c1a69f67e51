// The calculator's stack operations (dup, exch, pop, copy, index, roll) worked out when a
// program is read, on a stack of what is known of each value: the analyses of a program that
// runs straight through follow its stack with them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "function/postscript_program.h"
#include "tunsel/limits.h"

namespace tunsel::postscript {

// Applies stack operation `code` to `stack`; `literal(entry)` gives an entry's value when it is
// an integer written in the program. False where the stack machine would fail, where a count
// is not such an integer, or for any other code.
template <typename Entry, typename Literal>
bool shuffle(PsCode code, std::vector<Entry>& stack, const Literal& literal) {
  const auto take_count = [&](double& count) {
    if (stack.empty()) return false;
    const std::optional<double> value = literal(stack.back());
    if (!value) return false;
    count = *value;
    stack.pop_back();
    return true;
  };
  switch (code) {
    case PsCode::Dup:
      if (stack.empty()) return false;
      stack.push_back(stack.back());
      break;
    case PsCode::Exch:
      if (stack.size() < 2) return false;
      std::swap(stack[stack.size() - 1], stack[stack.size() - 2]);
      break;
    case PsCode::Pop:
      if (stack.empty()) return false;
      stack.pop_back();
      break;
    case PsCode::Copy: {
      double count = 0;
      if (!take_count(count) || count < 0 || count > static_cast<double>(stack.size())) {
        return false;
      }
      const auto n = static_cast<std::size_t>(count);
      for (std::size_t i = stack.size() - n, end = stack.size(); i < end; ++i) {
        stack.push_back(stack[i]);
      }
      break;
    }
    case PsCode::Index: {
      double k = 0;
      if (!take_count(k) || k < 0 || k >= static_cast<double>(stack.size())) return false;
      stack.push_back(stack[stack.size() - 1 - static_cast<std::size_t>(k)]);
      break;
    }
    case PsCode::Roll: {
      double shift = 0, count = 0;
      if (!take_count(shift) || !take_count(count) || count < 0 ||
          count > static_cast<double>(stack.size())) {
        return false;
      }
      const auto n = static_cast<std::int64_t>(count);
      if (n == 0) break;
      auto j = static_cast<std::int64_t>(shift) % n;
      if (j < 0) j += n;
      // Rolling by j moves the top j values below the other n - j.
      const auto base = stack.end() - n;
      std::rotate(base, base + (n - j), stack.end());
      break;
    }
    default: return false;
  }
  return stack.size() <= limits::kMaxPostScriptOperandStack;
}

}  // namespace tunsel::postscript
