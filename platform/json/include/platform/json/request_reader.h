// Strict reader for request files (imposition, sticker, grommet, presets).
//
// The text must be exactly one JSON value (RFC 8259: no comments, no trailing commas, only
// space, tab, line feed and carriage return around the value; a byte-order mark is text
// before the value and refused). Strings must be valid UTF-8. Arrays and objects nest at most
// kMaxRequestNesting levels; a text holds at most kMaxRequestValues values. Objects keep every
// member in text order, repeated keys included: whether a repeated key is a fault is the business
// of the record that reads the object (read_record in request_record.h refuses a listed key given
// twice).
//
// Syntax errors carry the reader's messages:
//   "EOF while parsing a value" / "a list" / "an object" / "a string", "expected value",
//   "expected ident", "expected `:`", "expected `,` or `]`", "expected `,` or `}`",
//   "key must be a string", "trailing comma", "trailing characters", "invalid escape",
//   "invalid number", "number out of range", "invalid unicode code point",
//   "control character (\u0000-\u001F) found while parsing a string",
//   "lone leading surrogate in hex escape", "lone trailing surrogate in hex escape",
//   "unexpected end of hex escape", "recursion limit exceeded", "too many values"
// at the offending byte (at the end of the text for the EOF messages).
//
// Typical use, for a record read straight from a request text:
//
//   const RequestDocument doc(text);
//   auto request = doc.read([](const RequestValue& root) { return read_my_record(root); });
//   if (!request) return fmt::format("Failed to parse ... JSON: {}", request.error().text());
//
// The same document can be read several times (an envelope first, the bare record second).
#pragma once

#include <expected>
#include <optional>
#include <string_view>
#include <type_traits>

#include "platform/json/limits.h"
#include "platform/json/request_error.h"
#include "platform/json/request_fields.h"
#include "platform/json/request_record.h"
#include "platform/json/request_value.h"

namespace tunsel::platform::json {

// The whole text as one value, or its first syntax error.
std::expected<RequestValue, ReadError> parse_request(std::string_view text);

// A request text read as far as its syntax allows. A reader applied with `read` sees the tree
// up to the first syntax error (containers left open are marked incomplete); the result is
// the fault that comes first in the text: a reader error before the syntax error wins, as it
// would for a reader that reads while it parses; otherwise the syntax error is reported, also
// when the reader accepted the partial tree.
class RequestDocument {
 public:
  explicit RequestDocument(std::string_view text);

  // Null when the text does not even begin a value.
  const RequestValue* root() const { return root_ ? &*root_ : nullptr; }
  // Null when the text is one well-formed value.
  const ReadError* syntax_error() const { return syntax_error_ ? &*syntax_error_ : nullptr; }

  // `reader`: const RequestValue& -> std::expected<T, ReadError>.
  template <class Reader>
  auto read(Reader&& reader) const -> std::invoke_result_t<Reader, const RequestValue&> {
    using Result = std::invoke_result_t<Reader, const RequestValue&>;
    if (!root_) return Result(std::unexpect, *syntax_error_);
    Result result = reader(*root_);
    if (!syntax_error_) return result;
    if (!result && result.error().position.offset < syntax_error_->position.offset) return result;
    return Result(std::unexpect, *syntax_error_);
  }

 private:
  std::optional<RequestValue> root_;
  std::optional<ReadError> syntax_error_;
};

}  // namespace tunsel::platform::json
