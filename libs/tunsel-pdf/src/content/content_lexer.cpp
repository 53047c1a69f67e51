#include "content/content_lexer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <limits>

#include "platform/text/utf8.h"
#include "tunsel-pdf/limits.h"

namespace tunsel::pdf::content {
namespace {

enum ByteClass : std::uint8_t { kRegular = 0, kWhite = 1, kDelimiter = 2 };

constexpr std::array<std::uint8_t, 256> byte_classes() {
  std::array<std::uint8_t, 256> table{};
  for (unsigned char c : {0, 9, 10, 12, 13, 32}) table[c] = kWhite;
  for (unsigned char c : std::string_view("%()/<>[]{}")) table[c] = kDelimiter;
  return table;
}

constexpr std::array<std::uint8_t, 256> kByteClass = byte_classes();

int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool is_white(unsigned char byte) { return kByteClass[byte] == kWhite; }
bool is_regular(unsigned char byte) { return kByteClass[byte] == kRegular; }

void ContentLexer::skip_space() {
  while (pos_ < bytes_.size()) {
    const auto c = static_cast<unsigned char>(bytes_[pos_]);
    if (kByteClass[c] == kWhite) {
      ++pos_;
    } else if (c == '%') {
      while (pos_ < bytes_.size() && bytes_[pos_] != '\r' && bytes_[pos_] != '\n') ++pos_;
    } else {
      return;
    }
  }
}

std::string_view ContentLexer::peek_run() const {
  std::size_t end = pos_;
  while (end < bytes_.size() && is_regular(static_cast<unsigned char>(bytes_[end]))) ++end;
  return bytes_.substr(pos_, end - pos_);
}

std::string_view ContentLexer::regular_run() {
  const std::string_view run = peek_run();
  pos_ += run.size();
  return run;
}

bool ContentLexer::at_operand() const {
  if (at_end()) return false;
  const unsigned char c = peek();
  switch (c) {
    case '(':
    case '+':
    case '-':
    case '.':
    case '/':
    case '<':
    case '[': return true;
    case 'f':
    case 'n':
    case 't': {
      const std::string_view run = peek_run();
      return run == "false" || run == "null" || run == "true";
    }
    default: return is_digit(c);
  }
}

bool ContentLexer::read_object(ContentObject& out, std::size_t depth) {
  if (at_end()) return out_of_bytes();
  switch (peek()) {
    case '(': return read_literal(out);
    case '<':
      if (pos_ + 1 < bytes_.size() && bytes_[pos_ + 1] == '<') return read_dict(out, depth);
      return read_hex(out);
    case '[': return read_array(out, depth);
    case '/': {
      ContentName name;
      if (!read_name(name.bytes)) return false;
      out.value = std::move(name);
      return true;
    }
    default: break;
  }
  const std::string_view run = peek_run();
  if (run == "true" || run == "false") {
    out.value = run == "true";
  } else if (run == "null") {
    out.value = std::monostate{};
  } else {
    return read_number(out);
  }
  pos_ += run.size();
  return true;
}

// Escapes: \n \r \t \b \f \( \) \\, one to three octal digits, a backslash before an end of
// line continues the string; a backslash before any other byte is dropped. An end of line in
// the string (CR, LF or CR LF) reads as one LF.
bool ContentLexer::read_literal(ContentObject& out) {
  ContentString string;
  if (!read_literal_bytes(string.bytes)) return false;
  out.value = std::move(string);
  return true;
}

bool ContentLexer::read_literal_bytes(std::string& out) {
  std::string& bytes = out;
  ++pos_;
  int depth = 1;
  while (pos_ < bytes_.size()) {
    const char c = bytes_[pos_++];
    if (c == '\\') {
      if (pos_ >= bytes_.size()) return out_of_bytes();
      const char e = bytes_[pos_++];
      switch (e) {
        case 'n': bytes += '\n'; break;
        case 'r': bytes += '\r'; break;
        case 't': bytes += '\t'; break;
        case 'b': bytes += '\b'; break;
        case 'f': bytes += '\f'; break;
        case '\r':
          if (pos_ < bytes_.size() && bytes_[pos_] == '\n') ++pos_;
          break;
        case '\n': break;
        default:
          if (e >= '0' && e <= '7') {
            int value = e - '0';
            for (int i = 0;
                 i < 2 && pos_ < bytes_.size() && bytes_[pos_] >= '0' && bytes_[pos_] <= '7'; ++i) {
              value = value * 8 + (bytes_[pos_++] - '0');
            }
            bytes += static_cast<char>(value & 0xFF);
          } else {
            bytes += e;
          }
      }
    } else if (c == '(') {
      ++depth;
      bytes += c;
    } else if (c == ')') {
      if (--depth == 0) return true;
      bytes += c;
    } else if (c == '\r') {
      bytes += '\n';
      if (pos_ < bytes_.size() && bytes_[pos_] == '\n') ++pos_;
    } else {
      bytes += c;
    }
  }
  return out_of_bytes();
}

// White space between the digits is skipped; an odd last digit stands for its high nibble.
bool ContentLexer::read_hex(ContentObject& out) {
  ContentString string{{}, StringForm::Hexadecimal};
  if (!read_hex_bytes(string.bytes)) return false;
  out.value = std::move(string);
  return true;
}

bool ContentLexer::read_hex_bytes(std::string& bytes) {
  ++pos_;
  int high = -1;
  while (pos_ < bytes_.size()) {
    const auto c = static_cast<unsigned char>(bytes_[pos_++]);
    if (c == '>') {
      if (high >= 0) bytes += static_cast<char>(high << 4);
      return true;
    }
    if (is_white(c)) continue;
    const int value = hex_value(c);
    if (value < 0) return false;
    if (high < 0) {
      high = value;
    } else {
      bytes += static_cast<char>((high << 4) | value);
      high = -1;
    }
  }
  return out_of_bytes();
}

// "#" and two hexadecimal digits stand for one byte; a "#" without them is kept as it is.
bool ContentLexer::read_name(std::string& out) {
  out.clear();
  return append_name(out);
}

bool ContentLexer::append_name(std::string& out) {
  ++pos_;
  const std::string_view run = regular_run();
  if (run.find('#') == std::string_view::npos) {
    out += run;
    return true;
  }
  for (std::size_t i = 0; i < run.size(); ++i) {
    if (run[i] == '#' && i + 2 < run.size()) {
      const int high = hex_value(static_cast<unsigned char>(run[i + 1]));
      const int low = hex_value(static_cast<unsigned char>(run[i + 2]));
      if (high >= 0 && low >= 0) {
        out += static_cast<char>((high << 4) | low);
        i += 2;
        continue;
      }
    }
    out += run[i];
  }
  return true;
}

// [+-] digits [. digits] or [+-] . digits; no exponent. Without a point it is an integer (one
// too large for 64 bits becomes a real); "-0" stays a negative zero so that it is written back
// as it stood. A real beyond single precision is clamped to the largest one, one below its
// smallest subnormal reads as zero.
bool ContentLexer::read_number(ContentObject& out) {
  NumberValue number;
  if (!read_number_value(number)) return false;
  if (number.integer) {
    out.value = number.int_value;
  } else {
    out.value = number.real_value;
  }
  return true;
}

bool ContentLexer::read_number_value(NumberValue& out) {
  const char* const begin = bytes_.data() + pos_;
  const char* const end = bytes_.data() + bytes_.size();
  const char* p = begin;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  const char* const digits_begin = p;
  // One pass: the digits as an integer (up to 19 of them after leading zeros), how many came
  // after the point, and whether the integer part is zero.
  std::uint64_t mantissa = 0;
  int significant = 0;
  int decimals = 0;
  int digits = 0;
  bool point = false;
  bool nonzero_integer = false;
  for (; p < end; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (is_digit(c)) {
      ++digits;
      if (point) {
        ++decimals;
      } else {
        nonzero_integer = nonzero_integer || c != '0';
      }
      if (significant > 0 || c != '0') {
        if (++significant <= 19) mantissa = mantissa * 10 + (c - '0');
      }
    } else if (c == '.' && !point) {
      point = true;
    } else if (is_regular(c)) {
      return false;
    } else {
      break;
    }
  }
  if (digits == 0) return false;
  pos_ = static_cast<std::size_t>(p - bytes_.data());
  if (significant <= 19) {
    if (!point &&
        mantissa <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      const auto value = static_cast<std::int64_t>(mantissa);
      if (negative && value == 0) {
        out.real_value = -0.0f;
      } else {
        out.integer = true;
        out.int_value = negative ? -value : value;
      }
      return true;
    }
    // mantissa / 10^decimals: both exact in double, so the quotient is rounded once; rounding
    // it to float again is exact unless it fell on a midpoint between two floats, which goes
    // the careful way below, as does anything outside the normal float range.
    constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                  1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (point && decimals <= 22 && mantissa < (std::uint64_t{1} << 53)) {
      const double quotient = static_cast<double>(mantissa) / kPowers[decimals];
      const auto bits = std::bit_cast<std::uint64_t>(quotient);
      const bool midpoint = (bits & ((std::uint64_t{1} << 29) - 1)) == (std::uint64_t{1} << 28);
      const bool normal = quotient >= static_cast<double>(std::numeric_limits<float>::min()) &&
                          quotient <= static_cast<double>(std::numeric_limits<float>::max());
      if (mantissa == 0 || (normal && !midpoint)) {
        const auto value = static_cast<float>(quotient);
        out.real_value = negative ? -value : value;
        return true;
      }
    }
  }
  // Integers past 64 bits (and every other number left) are read as reals.
  const std::string_view body(digits_begin, static_cast<std::size_t>(p - digits_begin));
  float value = 0;
  const auto [last, ec] =
      std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::fixed);
  if (ec == std::errc::result_out_of_range) {
    value = nonzero_integer ? std::numeric_limits<float>::max() : 0.0f;
  } else if (ec != std::errc() || last != body.data() + body.size()) {
    return false;
  }
  out.real_value = negative ? -value : value;
  return true;
}

bool ContentLexer::read_array(ContentObject& out, std::size_t depth) {
  if (depth >= limits::kMaxOperandNesting) return false;
  ++pos_;
  ContentArray array;
  while (true) {
    skip_space();
    if (at_end()) return out_of_bytes();
    if (peek() == ']') {
      ++pos_;
      out.value = std::move(array);
      return true;
    }
    if (!at_operand()) return false;
    ContentObject item;
    if (!read_object(item, depth + 1)) return false;
    array.push_back(std::move(item));
  }
}

bool ContentLexer::read_dict(ContentObject& out, std::size_t depth) {
  if (depth >= limits::kMaxOperandNesting) return false;
  pos_ += 2;
  ContentDict dict;
  while (true) {
    skip_space();
    if (at_end()) return out_of_bytes();
    if (peek() == '>') {
      if (pos_ + 1 >= bytes_.size()) return out_of_bytes();
      if (bytes_[pos_ + 1] != '>') return false;
      pos_ += 2;
      out.value = std::move(dict);
      return true;
    }
    if (peek() != '/') return false;
    std::string key;
    read_name(key);
    skip_space();
    if (at_end()) return out_of_bytes();
    if (!at_operand()) return false;
    ContentObject value;
    if (!read_object(value, depth + 1)) return false;
    set_entry(dict, key, std::move(value));
  }
}

bool ContentLexer::read_operand(ContentOperationList& list) {
  if (at_end()) return out_of_bytes();
  std::string& arena = list.arena();
  const std::size_t mark = arena.size();
  switch (peek()) {
    case '(':
      if (!read_literal_bytes(arena)) return false;
      list.add_bytes_since(mark, OperandKind::String);
      return true;
    case '<':
      if (pos_ + 1 < bytes_.size() && bytes_[pos_ + 1] == '<') break;
      if (!read_hex_bytes(arena)) return false;
      list.add_bytes_since(mark, OperandKind::String, StringForm::Hexadecimal);
      return true;
    case '[': return read_flat_array(list);
    case '/':
      append_name(arena);
      list.add_bytes_since(mark, OperandKind::Name);
      return true;
    default: {
      const std::string_view run = peek_run();
      if (run == "true" || run == "false") {
        list.add_bool(run == "true");
      } else if (run == "null") {
        list.add_null();
      } else {
        NumberValue number;
        if (!read_number_value(number)) return false;
        if (number.integer) {
          list.add_integer(number.int_value);
        } else {
          list.add_real(number.real_value);
        }
        return true;
      }
      pos_ += run.size();
      return true;
    }
  }
  ContentObject object;
  if (!read_object(object)) return false;
  list.add_object(std::move(object));
  return true;
}

// An array of plain values goes into the list's element array; one that holds an array or a
// dictionary is read again from its start as an object.
bool ContentLexer::read_flat_array(ContentOperationList& list) {
  const std::size_t start = pos_;
  ++pos_;
  list.begin_array();
  while (true) {
    skip_space();
    if (at_end()) {
      list.abandon_array();
      return out_of_bytes();
    }
    const unsigned char c = peek();
    if (c == ']') {
      ++pos_;
      list.end_array();
      return true;
    }
    if (c == '[' || (c == '<' && pos_ + 1 < bytes_.size() && bytes_[pos_ + 1] == '<')) break;
    if (!at_operand() || !read_operand(list)) {
      list.abandon_array();
      return false;
    }
  }
  list.abandon_array();
  pos_ = start;
  ContentObject object;
  if (!read_object(object)) return false;
  list.add_object(std::move(object));
  return true;
}

bool is_utf8(std::string_view bytes) {
  const bool ascii = std::all_of(bytes.begin(), bytes.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  // Operators beyond ASCII are rare: the writer's repair tells whether anything needed one.
  return ascii || platform::text::valid_utf8(bytes) == bytes;
}

}  // namespace tunsel::pdf::content
