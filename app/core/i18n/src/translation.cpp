/*
 * Finds a text's position among the English keys by binary search, then reads the same position in
 * the wanted language's catalogue. The keys keep their stored order, and a separate index table
 * lists them in byte order for the search. Placeholders are filled afterwards in a single pass
 * from left to right over the translated template.
 */
#include "tunsel-i18n/translation.h"

#include <algorithm>
#include <charconv>

#include "catalog_tables.h"
#include "tunsel-i18n/system_language.h"

namespace tunsel::i18n {
namespace {

using detail::kCatalogKeyCount;
using detail::kCatalogTexts;
using detail::kKeysInByteOrder;

// The English catalogue doubles as the key list, so a key's position is valid in the other
// catalogues too.
constexpr const auto& kKeys = kCatalogTexts[0];

// Checks for strictly ascending keys at compile time, so a duplicate key breaks the build just as
// a misplaced one does. The binary search in key_position relies on this order.
constexpr bool keys_sorted() {
  for (std::size_t i = 1; i < kCatalogKeyCount; ++i) {
    if (!(kKeys[kKeysInByteOrder[i - 1]] < kKeys[kKeysInByteOrder[i]])) return false;
  }
  return true;
}
static_assert(keys_sorted(), "the key order table of the catalogues is not sorted");

// The position of `english` among the keys, or kCatalogKeyCount.
std::size_t key_position(std::string_view english) {
  const auto found = std::lower_bound(
      kKeysInByteOrder.begin(), kKeysInByteOrder.end(), english,
      [](std::uint16_t index, std::string_view text) { return kKeys[index] < text; });
  // lower_bound gives the first key not less than `english`, which may be a different text, so
  // equality is still checked. The end test must come first, since the end cannot be dereferenced.
  if (found == kKeysInByteOrder.end() || kKeys[*found] != english) return kCatalogKeyCount;
  return *found;
}

// The argument number of the brace text between '{' and '}', when it is one.
std::optional<std::size_t> placeholder_number(std::string_view inside) {
  // Only one plus sign is dropped: "++0" leaves "+0", which from_chars does not accept.
  if (!inside.empty() && inside.front() == '+') inside.remove_prefix(1);
  if (inside.empty()) return std::nullopt;
  std::size_t number = 0;
  const auto [end, error] = std::from_chars(inside.data(), inside.data() + inside.size(), number);
  // A number too large for size_t sets `error`, and trailing characters as in "0 " leave `end`
  // short of the end. Leading zeros pass, so "00" is 0.
  if (error != std::errc() || end != inside.data() + inside.size()) return std::nullopt;
  return number;
}

template <typename Args>
std::string fill(std::string_view text, const Args& args) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t open = text.find('{', pos);
    if (open == std::string_view::npos) break;
    out.append(text, pos, open - pos);
    const std::size_t close = text.find('}', open + 1);
    if (close != std::string_view::npos) {
      const std::optional<std::size_t> number =
          placeholder_number(text.substr(open + 1, close - open - 1));
      if (number && *number < args.size()) {
        out.append(args[*number]);
        pos = close + 1;
        continue;
      }
    }
    out += '{';
    pos = open + 1;
  }
  if (pos < text.size()) out.append(text, pos);
  return out;
}

}  // namespace

std::string_view lookup_translation(Language language, std::string_view english) {
  const std::size_t position = key_position(english);
  // A miss returns before the language is resolved, so it does not start the system language
  // detection.
  if (position == kCatalogKeyCount) return english;
  return kCatalogTexts[catalog_index(resolve_language(language))][position];
}

std::string lookup_translation_owned(Language language, std::string_view english) {
  return std::string(lookup_translation(language, english));
}

std::string fill_placeholders(std::string_view text, std::span<const std::string_view> args) {
  return fill(text, args);
}

std::string translate(Language language, std::string_view english_template,
                      std::span<const std::string_view> args) {
  return fill(lookup_translation(language, english_template), args);
}

std::string translate(Language language, std::string_view english_template,
                      std::span<const std::string> args) {
  return fill(lookup_translation(language, english_template), args);
}

std::string translate(Language language, std::string_view english_template,
                      std::initializer_list<std::string_view> args) {
  return fill(lookup_translation(language, english_template),
              std::span<const std::string_view>(args.begin(), args.size()));
}

std::size_t catalog_key_count() { return kCatalogKeyCount; }

std::string_view catalog_key(std::size_t index) {
  return index < kCatalogKeyCount ? kKeys[index] : std::string_view();
}

}  // namespace tunsel::i18n
