/*
 * Writes a Json tree as text by appending to one string. append_value recurses through objects and
 * arrays, and hands other values to append_scalar, which sends strings through append_quoted. The
 * pretty and compact forms share this path and differ by a flag that controls line breaks,
 * indentation and the space after a colon. single_for_file stands apart and prepares float values
 * before they enter a tree.
 */
#include "platform/json/writer.h"

#include <charconv>
#include <cmath>
#include <cstdint>

#include "platform/text/number_form.h"
#include "platform/text/utf8.h"

namespace tunsel::platform::json {
namespace {

void append_quoted(std::string& out, std::string_view text) {
  out += '"';
  static constexpr char kHex[] = "0123456789abcdef";
  while (!text.empty()) {
    const auto c = static_cast<unsigned char>(text[0]);
    if (c >= 0x80) {
      // The return value is the number of input bytes used, which moves the loop on past this
      // sequence.
      text.remove_prefix(text::append_valid_sequence(out, text));
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
        } else {
          out += static_cast<char>(c);
        }
    }
    text.remove_prefix(1);
  }
  out += '"';
}

void append_scalar(std::string& out, const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: out += "null"; break;
    case Json::value_t::boolean: out += value.get<bool>() ? "true" : "false"; break;
    case Json::value_t::number_integer: out += std::to_string(value.get<int64_t>()); break;
    case Json::value_t::number_unsigned: out += std::to_string(value.get<uint64_t>()); break;
    case Json::value_t::number_float: out += text::json_double(value.get<double>()); break;
    case Json::value_t::string: append_quoted(out, value.get_ref<const std::string&>()); break;
    // Binary and discarded values have no JSON text form, so null keeps the output well formed.
    case Json::value_t::binary: out += "null"; break;
    case Json::value_t::discarded: out += "null"; break;
    default: break;
  }
}

void append_value(std::string& out, const Json& value, bool pretty, int level) {
  const auto newline = [&](int depth) {
    // In compact form this adds nothing, so the callers below need no separate path.
    if (!pretty) return;
    out += '\n';
    out.append(static_cast<size_t>(depth) * 2, ' ');
  };
  if (value.is_object()) {
    // Handled first because the general path would put the closing brace on a line of its own in
    // pretty form.
    if (value.empty()) {
      out += "{}";
      return;
    }
    out += '{';
    bool first = true;
    for (const auto& [key, member] : value.items()) {
      if (!first) out += ',';
      first = false;
      newline(level + 1);
      append_quoted(out, key);
      out += pretty ? ": " : ":";
      append_value(out, member, pretty, level + 1);
    }
    // Back at the container's own level, so the closing brace lines up with the line that opened
    // it.
    newline(level);
    out += '}';
  } else if (value.is_array()) {
    if (value.empty()) {
      out += "[]";
      return;
    }
    out += '[';
    bool first = true;
    for (const auto& element : value) {
      if (!first) out += ',';
      first = false;
      newline(level + 1);
      append_value(out, element, pretty, level + 1);
    }
    newline(level);
    out += ']';
  } else {
    append_scalar(out, value);
  }
}

}  // namespace

std::string write_pretty(const Json& value) {
  std::string out;
  append_value(out, value, true, 0);
  return out;
}

std::string write_compact(const Json& value) {
  std::string out;
  append_value(out, value, false, 0);
  return out;
}

std::string quote_string(std::string_view text) {
  std::string out;
  append_quoted(out, text);
  return out;
}

double single_for_file(float value) {
  if (!std::isfinite(value)) return static_cast<double>(value);
  // Ample room: to_chars picks the shorter of fixed and scientific form, and a float such as
  // -1.17549435e-38 takes 15 characters. That is why the result code is not checked.
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  double widened = 0;
  // Reading the float's digits as a double gives the double nearest to that decimal text, where a
  // plain cast would keep the float's binary rounding error.
  std::from_chars(buffer, result.ptr, widened);
  return widened;
}

}  // namespace tunsel::platform::json
