/*
 * Decides whether the bytes after a possible EI read like page content, which tells the real end
 * of an inline image from a chance match in its data. feed runs a small tokenizer that counts
 * operands, and token compares each word with a table of operators. A known operator with the
 * right operand count accepts, while a binary byte or an unknown word rejects. The state lasts
 * between calls, so reset must come before each new candidate.
 */
#include <array>
#include <string_view>

#include "tunsel-grommet/limits.h"
#include "tunsel-grommet/strict/content_scan.h"
#include "tunsel-grommet/strict/lexer.h"

namespace tunsel::grommet {
namespace {

// NUL passes here because it is PDF whitespace; feed rejects two in a row.
bool text_like(unsigned char c) {
  return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || (c >= 32 && c <= 127);
}

struct OperatorCount {
  std::string_view name;
  int operands;  // -4: at most 4, -33: at most 33
};

// The counts are compared exactly, so "5 w" fits and "1 2 w" does not. Colour operators whose
// operand count depends on the colour space have only an upper bound.
constexpr OperatorCount kOperators[] = {
    {"B", 0},     {"F", 0},  {"Q", 0},  {"S", 0},  {"W", 0},  {"b", 0},   {"f", 0},   {"h", 0},
    {"n", 0},     {"q", 0},  {"s", 0},  {"B*", 0}, {"BI", 0}, {"BT", 0},  {"BX", 0},  {"ET", 0},
    {"EX", 0},    {"ID", 0}, {"T*", 0}, {"W*", 0}, {"b*", 0}, {"f*", 0},  {"EMC", 0}, {"'", 1},
    {"G", 1},     {"J", 1},  {"M", 1},  {"g", 1},  {"i", 1},  {"j", 1},   {"w", 1},   {"CS", 1},
    {"Do", 1},    {"EI", 1}, {"MP", 1}, {"TJ", 1}, {"TL", 1}, {"Tc", 1},  {"Tj", 1},  {"Tr", 1},
    {"Ts", 1},    {"Tw", 1}, {"Tz", 1}, {"cs", 1}, {"gs", 1}, {"ri", 1},  {"sh", 1},  {"BMC", 1},
    {"d", 2},     {"l", 2},  {"m", 2},  {"DP", 2}, {"TD", 2}, {"Td", 2},  {"Tf", 2},  {"d0", 2},
    {"BDC", 2},   {"\"", 3}, {"RG", 3}, {"rg", 3}, {"K", 4},  {"k", 4},   {"v", 4},   {"y", 4},
    {"re", 4},    {"c", 6},  {"Tm", 6}, {"cm", 6}, {"d1", 6}, {"SC", -4}, {"sc", -4}, {"SCN", -33},
    {"scn", -33},
};

}  // namespace

void EiCheck::reset() {
  state_ = State::Between;
  escape_ = false;
  paren_depth_ = 0;
  token_start_ = 0;
  position_ = 0;
  operands_ = 0;
  nesting_ = 0;
}

// Values inside an array or dictionary are not counted, since the container as a whole is one
// operand.
void EiCheck::count_operand() {
  if (nesting_ == 0 && operands_ != UINT32_MAX) ++operands_;
}

EiCheck::TokenAnswer EiCheck::token(std::string_view bytes) {
  const char c = bytes.empty() ? '\0' : bytes[0];
  // Only the first byte is tested for a number, so "1abc" counts as an operand too.
  if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || bytes == "true" ||
      bytes == "false" || bytes == "null") {
    count_operand();
    return TokenAnswer::GoOn;
  }
  // Arrays and dictionaries hold no operators, so any other bare word there speaks against page
  // content.
  if (nesting_ > 0) return TokenAnswer::Rejected;
  for (const auto& op : kOperators) {
    if (op.name != bytes) continue;
    const bool match = op.operands >= 0 ? operands_ == static_cast<std::uint32_t>(op.operands)
                                        : operands_ <= static_cast<std::uint32_t>(-op.operands);
    if (match) return TokenAnswer::Accepted;
    // A known operator with the wrong count is no proof either way. The count restarts, as the
    // operator would have used up its operands.
    operands_ = 0;
    return TokenAnswer::GoOn;
  }
  return TokenAnswer::Rejected;
}

