#include "content/inline_image.h"

#include <algorithm>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "tunsel-pdf/limits.h"

namespace tunsel::pdf::content {
namespace {

struct Abbreviation {
  std::string_view short_form;
  std::string_view full;
};

// Applied in this order.
constexpr Abbreviation kKeys[] = {
    {"BPC", "BitsPerComponent"}, {"CS", "ColorSpace"}, {"D", "Decode"},
    {"DP", "DecodeParms"},       {"F", "Filter"},      {"H", "Height"},
    {"IM", "ImageMask"},         {"I", "Interpolate"}, {"W", "Width"},
};
constexpr Abbreviation kColorSpaces[] = {
    {"G", "DeviceGray"}, {"RGB", "DeviceRGB"}, {"CMYK", "DeviceCMYK"}, {"I", "Indexed"}};
constexpr Abbreviation kFilters[] = {{"AHx", "ASCIIHexDecode"}, {"A85", "ASCII85Decode"},
                                     {"LZW", "LZWDecode"},      {"Fl", "FlateDecode"},
                                     {"RL", "RunLengthDecode"}, {"CCF", "CCITTFaxDecode"},
                                     {"DCT", "DCTDecode"}};

bool is_operator_char(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '*' || c == '\'' || c == '"' ||
         c == '0' || c == '1';
}

// Whether the bytes behind a candidate "EI" read as content: up to the next "EI" or "BI" (or
// the look-ahead limit), operands and operators of the kinds content uses (an operator is at
// most three letters). A token cut off by the end of that window is given the benefit of the
// doubt; a byte of 0x80 or above there means the candidate lies inside binary data.
bool reads_as_content(std::string_view bytes, std::size_t from) {
  std::size_t end = std::min(bytes.size(), from + limits::kInlineImageLookahead);
  for (std::size_t i = from; i + 1 < end; ++i) {
    if ((bytes[i] == 'E' || bytes[i] == 'B') && bytes[i + 1] == 'I') {
      end = i;
      break;
    }
  }
  const std::string_view window = bytes.substr(0, end);
  for (std::size_t i = from; i < end; ++i) {
    if (static_cast<unsigned char>(window[i]) >= 0x80) return false;
  }
  const bool cut = end < bytes.size();
  ContentLexer lexer(window, from);
  while (true) {
    lexer.skip_space();
    if (lexer.at_end()) return true;
    if (lexer.at_operand()) {
      ContentObject operand;
      if (!lexer.read_object(operand)) return cut && lexer.ran_out();
      continue;
    }
    const std::string_view op = lexer.regular_run();
    if (op.empty()) return false;
    const bool at_window_end = lexer.at_end();
    if (op.size() > 3 && !(cut && at_window_end)) return false;
    if (!std::all_of(op.begin(), op.end(),
                     [](char c) { return is_operator_char(static_cast<unsigned char>(c)); })) {
      return false;
    }
  }
}

// The data ends at an "EI" followed by white space or by the end of the bytes, unless what
// follows that "EI" does not read as content.
std::optional<std::size_t> find_data_end(std::string_view bytes, std::size_t from) {
  std::size_t at = from;
  while (true) {
    at = bytes.find("EI", at);
    if (at == std::string_view::npos) return std::nullopt;
    const std::size_t behind = at + 2;
    if (behind == bytes.size()) return at;
    if (is_white(static_cast<unsigned char>(bytes[behind])) && reads_as_content(bytes, behind)) {
      return at;
    }
    at += 1;
  }
}

// Replaces an abbreviated name by its full name; arrays are expanded element by element.
void expand_names(ContentObject& value, std::span<const Abbreviation> table, std::size_t depth) {
  if (auto* name = std::get_if<ContentName>(&value.value)) {
    for (const Abbreviation& entry : table) {
      if (name->bytes == entry.short_form) {
        name->bytes = std::string(entry.full);
        return;
      }
    }
  } else if (auto* array = std::get_if<ContentArray>(&value.value)) {
    // The tokenizer built no deeper array than this.
    if (depth >= limits::kMaxOperandNesting) return;
    for (ContentObject& item : *array) expand_names(item, table, depth + 1);
  }
}

// The abbreviated key takes the full key's name in its own place; a value stored under the
// full key as well gives way to it.
void expand_keys(ContentDict& dict) {
  for (const Abbreviation& key : kKeys) {
    auto it = std::find_if(dict.begin(), dict.end(),
                           [&](const ContentEntry& entry) { return entry.key == key.short_form; });
    if (it == dict.end()) continue;
    it->key = std::string(key.full);
    const auto position = it - dict.begin();
    for (auto other = dict.begin(); other != dict.end(); ++other) {
      if (other - dict.begin() != position && other->key == key.full) {
        dict.erase(other);
        break;
      }
    }
  }
}

}  // namespace

std::optional<ContentStream> read_inline_image(ContentLexer& lexer) {
  ContentStream image;
  while (true) {
    lexer.skip_space();
    if (lexer.at_end()) return std::nullopt;
    if (lexer.peek() != '/') {
      if (lexer.regular_run() != "ID") return std::nullopt;
      break;
    }
    ContentObject key;
    if (!lexer.read_object(key)) return std::nullopt;
    lexer.skip_space();
    if (!lexer.at_operand()) return std::nullopt;
    ContentObject value;
    if (!lexer.read_object(value, 1)) return std::nullopt;
    set_entry(image.dict, *key.name(), std::move(value));
  }

  // One white-space byte (CR LF counted as one) separates ID from the data.
  const std::string_view bytes = lexer.bytes();
  std::size_t begin = lexer.position();
  if (begin >= bytes.size() || !is_white(static_cast<unsigned char>(bytes[begin]))) {
    return std::nullopt;
  }
  begin += bytes.compare(begin, 2, "\r\n") == 0 ? 2 : 1;
  const auto end = find_data_end(bytes, begin);
  if (!end) return std::nullopt;
  image.data.assign(bytes.substr(begin, *end - begin));
  lexer.set_position(*end + 2);

  expand_keys(image.dict);
  if (ContentObject* space = find_entry(image.dict, "ColorSpace")) {
    expand_names(*space, kColorSpaces, 1);
  }
  if (ContentObject* filter = find_entry(image.dict, "Filter")) expand_names(*filter, kFilters, 1);
  set_entry(image.dict, "Type", ContentObject{ContentName{"XObject"}});
  set_entry(image.dict, "Subtype", ContentObject{ContentName{"Image"}});
  set_entry(image.dict, "Length", ContentObject{static_cast<std::int64_t>(image.data.size())});
  return image;
}

}  // namespace tunsel::pdf::content
