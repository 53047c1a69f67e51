// The objects of content operations and of the dictionaries that content edits build: our own
// model, so that what is written back keeps what the file wrote. A string keeps its literal or
// hexadecimal form; a name holds its bytes with "#xx" escapes already decoded (escaped again
// only when written); a real is held in single precision, as readers hold it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tunsel::pdf {

struct ContentObject;
struct ContentEntry;

using ContentArray = std::vector<ContentObject>;
// Dictionary entries in their written (or insertion) order; keys are decoded name bytes.
using ContentDict = std::vector<ContentEntry>;

enum class StringForm : std::uint8_t { Literal, Hexadecimal };

struct ContentName {
  std::string bytes;  // decoded, without the leading "/"
  friend bool operator==(const ContentName&, const ContentName&) = default;
};

struct ContentString {
  std::string bytes;  // the string's value (escapes resolved)
  StringForm form = StringForm::Literal;
  friend bool operator==(const ContentString&, const ContentString&) = default;
};

struct ContentReference {
  std::uint32_t number = 0;
  std::uint16_t generation = 0;
  friend bool operator==(const ContentReference&, const ContentReference&) = default;
};

// A stream: its dictionary and its bytes as stored (still encoded). Content holds one only as
// the operand of an inline image.
struct ContentStream {
  ContentDict dict;
  std::string data;
  friend bool operator==(const ContentStream&, const ContentStream&) = default;
};

struct ContentObject {
  using Value = std::variant<std::monostate, bool, std::int64_t, float, ContentName, ContentString,
                             ContentArray, ContentDict, ContentStream, ContentReference>;
  Value value;

  bool is_null() const { return std::holds_alternative<std::monostate>(value); }
  // The name's bytes, or null when this is not a name.
  const std::string* name() const;
  // An integer or a real as a double; none for every other kind.
  std::optional<double> number() const;
  const ContentArray* array() const { return std::get_if<ContentArray>(&value); }
  const ContentDict* dict() const { return std::get_if<ContentDict>(&value); }
  const ContentStream* stream() const { return std::get_if<ContentStream>(&value); }

  friend bool operator==(const ContentObject&, const ContentObject&) = default;
};

struct ContentEntry {
  std::string key;
  ContentObject value;
  friend bool operator==(const ContentEntry&, const ContentEntry&) = default;
};

inline ContentObject content_name(std::string_view bytes) {
  return ContentObject{ContentName{std::string(bytes)}};
}
inline ContentObject content_int(std::int64_t value) { return ContentObject{value}; }
inline ContentObject content_real(float value) { return ContentObject{value}; }

// The kind's name in error messages: "Null", "Boolean", "Integer", "Real", "Name", "String",
// "Array", "Dictionary", "Stream" or "Reference".
std::string_view content_type_name(const ContentObject& object);

// The value under `key`, or null when absent.
const ContentObject* find_entry(const ContentDict& dict, std::string_view key);
ContentObject* find_entry(ContentDict& dict, std::string_view key);
// Sets `key`: an existing key keeps its place, a new one comes last.
void set_entry(ContentDict& dict, std::string_view key, ContentObject value);
// Removes `key`; true when it was there.
bool remove_entry(ContentDict& dict, std::string_view key);

// One operation of a content stream: its operator exactly as written and its operands in order.
struct ContentOperation {
  std::string op;
  std::vector<ContentObject> operands;
  friend bool operator==(const ContentOperation&, const ContentOperation&) = default;
};

}  // namespace tunsel::pdf
