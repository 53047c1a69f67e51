// The object model of the strict reader and the accessors every later reader uses.
//
// Dictionaries keep every entry in file order, duplicates included; every lookup takes the last
// entry of a key. Objects own all their bytes. Nesting is bounded by the parser
// (`limits::kMaxNesting`), so the recursive copy and destruction of these values stays shallow.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "tunsel-grommet/strict/byte_source.h"

namespace tunsel::grommet {

struct ObjRef {
  std::uint32_t num = 0;
  std::uint16_t generation = 0;
  auto operator<=>(const ObjRef&) const = default;
  std::string text() const;  // "12 0 R"
};

struct PdfObject;
struct DictEntry;
using PdfArray = std::vector<PdfObject>;
using PdfDict = std::vector<DictEntry>;

struct PdfNull {
  bool operator==(const PdfNull&) const = default;
};
struct PdfName {
  Bytes bytes;
  bool operator==(const PdfName&) const = default;
};
struct PdfString {
  Bytes bytes;
  bool operator==(const PdfString&) const = default;
};

struct PdfObject {
  std::variant<PdfNull, bool, std::int64_t, double, PdfName, PdfString, PdfArray, PdfDict, ObjRef>
      value;

  PdfObject() = default;
  template <class T>
  requires(!std::is_same_v<std::decay_t<T>, PdfObject>) PdfObject(T v) : value(std::move(v)) {}

  bool is_null() const { return std::holds_alternative<PdfNull>(value); }
  const std::int64_t* as_integer() const { return std::get_if<std::int64_t>(&value); }
  const double* as_real() const { return std::get_if<double>(&value); }
  const PdfName* as_name() const { return std::get_if<PdfName>(&value); }
  const PdfString* as_string() const { return std::get_if<PdfString>(&value); }
  const PdfArray* as_array() const { return std::get_if<PdfArray>(&value); }
  const PdfDict* as_dict() const { return std::get_if<PdfDict>(&value); }
  const ObjRef* as_ref() const { return std::get_if<ObjRef>(&value); }
  bool operator==(const PdfObject&) const;
};

struct DictEntry {
  Bytes key;        // without the slash, '#' escapes decoded
  Bytes raw_value;  // source text of the value; only for dictionaries parsed at depth 0
  PdfObject value;
  bool operator==(const DictEntry&) const;
};

// "null", "boolean", "integer", "real", "name", "string", "array", "dictionary", "reference".
std::string_view type_name(const PdfObject& object);

bool dict_has(const PdfDict& dict, std::string_view key);
const PdfObject* dict_get(const PdfDict& dict, std::string_view key);
const Bytes* dict_get_raw(const PdfDict& dict, std::string_view key);
std::optional<ObjRef> dict_get_ref(const PdfDict& dict, std::string_view key);
const Bytes* dict_get_name(const PdfDict& dict, std::string_view key);
const PdfArray* dict_get_array(const PdfDict& dict, std::string_view key);
// The key's integer; the default when absent or null; otherwise the text "/{key} is a {type}".
std::expected<std::int64_t, std::string> dict_get_int_or(const PdfDict& dict, std::string_view key,
                                                         std::int64_t fallback);

// The entries of a dictionary; nothing for any other object.
std::optional<PdfDict> into_dictionary(PdfObject object);

// Highest object number of any reference at any depth, walked with an explicit stack.
std::optional<std::uint32_t> highest_referenced_object(std::span<const PdfObject> objects);

// 0, 90, 180 or 270 from a /Rotate value (absent, or neither integer nor real: 0); nothing when
// the value is not a whole multiple of 90.
std::optional<std::uint16_t> read_rotation(const PdfObject* value);

// Text in PDF syntax ("<< /Type /Page /Contents 4 0 R >>"), for the development driver and
// messages. Strings with bytes outside printable ASCII are written in hex.
std::string to_pdf_text(const PdfObject& object);

// Text of bytes with invalid UTF-8 replaced by U+FFFD.
std::string bytes_text(std::string_view bytes);

}  // namespace tunsel::grommet
