/*
 * Provides lookups on parsed PDF objects and turns them back into PDF text. The typed dictionary
 * getters build on dict_get, so they share its rule for repeated keys, and none of them follows an
 * indirect reference. Returned pointers refer into the dictionary passed in and last only while it
 * is alive and unchanged. Writing goes through append_object, which calls itself for nested arrays
 * and dictionaries.
 */
#include "tunsel-grommet/strict/object.h"

#include <cmath>

#include <fmt/format.h>

#include "platform/text/number_form.h"
#include "platform/text/utf8.h"
#include "tunsel-grommet/strict/lexer.h"

namespace tunsel::grommet {

std::string ObjRef::text() const { return fmt::format("{} {} R", num, generation); }

bool PdfObject::operator==(const PdfObject& other) const { return value == other.value; }

// raw_value is left out, so entries whose values were spelled differently in the source can still
// be equal.
bool DictEntry::operator==(const DictEntry& other) const {
  return key == other.key && value == other.value;
}

std::string_view type_name(const PdfObject& object) {
  // Indexed by the variant's position, so this order must match the order of its alternatives.
  static constexpr std::string_view kNames[] = {
      "null", "boolean", "integer", "real", "name", "string", "array", "dictionary", "reference"};
  return kNames[object.value.index()];
}

const PdfObject* dict_get(const PdfDict& dict, std::string_view key) {
  // Searches from the back, so the last of several equal keys wins: in << /A 1 /A 2 >> the value
  // of A is 2.
  for (auto it = dict.rbegin(); it != dict.rend(); ++it) {
    if (it->key == key) return &it->value;
  }
  return nullptr;
}

bool dict_has(const PdfDict& dict, std::string_view key) { return dict_get(dict, key) != nullptr; }

// Uses the same last-wins order as dict_get, so both describe the same entry. The parser fills
// raw_value only for the outermost dictionary; nested entries yield a pointer to empty bytes.
const Bytes* dict_get_raw(const PdfDict& dict, std::string_view key) {
  for (auto it = dict.rbegin(); it != dict.rend(); ++it) {
    if (it->key == key) return &it->raw_value;
  }
  return nullptr;
}

std::optional<ObjRef> dict_get_ref(const PdfDict& dict, std::string_view key) {
  const PdfObject* v = dict_get(dict, key);
  if (v == nullptr || v->as_ref() == nullptr) return std::nullopt;
  return *v->as_ref();
}

const Bytes* dict_get_name(const PdfDict& dict, std::string_view key) {
  const PdfObject* v = dict_get(dict, key);
  if (v == nullptr || v->as_name() == nullptr) return nullptr;
  return &v->as_name()->bytes;
}

const PdfArray* dict_get_array(const PdfDict& dict, std::string_view key) {
  const PdfObject* v = dict_get(dict, key);
  return v == nullptr ? nullptr : v->as_array();
}

std::expected<std::int64_t, std::string> dict_get_int_or(const PdfDict& dict, std::string_view key,
                                                         std::int64_t fallback) {
  const PdfObject* v = dict_get(dict, key);
  // An explicit null counts as absent. Any other type is an error and not the fallback, including
  // a real such as 8.0 or a reference.
  if (v == nullptr || v->is_null()) return fallback;
  if (const auto* i = v->as_integer()) return *i;
  return std::unexpected(fmt::format("/{} is a {}", bytes_text(key), type_name(*v)));
}

std::optional<PdfDict> into_dictionary(PdfObject object) {
  if (auto* d = std::get_if<PdfDict>(&object.value)) return std::move(*d);
  return std::nullopt;
}

std::optional<std::uint32_t> highest_referenced_object(std::span<const PdfObject> objects) {
  std::optional<std::uint32_t> highest;
  // An explicit stack keeps deep nesting off the call stack. It holds pointers into the caller's
  // objects, so nothing is copied. References are counted but not followed, and the result is
  // empty when there are none.
  std::vector<const PdfObject*> stack;
  for (const auto& o : objects) stack.push_back(&o);
  while (!stack.empty()) {
    const PdfObject* o = stack.back();
    stack.pop_back();
    if (const auto* a = o->as_array()) {
      for (const auto& e : *a) stack.push_back(&e);
    } else if (const auto* d = o->as_dict()) {
      for (const auto& e : *d) stack.push_back(&e.value);
    } else if (const auto* r = o->as_ref()) {
      if (!highest || r->num > *highest) highest = r->num;
    }
  }
  return highest;
}

std::optional<std::uint16_t> read_rotation(const PdfObject* value) {
  if (value == nullptr) return 0;
  std::int64_t whole = 0;
  if (const auto* i = value->as_integer()) {
    whole = *i;
  } else if (const auto* r = value->as_real()) {
    // The magnitude bound keeps the cast to a 64-bit integer in range, and the floor test rejects
    // fractions such as 90.5.
    if (!std::isfinite(*r) || std::fabs(*r) >= 1e12 || std::floor(*r) != *r) return std::nullopt;
    whole = static_cast<std::int64_t>(*r);
  } else {
    // A value that is not a number counts as no rotation, whereas a number that is not a multiple
    // of 90 gives an empty result.
    return 0;
  }
  if (whole % 90 != 0) return std::nullopt;
  std::int64_t m = whole % 360;
  // The remainder keeps the sign of the dividend: -90 stays -90 and becomes 270, while 450 becomes
  // 90.
  if (m < 0) m += 360;
  return static_cast<std::uint16_t>(m);
}

std::string bytes_text(std::string_view bytes) { return platform::text::valid_utf8(bytes); }

namespace {

void append_name(std::string& out, const Bytes& name) {
  out.push_back('/');
  for (unsigned char c : name) {
    // Everything outside this set is written as # and two hex digits, so the name A B becomes
    // /A#20B. The # itself must be escaped, or a reader would take it as the start of such a code.
    if (c > 32 && c < 127 && c != '#' && is_pdf_regular(c)) {
      out.push_back(static_cast<char>(c));
    } else {
      out += fmt::format("#{:02X}", c);
    }
  }
}

void append_string(std::string& out, const Bytes& s) {
  // One byte outside printable ASCII switches the whole string to hex, so A followed by a newline
  // becomes <410A>.
  bool printable = true;
  for (unsigned char c : s) {
    if (c < 32 || c > 126) printable = false;
  }
  if (printable) {
    out.push_back('(');
    for (char c : s) {
      // Parentheses are escaped even when balanced, so no nesting has to be tracked.
      if (c == '(' || c == ')' || c == '\\') out.push_back('\\');
      out.push_back(c);
    }
    out.push_back(')');
  } else {
    out.push_back('<');
    for (unsigned char c : s) out += fmt::format("{:02X}", c);
    out.push_back('>');
  }
}

void append_object(std::string& out, const PdfObject& o) {
  struct Visitor {
    std::string& out;
    void operator()(const PdfNull&) { out += "null"; }
    void operator()(bool b) { out += b ? "true" : "false"; }
    void operator()(std::int64_t i) { out += fmt::format("{}", i); }
    void operator()(double d) { out += platform::text::json_double(d); }
    void operator()(const PdfName& n) { append_name(out, n.bytes); }
    void operator()(const PdfString& s) { append_string(out, s.bytes); }
    void operator()(const PdfArray& a) {
      out.push_back('[');
      for (std::size_t i = 0; i < a.size(); ++i) {
        if (i) out.push_back(' ');
        append_object(out, a[i]);
      }
      out.push_back(']');
    }
    void operator()(const PdfDict& d) {
      out += "<<";
      // Entries keep their stored order and repeated keys are all written, so reading the text
      // back gives the same last-wins result.
      for (const auto& e : d) {
        out.push_back(' ');
        append_name(out, e.key);
        out.push_back(' ');
        append_object(out, e.value);
      }
      out += " >>";
    }
    void operator()(const ObjRef& r) { out += r.text(); }
  };
  std::visit(Visitor{out}, o.value);
}

}  // namespace

std::string to_pdf_text(const PdfObject& object) {
  std::string out;
  append_object(out, object);
  return out;
}

}  // namespace tunsel::grommet