// `data` must be the same buffer from its start on every call, only longer, because position_ and
// token_start_ are indexes into it.
EiCheck::Verdict EiCheck::feed(std::string_view data, bool final_data) {
  while (position_ < data.size()) {
    const auto c = static_cast<unsigned char>(data[position_]);
    // Applies in every state, so a binary byte rejects even inside a string or comment.
    if (!text_like(c)) return Verdict::Rejected;
    switch (state_) {
      case State::AfterNul:
        if (c == 0) return Verdict::Rejected;
        state_ = State::Between;
        // A single NUL is plain whitespace; the byte after it is handled as usual.
        [[fallthrough]];
      case State::Between:
        if (c == 0) {
          state_ = State::AfterNul;
        } else if (c == 9 || c == 10 || c == 12 || c == 13 || c == 32) {
        } else if (c == '%') {
          state_ = State::Comment;
        } else if (c == '(') {
          state_ = State::Literal;
          paren_depth_ = 1;
          escape_ = false;
        } else if (c == '/') {
          state_ = State::Name;
          token_start_ = position_;
        } else if (c == '<') {
          state_ = State::AfterLess;
        } else if (c == '>') {
          state_ = State::AfterGreater;
        } else if (c == '[') {
          if (nesting_ != UINT32_MAX) ++nesting_;
          // Counted when the outermost bracket opens: "[1 [2] 3] TJ" gives one operand, which is
          // what TJ takes.
          if (nesting_ == 1 && operands_ != UINT32_MAX) ++operands_;
        } else if (c == ']') {
          if (nesting_ > 0) --nesting_;
        } else if (c == ')' || c == '{' || c == '}') {
          return Verdict::Rejected;
        } else {
          state_ = State::Token;
          token_start_ = position_;
        }
        ++position_;
        break;
      case State::Comment:
        if (c == 10 || c == 13) state_ = State::Between;
        ++position_;
        break;
      case State::Literal:
        if (escape_) {
          escape_ = false;
        } else if (c == '(') {
          if (paren_depth_ != UINT32_MAX) ++paren_depth_;
        } else if (c == ')') {
          // Only the parenthesis that balances the first one ends the string, and the string then
          // counts as one operand.
          if (paren_depth_ <= 1) {
            state_ = State::Between;
            count_operand();
          } else {
            --paren_depth_;
          }
        } else if (c == '\\') {
          escape_ = true;
        }
        ++position_;
        break;
      case State::AfterLess:
        if (c == '<') {
          if (nesting_ != UINT32_MAX) ++nesting_;
          if (nesting_ == 1 && operands_ != UINT32_MAX) ++operands_;
          state_ = State::Between;
          ++position_;
        } else {
          state_ = State::Hex;  // examined again as part of the hex string
        }
        break;
      case State::Hex:
        if (c == '>') {
          state_ = State::Between;
          count_operand();
        }
        ++position_;
        break;
      case State::AfterGreater:
        if (c != '>') return Verdict::Rejected;
        if (nesting_ > 0) --nesting_;
        state_ = State::Between;
        ++position_;
        break;
      case State::Name:
        // The byte that ends a name is not consumed, as it may open the next token: "/A/B" is two
        // operands.
        if (is_pdf_regular(c)) {
          ++position_;
        } else {
          count_operand();
          state_ = State::Between;
        }
        break;
      case State::Token:
        if (is_pdf_regular(c)) {
          ++position_;
        } else {
          // The word is judged only once a byte follows it; until then it might still grow.
          const TokenAnswer answer = token(data.substr(token_start_, position_ - token_start_));
          if (answer == TokenAnswer::Accepted) return Verdict::Accepted;
          if (answer == TokenAnswer::Rejected) return Verdict::Rejected;
          state_ = State::Between;
        }
        break;
    }
  }
  // At the end of input a last word need only not be rejected, even if its operand count is wrong.
  // Nothing but whitespace after EI is accepted as well.
  if (final_data) {
    if (state_ == State::Token) {
      const TokenAnswer answer = token(data.substr(token_start_, position_ - token_start_));
      if (answer == TokenAnswer::Rejected) return Verdict::Rejected;
    }
    return Verdict::Accepted;
  }
  // A full window without a contradiction is taken as page content, which bounds how far the
  // caller must read ahead.
  return position_ < limits::kEiLookahead ? Verdict::Undecided : Verdict::Accepted;
}

}  // namespace tunsel::grommet
