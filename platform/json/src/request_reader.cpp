/*
 * Turns request text into a tree of RequestValue nodes with positions, keeping what was read
 * before a syntax error. run checks the first byte, then parse_value picks a routine by the next
 * byte, and arrays and objects call it again one level deeper. The routines share the cursor pos_,
 * the line bookkeeping, a count of values and error_, which must be set through fail before
 * break_off or mark_incomplete reads it. Parsing does not resume after a failure. RequestDocument
 * keeps both the partial tree and the error, while parse_request hands back one or the other.
 */
#include "platform/json/request_reader.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <system_error>
#include <utility>

#include "platform/text/utf8.h"

namespace tunsel::platform::json {

// Recursive descent over the bytes. Depth is bounded by kMaxRequestNesting, so the native
// stack stays small. On a syntax error every function returns false after leaving what it
// had read in its output value (marked incomplete), so that the caller keeps a partial tree.
class RequestParser {
 public:
  explicit RequestParser(std::string_view text) : text_(text) {}

  // Parses the whole text. `root` is set when the text began a value.
  void run(std::optional<RequestValue>& root, std::optional<ReadError>& error) {
    // Two exits leave root unset: blank text, and a first byte that can begin no value, such as x.
    // Past those checks root is set even when an error is reported too.
    skip_whitespace();
    if (at_end()) {
      error = ReadError{"EOF while parsing a value", end_position()};
      return;
    }
    if (!starts_value(peek())) {
      error = ReadError{"expected value", here()};
      return;
    }
    RequestValue value;
    const bool ok = parse_value(value, 0);
    root = std::move(value);
    if (!ok) {
      error = std::move(error_);
      return;
    }
    skip_whitespace();
    // One value per text: "1 2" keeps the 1 in root and reports the 2.
    if (!at_end()) error = ReadError{"trailing characters", here()};
  }

 private:
  static bool starts_value(char c) {
    return c == '{' || c == '[' || c == '"' || c == 't' || c == 'f' || c == 'n' || c == '-' ||
           (c >= '0' && c <= '9');
  }

  bool at_end() const { return pos_ >= text_.size(); }
  char peek() const { return text_[pos_]; }

  // Lines and columns count from 1, and columns count bytes, so a two-byte UTF-8 letter moves the
  // column by two. The offset must lie on the current line, since line_start_ describes that line
  // alone.
  TextPosition position_of(std::size_t offset) const {
    return TextPosition{offset, line_, offset - line_start_ + 1};
  }
  TextPosition here() const { return position_of(pos_); }
  TextPosition end_position() const {
    return TextPosition{text_.size(), line_, text_.size() - line_start_};
  }

  bool fail(std::string message, TextPosition where) {
    error_ = ReadError{std::move(message), where};
    return false;
  }
  bool fail_here(std::string message) {
    return at_end() ? fail(std::move(message), end_position()) : fail(std::move(message), here());
  }

  void skip_whitespace() {
    while (!at_end()) {
      const char c = peek();
      // A carriage return does not start a line, so "\r\n" counts once. Lines are counted in this
      // function alone because no token can hold a raw line feed: strings refuse control
      // characters.
      if (c == '\n') {
        ++pos_;
        ++line_;
        line_start_ = pos_;
      } else if (c == ' ' || c == '\t' || c == '\r') {
        ++pos_;
      } else {
        break;
      }
    }
  }

  // A value that the text broke off before it began: it stands at the syntax error.
  void mark_incomplete(RequestValue& value) const {
    value.kind_ = ValueKind::Incomplete;
    value.complete_ = false;
    // Dereferences error_, so fail must have run first.
    value.first_ = value.last_ = error_->position;
  }

