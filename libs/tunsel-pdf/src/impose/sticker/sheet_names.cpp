/*
 * Turns packed sheets into PDF file names. Each placement's file name is reduced to a cleaned
 * stem, the distinct stems of a sheet are joined, and the result is cut to the length limit before
 * a suffix and the extension go on. sheet_file_names does this sheet by sheet and may give equal
 * names; sheet_output_names takes such a list with the same sheets in the same order and tells the
 * equal ones apart. Counting and cutting go by UTF-8 scalar value rather than by byte.
 */
#include "tunsel-pdf/impose/sticker/sheet_names.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace tunsel::pdf::impose {
namespace {

// Counted in scalar values, with the suffix and the extension included.
constexpr std::size_t kMaxNameCharacters = 120;
constexpr std::string_view kExtension = ".pdf";

// One scalar value of UTF-8 text at `at` and its length in bytes; a byte that begins no valid
// sequence stands for itself.
std::pair<char32_t, std::size_t> scalar_at(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  const std::size_t length = lead < 0x80         ? 1
                             : lead >> 5 == 0x6  ? 2
                             : lead >> 4 == 0xE  ? 3
                             : lead >> 3 == 0x1E ? 4
                                                 : 0;
  // Stray continuation bytes and cut-off sequences come back with length 1, never 0, so the loops
  // that add the length always move on. `at` must lie inside the text.
  if (length == 0 || at + length > text.size()) return {lead, 1};
  // The mask keeps the lead byte's payload bits, 0x1F for two bytes. For C3 A9 the lead gives 3,
  // and 3 << 6 | 0x29 gives 0xE9.
  char32_t value = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return {lead, 1};
    value = (value << 6) | (byte(at + i) & 0x3F);
  }
  return {value, length};
}

std::size_t scalar_count(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size(); at += scalar_at(text, at).second) ++count;
  return count;
}

// Unicode White_Space.
bool white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Control characters and the characters file systems refuse in a name.
bool forbidden(char32_t c) {
  // Tabs and line breaks are white space too, but cleaned() asks this first, so between words they
  // become a hyphen.
  return c < 32 || (c >= 127 && c <= 159) ||
         std::u32string_view(U"\"*/:<>?\\|").find(c) != std::u32string_view::npos;
}

// The length of `text` without the white space at its end.
std::size_t end_without_white_space(std::string_view text) {
  std::size_t end = 0;
  for (std::size_t at = 0; at < text.size();) {
    const auto [c, length] = scalar_at(text, at);
    at += length;
    if (!white_space(c)) end = at;
  }
  return end;
}

std::string_view trim_white_space(std::string_view text) {
  text = text.substr(0, end_without_white_space(text));
  std::size_t start = 0;
  while (start < text.size()) {
    const auto [c, length] = scalar_at(text, start);
    if (!white_space(c)) break;
    start += length;
  }
  return text.substr(start);
}

std::string_view trim_marks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" .-");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" .-") - first + 1);
}

// Each run of forbidden characters, with the white space around it, becomes one hyphen.
std::string cleaned(std::string_view name) {
  std::string out;
  bool separator = false;
  for (std::size_t at = 0; at < name.size();) {
    const auto [c, length] = scalar_at(name, at);
    const std::string_view bytes = name.substr(at, length);
    at += length;
    if (forbidden(c)) {
      // Drops the white space already copied before the run; what follows the run is skipped
      // below. "a : b" becomes "a-b".
      out.resize(end_without_white_space(out));
      separator = true;
      continue;
    }
    if (separator) {
      if (white_space(c)) continue;
      // The hyphen waits for the next kept character, so a run at either end of the name leaves
      // none, and "a-:b" gives "a-b".
      if (!out.empty() && out.back() != '-') out.push_back('-');
      separator = false;
    }
    out.append(bytes);
  }
  return out;
}

std::string placement_stem(const StickerPlacement& placement) {
  std::string_view name = trim_white_space(placement.filename);
  const std::string page = " / " + std::to_string(placement.page_number);
  // The page ending must go first, because its slash would otherwise be taken for a path
  // separator. With page 3, "art/Logo.v2.pdf / 3" becomes "Logo.v2".
  if (name.ends_with(page)) name.remove_suffix(page.size());
  if (const std::size_t slash = name.find_last_of("/\\"); slash != std::string_view::npos) {
    name.remove_prefix(slash + 1);
  }
  name = trim_white_space(name);
  // A dot at the front starts no extension: ".pdf" keeps its letters and trim_marks then takes the
  // dot, leaving "pdf".
  if (const std::size_t dot = name.rfind('.'); dot != std::string_view::npos && dot != 0) {
    name = name.substr(0, dot);
  }
  return std::string(trim_marks(cleaned(name)));
}

