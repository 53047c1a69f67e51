// The identity of a font dictionary: a canonical serialisation hashed twice.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/pdf/font.h"
#include "platform/pdf/limits.h"

namespace tunsel::platform::pdf {
namespace {

// Writes `obj` canonically: dictionary keys sorted, references as "n g R" (never followed,
// so a font reached twice through different references to the same objects is the same font
// and cycles cannot recur), numbers in one form. Nesting and total size are bounded.
void serialise(const Object& obj, std::uint32_t depth, std::string& out) {
  if (out.size() > limits::kMaxFontIdentityBytes) return;
  if (depth > 0 && obj.is_reference()) {
    if (auto id = obj.id()) {
      out += std::to_string(id->number) + ' ' + std::to_string(id->generation) + " R ";
      return;
    }
  }
  if (depth > limits::kMaxFontIdentityDepth) {
    out += "? ";
    return;
  }
  switch (obj.kind()) {
    case ObjectKind::Null: out += "null "; return;
    case ObjectKind::Bool: out += obj.as_bool().value_or(false) ? "true " : "false "; return;
    case ObjectKind::Int: out += std::to_string(obj.as_int().value_or(0)) + ' '; return;
    case ObjectKind::Real: {
      char buf[40];
      std::snprintf(buf, sizeof buf, "%.9g ", obj.as_number().value_or(0));
      out += buf;
      return;
    }
    case ObjectKind::Name: out += '/' + obj.as_name().value_or("") + ' '; return;
    case ObjectKind::String: {
      const std::string s = obj.as_string().value_or("");
      out += '(' + std::to_string(s.size()) + ':';
      out += s;
      out += ") ";
      return;
    }
    case ObjectKind::Array: {
      out += "[ ";
      for (std::size_t i = 0, n = obj.size(); i < n && out.size() <= limits::kMaxFontIdentityBytes;
           ++i)
        serialise(obj.at(i), depth + 1, out);
      out += "] ";
      return;
    }
    case ObjectKind::Dict: {
      const std::size_t n = obj.size();
      std::vector<std::pair<std::string, std::size_t>> keys;
      keys.reserve(n);
      for (std::size_t i = 0; i < n; ++i) keys.emplace_back(obj.key_at(i), i);
      std::sort(keys.begin(), keys.end());
      out += obj.is_stream() ? "<<S " : "<< ";
      for (const auto& [key, i] : keys) {
        if (out.size() > limits::kMaxFontIdentityBytes) break;
        out += '/' + key + ' ';
        serialise(obj.value_at(i), depth + 1, out);
      }
      out += ">> ";
      return;
    }
  }
}

std::uint64_t fnv1a(const std::string& s, std::uint64_t seed) {
  std::uint64_t h = seed;
  for (unsigned char c : s) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  return h;
}

// A second, independent mix so that the two words do not collide together.
std::uint64_t mix64(const std::string& s) {
  std::uint64_t h = 0x9E3779B97F4A7C15ull ^ s.size();
  for (unsigned char c : s) {
    h += c;
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 29;
  }
  return h;
}

}  // namespace

FontIdentity font_identity(const Object& font_dict) {
  std::string text;
  serialise(font_dict.resolve(), 0, text);
  return FontIdentity{fnv1a(text, 0xcbf29ce484222325ull), mix64(text)};
}

}  // namespace tunsel::platform::pdf