  // Whitespace must already be skipped. depth is the number of containers around this value, 0 for
  // the root.
  bool parse_value(RequestValue& out, std::size_t depth) {
    if (at_end()) {
      mark_incomplete_at_end(out);
      return fail("EOF while parsing a value", end_position());
    }
    out.first_ = here();
    // Counts scalars and containers alike across the whole text, but not object keys. The check
    // comes before parsing, so the value one past the limit is refused unread.
    if (++values_ > kMaxRequestValues) {
      fail("too many values", here());
      mark_incomplete(out);
      return false;
    }
    bool ok = false;
    switch (peek()) {
      case '{': ok = parse_object(out, depth); break;
      case '[': ok = parse_array(out, depth); break;
      case '"':
        out.kind_ = ValueKind::String;
        ok = parse_string(out.text_, &out.last_);
        break;
      case 't': ok = parse_literal("true", out, ValueKind::Boolean, true); break;
      case 'f': ok = parse_literal("false", out, ValueKind::Boolean, false); break;
      case 'n': ok = parse_literal("null", out, ValueKind::Null, false); break;
      default:
        if (peek() == '-' || (peek() >= '0' && peek() <= '9')) {
          ok = parse_number(out);
        } else {
          fail("expected value", here());
        }
        break;
    }
    if (ok) return true;
    // Containers keep their kind and the children read so far, their end having been set where
    // they failed. Other values become Incomplete: "[1, tru" gives an array holding 1 and an
    // incomplete value.
    if (out.kind_ != ValueKind::Array && out.kind_ != ValueKind::Object) mark_incomplete(out);
    return false;
  }

  void mark_incomplete_at_end(RequestValue& value) const {
    value.kind_ = ValueKind::Incomplete;
    value.complete_ = false;
    value.first_ = value.last_ = end_position();
  }

  bool parse_literal(std::string_view word, RequestValue& out, ValueKind kind, bool boolean) {
    // Stops at the first byte that differs: trux fails at the x, while tru fails as end of text.
    // What follows the word is left to the caller, so truex reads as true and the x is then
    // refused.
    for (char expected : word) {
      if (at_end()) return fail("EOF while parsing a value", end_position());
      if (peek() != expected) return fail("expected ident", here());
      ++pos_;
    }
    out.kind_ = kind;
    out.boolean_ = boolean;
    out.last_ = position_of(pos_ - 1);
    return true;
  }

  static bool is_digit(char c) { return c >= '0' && c <= '9'; }