std::string repeat_suffix(std::uint64_t repeat_count) {
  return repeat_count >= 2 ? "-x" + std::to_string(repeat_count) : std::string();
}

}  // namespace

std::string sheet_file_stem(const PackedSheet& sheet, std::uint64_t n) {
  std::vector<std::string> stems;
  for (const StickerPlacement& placement : sheet.placements) {
    std::string stem = placement_stem(placement);
    // Stems keep the order of first appearance; an empty one would leave a doubled underscore.
    if (!stem.empty() && std::find(stems.begin(), stems.end(), stem) == stems.end()) {
      stems.push_back(std::move(stem));
    }
  }
  std::string joined;
  for (const std::string& stem : stems) {
    if (!joined.empty()) joined.push_back('_');
    joined += stem;
  }
  std::string stem(trim_marks(joined));
  return stem.empty() ? "sheet-" + std::to_string(n) : stem;
}

std::string sticker_sheet_file_name(std::string_view stem, std::string_view suffix) {
  const std::size_t used = scalar_count(suffix) + kExtension.size();
  // The suffix is kept whole and the stem gives way: "-x12" and ".pdf" use 8 characters, which
  // leaves 112.
  const std::size_t room = used >= kMaxNameCharacters ? 0 : kMaxNameCharacters - used;
  std::size_t end = 0;
  for (std::size_t kept = 0; end < stem.size() && kept < room; ++kept) {
    end += scalar_at(stem, end).second;
  }
  std::string_view cut = stem.substr(0, end);
  // The cut can expose a space, hyphen or dot at the new end, so the tail is trimmed again.
  const std::size_t last = cut.find_last_not_of(" -.");
  cut = last == std::string_view::npos ? std::string_view() : cut.substr(0, last + 1);
  std::string name(cut.empty() ? std::string_view("sheet") : cut);
  name.append(suffix);
  name.append(kExtension);
  return name;
}

std::vector<std::string> sheet_file_names(std::span<const DistinctSheet> sheets) {
  std::vector<std::string> names;
  names.reserve(sheets.size());
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    names.push_back(sticker_sheet_file_name(sheet_file_stem(*sheets[i].sheet, i + 1),
                                            repeat_suffix(sheets[i].repeat_count)));
  }
  return names;
}

std::vector<std::string> sheet_output_names(std::span<const std::string> names,
                                            std::span<const DistinctSheet> sheets) {
  std::unordered_map<std::string_view, std::size_t> counts;
  for (const std::string& name : names) ++counts[name];

  std::vector<std::string> stems(sheets.size());
  std::vector<std::string> suffixes(sheets.size());
  // `names` must hold at least as many entries as `sheets`.
  std::vector<std::string> out(names.begin(), names.begin() + sheets.size());
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    stems[i] = sheet_file_stem(*sheets[i].sheet, i + 1);
    suffixes[i] = repeat_suffix(sheets[i].repeat_count);
    if (counts[names[i]] > 1) {
      // All holders of a shared name change, the first included: two "logo.pdf" become
      // "logo-sheet-1.pdf" and "logo-sheet-2.pdf".
      suffixes[i] = "-sheet-" + std::to_string(i + 1) + suffixes[i];
      out[i] = sticker_sheet_file_name(stems[i], suffixes[i]);
    }
  }

  // Names still to come stay reserved, so that only a sheet whose name an earlier one holds
  // changes.
  std::unordered_multiset<std::string> later(out.begin(), out.end());
  std::unordered_set<std::string> taken;
  for (std::size_t i = 0; i < out.size(); ++i) {
    // Erases one entry by iterator, since erasing by value would also release equal names still to
    // come. The find succeeds because a name changes only on its own turn.
    later.erase(later.find(out[i]));
    for (std::uint64_t k = 2; taken.contains(out[i]); ++k) {
      std::string name = sticker_sheet_file_name(stems[i], suffixes[i] + "-" + std::to_string(k));
      // A reserved candidate leaves out[i] as it was, still taken, so the loop tries the next
      // number; an accepted one is tested against `taken` by the loop condition.
      if (!later.contains(name)) out[i] = std::move(name);
    }
    taken.insert(out[i]);
  }
  return out;
}

}  // namespace tunsel::pdf::impose
