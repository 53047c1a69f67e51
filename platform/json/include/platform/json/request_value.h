// The value tree of a request text, as the strict request reader builds it.
//
// Every value knows where it stands in the text (its first and last byte), objects are
// member lists in text order that keep repeated keys, numbers keep the form they were written
// in (unsigned integer, negative integer or floating point), and strings are decoded UTF-8.
// Values own their contents; a tree is a plain value that can be moved and copied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tunsel::platform::json {

// A place in the request text. `offset` counts bytes from the start of the text; `line`
// counts from 1; `column` counts bytes from 1 within the line. The end of the text is the
// position just after its last byte on that byte's line (column 0 for an empty text or one
// that ends in a line feed).
struct TextPosition {
  std::size_t offset = 0;
  std::size_t line = 1;
  std::size_t column = 0;

  friend bool operator==(const TextPosition&, const TextPosition&) = default;
};

enum class ValueKind : std::uint8_t {
  Null,
  Boolean,
  UnsignedInteger,  // a JSON integer (no fraction, no exponent) from 0 to 2^64-1
  NegativeInteger,  // a JSON integer from -2^63 to -1
  Floating,         // every other number: with fraction or exponent, or beyond 64 bits
  String,
  Array,
  Object,
  // A value the text broke off inside (only in the tree of a text with a syntax error; see
  // RequestDocument). Reading it gives an error at the place of the syntax error.
  Incomplete,
};

struct RequestMember;

class RequestValue {
 public:
  RequestValue() = default;

  ValueKind kind() const { return kind_; }
  bool is_null() const { return kind_ == ValueKind::Null; }
  bool is_number() const {
    return kind_ == ValueKind::UnsignedInteger || kind_ == ValueKind::NegativeInteger ||
           kind_ == ValueKind::Floating;
  }
  // Integers written without fraction or exponent that fit 64 bits.
  bool is_integer() const {
    return kind_ == ValueKind::UnsignedInteger || kind_ == ValueKind::NegativeInteger;
  }

  // Accessors below require the matching kind.
  bool boolean() const { return boolean_; }
  std::uint64_t unsigned_integer() const { return unsigned_; }
  std::int64_t negative_integer() const { return negative_; }
  // Any number as a double (integers converted).
  double number() const;
  const std::string& string() const { return text_; }
  std::span<const RequestValue> elements() const { return elements_; }
  std::span<const RequestMember> members() const { return members_; }

  // The first member named `key`, or null (also for a value that is not an object).
  const RequestMember* find_member(std::string_view key) const;

  // First and last byte of the value in the text. For an array or object that the text
  // broke off inside, `last` is the place of the syntax error.
  const TextPosition& first() const { return first_; }
  const TextPosition& last() const { return last_; }
  // False for an array or object whose closing bracket never came, and for `incomplete`.
  bool complete() const { return complete_; }

 private:
  friend class RequestParser;

  ValueKind kind_ = ValueKind::Null;
  bool boolean_ = false;
  bool complete_ = true;
  std::uint64_t unsigned_ = 0;
  std::int64_t negative_ = 0;
  double floating_ = 0.0;
  std::string text_;
  std::vector<RequestValue> elements_;
  std::vector<RequestMember> members_;
  TextPosition first_;
  TextPosition last_;
};

struct RequestMember {
  std::string key;
  // First and last byte of the key's string token (its quotes).
  TextPosition key_first;
  TextPosition key_last;
  RequestValue value;
};

}  // namespace tunsel::platform::json