  bool parse_number(RequestValue& out) {
    const std::size_t start = pos_;
    const bool negative = peek() == '-';
    if (negative) ++pos_;
    if (at_end()) return fail("EOF while parsing a value", end_position());
    if (!is_digit(peek())) return fail("invalid number", here());
    const std::size_t int_start = pos_;
    // A leading zero must be the whole integer part: 0, 0.5 and 0e1 pass, 01 is refused at the 1.
    if (peek() == '0') {
      ++pos_;
      if (!at_end() && is_digit(peek())) return fail("invalid number", here());
    } else {
      while (!at_end() && is_digit(peek())) ++pos_;
    }
    const std::size_t int_end = pos_;
    bool integer = true;
    // Without a fraction both bounds stay equal, which magnitude_at_least_one sees as an empty
    // digit range.
    std::size_t frac_start = pos_;
    std::size_t frac_end = pos_;
    if (!at_end() && peek() == '.') {
      integer = false;
      ++pos_;
      if (at_end()) return fail("EOF while parsing a value", end_position());
      if (!is_digit(peek())) return fail("invalid number", here());
      frac_start = pos_;
      while (!at_end() && is_digit(peek())) ++pos_;
      frac_end = pos_;
    }
    // Needs more than 32 bits: the cut-off below still lets one digit in after 999999999, so the
    // value can reach 9999999999.
    long long exponent = 0;
    if (!at_end() && (peek() == 'e' || peek() == 'E')) {
      integer = false;
      ++pos_;
      bool exponent_negative = false;
      if (!at_end() && (peek() == '+' || peek() == '-')) {
        exponent_negative = peek() == '-';
        ++pos_;
      }
      if (at_end()) return fail("EOF while parsing a value", end_position());
      if (!is_digit(peek())) return fail("invalid number", here());
      while (!at_end() && is_digit(peek())) {
        // Saturates: only the sign and size of a huge exponent matter below.
        if (exponent < 1'000'000'000) exponent = exponent * 10 + (peek() - '0');
        ++pos_;
      }
      if (exponent_negative) exponent = -exponent;
    }
    const std::string_view literal = text_.substr(start, pos_ - start);
    // pos_ stands one past the literal. This is set before the conversion because the failures
    // below report it.
    out.last_ = position_of(pos_ - 1);

    if (integer) {
      const std::string_view digits = text_.substr(int_start, int_end - int_start);
      std::uint64_t magnitude = 0;
      // The digits are converted without their sign. Above 18446744073709551615 from_chars reports
      // a range error and the literal falls through to floating point, as does a negative one
      // below the int64 minimum.
      const auto [ptr, ec] =
          std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
      if (ec == std::errc() && ptr == digits.data() + digits.size()) {
        if (!negative) {
          out.kind_ = ValueKind::UnsignedInteger;
          out.unsigned_ = magnitude;
          return true;
        }
        // The int64 minimum has magnitude 9223372036854775808, one more than the maximum. Negating
        // it as an int64 would overflow, so that magnitude is matched on its own below.
        constexpr std::uint64_t kMinMagnitude =
            static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1;
        if (magnitude == 0) {
          // "-0" is an integer zero; it has no negative integer form.
          out.kind_ = ValueKind::UnsignedInteger;
          out.unsigned_ = 0;
          return true;
        }
        if (magnitude <= kMinMagnitude) {
          out.kind_ = ValueKind::NegativeInteger;
          out.negative_ = magnitude == kMinMagnitude ? std::numeric_limits<std::int64_t>::min()
                                                     : -static_cast<std::int64_t>(magnitude);
          return true;
        }
      }
      // Beyond 64 bits: held as floating point.
    }
    double value = 0.0;
    const auto [ptr, ec] = std::from_chars(literal.data(), literal.data() + literal.size(), value);
    // from_chars gives this same code for overflow and underflow and leaves value untouched, so
    // the digits must tell which it was: 1e400 is refused, 1e-400 becomes 0.0 and -1e-400 becomes
    // -0.0.
    if (ec == std::errc::result_out_of_range) {
      // Too small to represent reads as zero; too large is refused.
      if (!magnitude_at_least_one(int_start, int_end, frac_start, frac_end, exponent)) {
        out.kind_ = ValueKind::Floating;
        out.floating_ = negative ? -0.0 : 0.0;
        return true;
      }
      return fail("number out of range", out.last_);
    }
    if (ec != std::errc() || ptr != literal.data() + literal.size())
      return fail("invalid number", out.last_);
    out.kind_ = ValueKind::Floating;
    out.floating_ = value;
    return true;
  }

  // Whether digits int[.frac]e{exponent} are at least 1 in magnitude (or zero: false).
  bool magnitude_at_least_one(std::size_t int_start, std::size_t int_end, std::size_t frac_start,
                              std::size_t frac_end, long long exponent) const {
    long long leading = 0;  // decimal position of the first significant digit, 1 = units
    std::size_t i = int_start;
    while (i < int_end && text_[i] == '0') ++i;
    if (i < int_end) {
      // Counts the digits from the first non-zero one up to the point: 120 gives 3.
      leading = static_cast<long long>(int_end - i);
    } else {
      std::size_t j = frac_start;
      while (j < frac_end && text_[j] == '0') ++j;
      if (j == frac_end) return false;  // all zeros
      // Counts the zeros after the point as a negative position. For 0.001e5 the two zeros give
      // -2, and adding 5 gives 3, so it is at least 1 (it is 100). 0.5 gives 0 and is not.
      leading = -static_cast<long long>(j - frac_start);
    }
    return leading + exponent > 0;
  }

  static int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // Four hex digits after "\u".
  bool parse_hex4(std::uint32_t& code) {
    // pos_ is at most the text size, so the subtraction cannot wrap. Fewer than four bytes left
    // counts as end of text whatever they are, even when one is the closing quote.
    if (text_.size() - pos_ < 4) return fail("EOF while parsing a string", end_position());
    code = 0;
    for (int i = 0; i < 4; ++i) {
      const int digit = hex_value(peek());
      if (digit < 0) return fail("invalid escape", here());
      code = code * 16 + static_cast<std::uint32_t>(digit);
      ++pos_;
    }
    return true;
  }

  // A string token at pos_ (the opening quote); decoded into `out`.
  bool parse_string(std::string& out, TextPosition* last = nullptr) {
    ++pos_;  // opening quote
    while (true) {
      if (at_end()) return fail("EOF while parsing a string", end_position());
      const char c = peek();
      const auto byte = static_cast<unsigned char>(c);
      if (c == '"') {
        // The token ends at its closing quote, so that is the position errors about a key or
        // string point to.
        if (last) *last = here();
        ++pos_;
        return true;
      }
      if (byte < 0x20)
        return fail("control character (\\u0000-\\u001F) found while parsing a string", here());
      if (byte >= 0x80) {
        // A length of 0 means a malformed sequence, which is refused here, whereas the writer
        // replaces it. The bytes of a valid one are copied unchanged.
        const std::size_t length = text::utf8_sequence_length(text_.substr(pos_));
        if (length == 0) return fail("invalid unicode code point", here());
        out.append(text_.substr(pos_, length));
        pos_ += length;
        continue;
      }
      if (c != '\\') {
        // Plain printable ASCII up to the next byte that needs a look of its own.
        std::size_t end = pos_ + 1;
        // The stop conditions mirror the bytes that the other branches of the outer loop handle. A
        // byte given special treatment there must be added here too, or it would slip through in
        // the middle of a run.
        while (end < text_.size()) {
          const auto next = static_cast<unsigned char>(text_[end]);
          if (next == '"' || next == '\\' || next < 0x20 || next >= 0x80) break;
          ++end;
        }
        out.append(text_.substr(pos_, end - pos_));
        pos_ = end;
        continue;
      }
      ++pos_;
      if (at_end()) return fail("EOF while parsing a string", end_position());
      const char escape = peek();
      // Steps past the escape letter first, so parse_hex4 starts at its first digit and a bad
      // letter is reported at pos_ - 1.
      ++pos_;
      switch (escape) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          std::uint32_t code = 0;
          if (!parse_hex4(code)) return false;
          // A low surrogate is valid only as the second half of a pair, which the branch below
          // consumes; met here, it has no partner.
          if (code >= 0xDC00 && code <= 0xDFFF)
            return fail("lone trailing surrogate in hex escape", position_of(pos_ - 1));
          if (code >= 0xD800 && code <= 0xDBFF) {
            if (text_.size() - pos_ < 2 || text_[pos_] != '\\' || text_[pos_ + 1] != 'u')
              return fail_here("unexpected end of hex escape");
            pos_ += 2;
            std::uint32_t low = 0;
            if (!parse_hex4(low)) return false;
            if (low < 0xDC00 || low > 0xDFFF)
              return fail("lone leading surrogate in hex escape", position_of(pos_ - 1));
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
          }
          text::append_utf8(out, code);
          break;
        }
        default: return fail("invalid escape", position_of(pos_ - 1));
      }
    }
  }

