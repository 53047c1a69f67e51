/*
 * Cuts PDF syntax held in data_ into tokens, working on a window that may end before the input
 * does. next_token skips blanks and comments, picks a reader by the first byte, and that reader
 * moves position_ past what it takes. While final_ is false, a token whose end can't be told from
 * the window gives need_more_data instead of a guess; at the true end the same spot gives a token
 * or a syntax error. Errors do not move position_ back, so it may stand inside a token afterwards.
 * syntax_error turns a LexError into a StrictError.
 */
#include <limits>

#include <fmt/format.h>

#include "tunsel-grommet/strict/lexer.h"

namespace tunsel::grommet {
namespace {

// Gives -1 for a byte that is no hex digit, so callers test the sign before they shift the value
// into a byte.
int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A number, or nothing when the run is a keyword.
std::optional<Token> parse_number(std::string_view run) {
  std::size_t i = 0;
  bool negative = false;
  if (!run.empty() && (run[0] == '+' || run[0] == '-')) {
    negative = run[0] == '-';
    i = 1;
  }
  bool point = false;
  bool digits = false;
  // The first pass only checks the shape: digits with at most one point, after an optional sign.
  // The second pass can then subtract '0' from whatever is not a point without checking again.
  for (std::size_t j = i; j < run.size(); ++j) {
    const char c = run[j];
    if (c == '.') {
      if (point) return std::nullopt;
      point = true;
    } else if (c >= '0' && c <= '9') {
      digits = true;
    } else {
      return std::nullopt;
    }
  }
  // A lone sign or point, as in "-" or ".", holds no digit and so stays a keyword.
  if (!digits) return std::nullopt;

  std::uint64_t whole = 0;
  bool overflow = false;
  double whole_float = 0;
  std::uint64_t fraction = 0;
  int fraction_digits = 0;
  bool after_point = false;
  for (std::size_t j = i; j < run.size(); ++j) {
    const char c = run[j];
    if (c == '.') {
      after_point = true;
      continue;
    }
    const unsigned d = static_cast<unsigned>(c - '0');
    if (!after_point) {
      // Kept beside the exact integer so that a value too big for 64 bits still has an approximate
      // result to fall back on.
      whole_float = whole_float * 10 + d;
      if (!overflow) {
        // Tests before multiplying, since unsigned arithmetic would wrap silently. With whole at
        // 1844674407370955161, a next digit of 5 still fits and gives the maximum, while 6 sets
        // overflow.
        if (whole > (std::numeric_limits<std::uint64_t>::max() - d) / 10) {
          overflow = true;
        } else {
          whole = whole * 10 + d;
        }
      }
    } else if (fraction_digits < 18) {
      // Eighteen digits stay below 10^18 and fit in 64 bits; further fraction digits are dropped,
      // not rounded.
      fraction = fraction * 10 + d;
      ++fraction_digits;
    }
  }
  Token token;
  // A point makes the number Real even without a fraction, so "4." is Real 4. Whole numbers above
  // the int64 maximum become Real too, which includes -9223372036854775808, because the magnitude
  // is tested before the sign is applied. The negation below therefore can't overflow.
  if (point || overflow ||
      whole > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    double value = overflow ? whole_float : static_cast<double>(whole);
    double scale = 1;
    for (int k = 0; k < fraction_digits; ++k) scale *= 10;
    // For "-.5" whole is 0, fraction 5 and scale 10, which gives 0.5 and, after the sign, -0.5.
    value += static_cast<double>(fraction) / scale;
    if (negative) value = -value;
    token.kind = TokenKind::Real;
    token.real = value;
    return token;
  }
  token.kind = TokenKind::Integer;
  token.integer = negative ? -static_cast<std::int64_t>(whole) : static_cast<std::int64_t>(whole);
  return token;
}

}  // namespace

Lexed<void> Lexer::skip_whitespace_and_comments() {
  while (position_ < data_.size()) {
    const unsigned char c = data_[position_];
    if (is_pdf_whitespace(c)) {
      ++position_;
    } else if (c == '%') {
      // The line end itself is left in place; the next turn of the outer loop skips it as
      // whitespace.
      while (position_ < data_.size() && data_[position_] != '\r' && data_[position_] != '\n') {
        ++position_;
      }
      // The comment may go on in the next window, and its remaining text would be read as tokens
      // if this returned success. At the true end a comment needs no line end.
      if (position_ >= data_.size() && !final_) return std::unexpected(LexError::need_more_data());
    } else {
      break;
    }
  }
  return {};
}

// Returns a view of the bytes up to the first one that is not regular, without copying. The view
// may be empty, as for a '/' followed by a space.
Lexed<std::string_view> Lexer::read_regular_run() {
  const std::uint64_t start = position_;
  while (position_ < data_.size() && is_pdf_regular(static_cast<unsigned char>(data_[position_]))) {
    ++position_;
  }
  // A run that touches the window end may continue, so "12" could be the start of "123".
  if (position_ >= data_.size() && !final_) return std::unexpected(LexError::need_more_data());
  return data_.substr(start, position_ - start);
}

Lexed<Token> Lexer::read_literal_string() {
  // position_ stands after the '('
  Token token;
  token.kind = TokenKind::String;
  Bytes& out = token.bytes;
  // Starts at 1 for the '(' the caller has consumed. Inner balanced parentheses are kept as text
  // and the outermost pair is not, so "(a(b)c)" yields a(b)c.
  std::uint64_t depth = 1;
  const std::uint64_t n = data_.size();
  while (position_ < n) {
    const unsigned char c = data_[position_];
    if (c == '(') {
      ++depth;
      out.push_back('(');
      ++position_;
    } else if (c == ')') {
      ++position_;
      if (--depth == 0) return token;
      out.push_back(')');
    } else if (c == '\r') {
      // An unescaped CR or CR LF is stored as a single LF.
      out.push_back('\n');
      ++position_;
      if (position_ < n && data_[position_] == '\n') {
        ++position_;
      } else if (position_ >= n && !final_) {
        // a CR LF may be split by the window end; the retry sees both bytes
        return std::unexpected(LexError::need_more_data());
      }
    } else if (c == '\\') {
      // Remembered so that a string cut off right after the backslash is reported at the
      // backslash, not at the end.
      const std::uint64_t backslash = position_;
      ++position_;
      if (position_ >= n) {
        if (!final_) return std::unexpected(LexError::need_more_data());
        return std::unexpected(LexError::syntax(backslash, "unterminated string"));
      }
      const unsigned char e = data_[position_];
      switch (e) {
        case 'n':
          out.push_back('\n');
          ++position_;
          break;
        case 'r':
          out.push_back('\r');
          ++position_;
          break;
        case 't':
          out.push_back('\t');
          ++position_;
          break;
        case 'b':
          out.push_back('\b');
          ++position_;
          break;
        case 'f':
          out.push_back('\f');
          ++position_;
          break;
        // A backslash before a line end joins the lines: nothing is stored. The CR case below
        // treats CR LF as one line end.
        case '\n': ++position_; break;
        case '\r':
          ++position_;
          if (position_ < n && data_[position_] == '\n') {
            ++position_;
          } else if (position_ >= n && !final_) {
            return std::unexpected(LexError::need_more_data());
          }
          break;
        default:
          if (e >= '0' && e <= '7') {
            unsigned value = 0;
            int count = 0;
            // Takes one to three octal digits: "\53" gives 5 * 8 + 3 = 43, which is '+'. Three
            // digits can reach 511, so the high bit is masked off below and "\400" stores 0.
            while (count < 3 && position_ < n && data_[position_] >= '0' &&
                   data_[position_] <= '7') {
              value = value * 8 + static_cast<unsigned>(data_[position_] - '0');
              ++position_;
              ++count;
            }
            // With fewer than three digits at the window end, the next byte could still belong to
            // this escape.
            if (count < 3 && position_ >= n && !final_) {
              return std::unexpected(LexError::need_more_data());
            }
            out.push_back(static_cast<char>(value & 0xFF));
          } else {
            // For other characters the backslash is dropped and the character kept. This is how
            // "\(" and "\)" enter the text without changing depth.
            out.push_back(static_cast<char>(e));
            ++position_;
          }
      }
    } else {
      out.push_back(static_cast<char>(c));
      ++position_;
    }
  }
  if (!final_) return std::unexpected(LexError::need_more_data());
  return std::unexpected(LexError::syntax(n, "unterminated string"));
}

Lexed<Token> Lexer::read_hex_string() {
  // position_ stands after the '<'
  Token token;
  token.kind = TokenKind::String;
  // Holds the first digit of a pair until the second arrives; -1 means none is waiting. Whitespace
  // may stand between the two.
  int high = -1;
  const std::uint64_t n = data_.size();
  while (position_ < n) {
    const unsigned char c = data_[position_];
    if (is_pdf_whitespace(c)) {
      ++position_;
      continue;
    }
    if (c == '>') {
      ++position_;
      // An odd last digit counts as if a 0 followed it, so "<901FA>" gives the bytes 90 1F A0.
      if (high >= 0) token.bytes.push_back(static_cast<char>(high << 4));
      return token;
    }
    const int v = hex_value(c);
    if (v < 0) return std::unexpected(LexError::syntax(position_, "invalid hex string"));
    if (high < 0) {
      high = v;
    } else {
      token.bytes.push_back(static_cast<char>((high << 4) | v));
      high = -1;
    }
    ++position_;
  }
  if (!final_) return std::unexpected(LexError::need_more_data());
  return std::unexpected(LexError::syntax(n, "unterminated hex string"));
}

// Has three outcomes: a token, an empty optional at the true end of the data, or an error. An
// empty optional is thus not a failure, and a window that has merely run out gives need_more_data
// instead.
Lexed<std::optional<Token>> Lexer::next_token() {
  if (auto skipped = skip_whitespace_and_comments(); !skipped) {
    return std::unexpected(skipped.error());
  }
  const std::uint64_t n = data_.size();
  if (position_ >= n) {
    if (final_) return std::optional<Token>();
    return std::unexpected(LexError::need_more_data());
  }
  const unsigned char c = data_[position_];
  Token token;
  switch (c) {
    case '(': {
      ++position_;
      auto s = read_literal_string();
      if (!s) return std::unexpected(s.error());
      return std::optional<Token>(std::move(*s));
    }
    case ')': return std::unexpected(LexError::syntax(position_, "unexpected ')'"));
    case '/': {
      ++position_;
      auto run = read_regular_run();
      if (!run) return std::unexpected(run.error());
      token.kind = TokenKind::Name;
      const std::string_view r = *run;
      for (std::size_t i = 0; i < r.size(); ++i) {
        // Decodes "#" plus two hex digits, so "A#20B" becomes "A B". A '#' without two hex digits
        // after it is kept as it stands, and the bound check keeps r[i + 2] inside the run.
        if (r[i] == '#' && i + 2 < r.size()) {
          const int hi = hex_value(static_cast<unsigned char>(r[i + 1]));
          const int lo = hex_value(static_cast<unsigned char>(r[i + 2]));
          if (hi >= 0 && lo >= 0) {
            token.bytes.push_back(static_cast<char>((hi << 4) | lo));
            i += 2;
            continue;
          }
        }
        token.bytes.push_back(r[i]);
      }
      return std::optional<Token>(std::move(token));
    }
    case '<':
      if (position_ + 1 < n && data_[position_ + 1] == '<') {
        position_ += 2;
        token.kind = TokenKind::DictStart;
        return std::optional<Token>(std::move(token));
      }
      // A '<' in the last byte of the window could begin either "<<" or a hex string. In a final
      // window it goes on as a hex string, which then fails as unterminated.
      if (position_ + 1 >= n && !final_) return std::unexpected(LexError::need_more_data());
      {
        ++position_;
        auto s = read_hex_string();
        if (!s) return std::unexpected(s.error());
        return std::optional<Token>(std::move(*s));
      }
    case '>':
      if (position_ + 1 < n && data_[position_ + 1] == '>') {
        position_ += 2;
        token.kind = TokenKind::DictEnd;
        return std::optional<Token>(std::move(token));
      }
      // The second '>' may be in the next window. A single '>' is an error here because
      // read_hex_string consumes the one that closes a hex string.
      if (position_ + 1 >= n && !final_) return std::unexpected(LexError::need_more_data());
      return std::unexpected(LexError::syntax(position_, "unexpected '>'"));
    case '[':
      ++position_;
      token.kind = TokenKind::ArrayStart;
      return std::optional<Token>(std::move(token));
    case ']':
      ++position_;
      token.kind = TokenKind::ArrayEnd;
      return std::optional<Token>(std::move(token));
    case '{':
      ++position_;
      token.kind = TokenKind::BraceOpen;
      return std::optional<Token>(std::move(token));
    case '}':
      ++position_;
      token.kind = TokenKind::BraceClose;
      return std::optional<Token>(std::move(token));
    default: break;
  }
  auto run = read_regular_run();
  if (!run) return std::unexpected(run.error());
  // Numbers are tried first, and whatever parse_number refuses becomes a keyword, even text such
  // as "1.2.3".
  if (auto number = parse_number(*run)) return std::optional<Token>(std::move(*number));
  token.kind = TokenKind::Keyword;
  token.keyword = *run;
  return std::optional<Token>(std::move(token));
}

// Tests for a whole keyword at position_ without moving it. position_ must not lie past the end of
// data_, or remaining would wrap.
Lexed<bool> Lexer::keyword_at(std::string_view keyword) const {
  const std::uint64_t remaining = data_.size() - position_;
  const std::uint64_t compare = std::min<std::uint64_t>(remaining, keyword.size());
  // Compares as much as the window holds, so a mismatch is settled at once even when the keyword
  // doesn't fit.
  if (data_.substr(position_, compare) != keyword.substr(0, compare)) return false;
  if (remaining > keyword.size()) {
    const unsigned char after = data_[position_ + keyword.size()];
    // The keyword must end here: "objx" does not match "obj".
    return !is_pdf_regular(after);
  }
  // The bytes agree so far, but the rest of the keyword, or the byte that ends it, lies beyond the
  // window.
  if (!final_) return std::unexpected(LexError::need_more_data());
  return remaining == keyword.size();
}

std::optional<std::uint64_t> find_first(std::string_view haystack, std::string_view needle) {
  // An empty needle counts as not found, whereas find on its own would report a match at 0.
  if (needle.empty() || needle.size() > haystack.size()) return std::nullopt;
  const auto at = haystack.find(needle);
  if (at == std::string_view::npos) return std::nullopt;
  return at;
}

std::optional<std::uint64_t> find_last(std::string_view haystack, std::string_view needle) {
  // Same rule as find_first; rfind would report an empty needle at the end of the haystack.
  if (needle.empty() || needle.size() > haystack.size()) return std::nullopt;
  const auto at = haystack.rfind(needle);
  if (at == std::string_view::npos) return std::nullopt;
  return at;
}

StrictError syntax_error(const LexError& error, std::uint64_t base) {
  switch (error.kind) {
    case LexError::Kind::NeedMoreData:
      return StrictError::unsupported_structure(
          fmt::format("unexpected end of data after byte {}", base));
    case LexError::Kind::Syntax: {
      // Positions in a LexError are relative to the window and base is added to them. The sum
      // stops at the 64-bit maximum instead of wrapping to a small, misleading offset.
      const std::uint64_t at = base > std::numeric_limits<std::uint64_t>::max() - error.position
                                   ? std::numeric_limits<std::uint64_t>::max()
                                   : base + error.position;
      return StrictError::unsupported_structure(fmt::format("{} at byte {}", error.message, at));
    }
    case LexError::Kind::TooDeep:
      return StrictError::limit_exceeded("objects nest deeper than 64 levels");
    case LexError::Kind::TooManyItems:
      return StrictError::limit_exceeded("an object has more than 1048576 items");
  }
  // The named kinds have returned above; this covers a value outside them.
  return StrictError::unsupported_structure("");
}

}  // namespace tunsel::grommet