  // The kind is set before the limit check so that a container nested too deep stays in the tree
  // as an unfinished array or object. With the root at depth 0, kMaxRequestNesting containers can
  // be open at once.
  bool enter_container(RequestValue& out, ValueKind kind, std::size_t depth) {
    out.kind_ = kind;
    if (depth >= kMaxRequestNesting) {
      out.complete_ = false;
      fail("recursion limit exceeded", here());
      out.last_ = error_->position;
      return false;
    }
    ++pos_;  // opening bracket
    return true;
  }

  // Closes a container the text broke off inside: it ends at the syntax error.
  bool break_off(RequestValue& out) {
    out.complete_ = false;
    out.last_ = error_->position;
    return false;
  }

  bool parse_array(RequestValue& out, std::size_t depth) {
    if (!enter_container(out, ValueKind::Array, depth)) return false;
    skip_whitespace();
    // The comma operator runs fail first and then yields the false from break_off. The order
    // matters, since break_off copies its position out of error_.
    if (at_end()) return fail("EOF while parsing a list", end_position()), break_off(out);
    if (peek() == ']') return close(out);
    while (true) {
      RequestValue element;
      const bool ok = parse_value(element, depth + 1);
      // Stored before ok is looked at, so an element that broke off stays as the last child.
      out.elements_.push_back(std::move(element));
      if (!ok) return break_off(out);
      skip_whitespace();
      if (at_end()) return fail("EOF while parsing a list", end_position()), break_off(out);
      if (peek() == ']') return close(out);
      if (peek() != ',') return fail("expected `,` or `]`", here()), break_off(out);
      ++pos_;
      skip_whitespace();
      // After a comma another element is due, so end of text is reported as a missing value, and
      // "[1,]" as a trailing comma at the bracket.
      if (at_end()) return fail("EOF while parsing a value", end_position()), break_off(out);
      if (peek() == ']') return fail("trailing comma", here()), break_off(out);
    }
  }

  bool parse_object(RequestValue& out, std::size_t depth) {
    if (!enter_container(out, ValueKind::Object, depth)) return false;
    skip_whitespace();
    if (at_end()) return fail("EOF while parsing an object", end_position()), break_off(out);
    if (peek() == '}') return close(out);
    while (true) {
      // There is a byte to peek at: the checks before the loop and after the comma have ruled out
      // end of text.
      if (peek() != '"') return fail("key must be a string", here()), break_off(out);
      RequestMember member;
      member.key_first = here();
      // A key that breaks off is dropped with its member; earlier members remain.
      if (!parse_string(member.key, &member.key_last)) return break_off(out);
      // From here on the member stays in the tree even when its value breaks off: a reader
      // may still refuse the key itself (a repeated one), which comes earlier in the text.
      skip_whitespace();
      bool ok = true;
      if (at_end()) {
        ok = fail("EOF while parsing an object", end_position());
      } else if (peek() != ':') {
        ok = fail("expected `:`", here());
      } else {
        ++pos_;
        skip_whitespace();
        ok = parse_value(member.value, depth + 1);
      }
      // Incomplete, Array and Object are the kinds parse_value leaves behind on failure, and they
      // stand as they are. Another kind means the value was not begun, as in {"a" 1} where the
      // colon is missing.
      if (!ok && member.value.kind_ != ValueKind::Incomplete &&
          member.value.kind_ != ValueKind::Array && member.value.kind_ != ValueKind::Object)
        mark_incomplete(member.value);
      out.members_.push_back(std::move(member));
      if (!ok) return break_off(out);
      skip_whitespace();
      if (at_end()) return fail("EOF while parsing an object", end_position()), break_off(out);
      if (peek() == '}') return close(out);
      if (peek() != ',') return fail("expected `,` or `}`", here()), break_off(out);
      ++pos_;
      skip_whitespace();
      if (at_end()) return fail("EOF while parsing a value", end_position()), break_off(out);
      if (peek() == '}') return fail("trailing comma", here()), break_off(out);
    }
  }

  bool close(RequestValue& out) {
    out.last_ = here();
    ++pos_;
    return true;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t line_ = 1;
  std::size_t line_start_ = 0;
  std::size_t values_ = 0;
  std::optional<ReadError> error_;
};

// Both members can be filled at once, so a reader can find a fault in the partial tree that comes
// earlier in the text than the syntax error.
RequestDocument::RequestDocument(std::string_view text) {
  RequestParser(text).run(root_, syntax_error_);
}

std::expected<RequestValue, ReadError> parse_request(std::string_view text) {
  std::optional<RequestValue> root;
  std::optional<ReadError> error;
  RequestParser(text).run(root, error);
  // The error is checked first because broken or trailing text leaves root filled too, and that
  // tree is dropped. Without an error, run has set root, so the dereference below holds.
  if (error) return std::unexpected(std::move(*error));
  return std::move(*root);
}

}  // namespace tunsel::platform::json
