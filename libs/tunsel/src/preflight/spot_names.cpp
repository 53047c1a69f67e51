/*
 * Classifies spot color names: which ones mark technical inks, and which pairs may be the same ink
 * under two spellings. The rule for one pair is in spot_names_similar, while
 * check_similar_spot_names applies it to a whole list through hash groups, so a change to the rule
 * has to be made in both. Both rely on the same normalizing and parsing steps.
 */
#include "tunsel/preflight/spot_names.h"

#include <algorithm>
#include <array>
#include <unordered_map>

#include "tunsel/limits.h"
#include "unicode_text.h"

namespace tunsel::preflight {
namespace {

// Compared as prefixes of a lowercased word, so entries must be lowercase. "cut" also matches
// "CutContour", but not "Uncut".
constexpr std::array<std::string_view, 15> kTechnicalKeywords = {
    "cut",  "contour", "kontur", "die",  "stanz", "crease", "rill", "perf",
    "falz", "fold",    "thru",   "kiss", "zund",  "plot",   "nut",
};

bool word_is_technical(std::string_view word) {
  std::string lower;
  detail::for_each_code_point(
      word, [&](char32_t c, std::size_t, std::size_t) { detail::append_lower(c, lower); });
  for (std::string_view keyword : kTechnicalKeywords) {
    if (lower.starts_with(keyword)) return true;
  }
  return false;
}

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Splits the name into runs of alphanumeric characters and tests each run until one matches.
// "Outer-Die 2" is technical because of its second word.
bool is_technical_ink_name(std::string_view name) {
  std::size_t word_start = 0;
  std::size_t word_end = 0;
  bool technical = false;
  auto close_word = [&] {
    if (!technical && word_end > word_start) {
      technical = word_is_technical(name.substr(word_start, word_end - word_start));
    }
  };
  detail::for_each_code_point(name, [&](char32_t c, std::size_t at, std::size_t length) {
    if (technical) return;
    if (detail::is_alphanumeric(c)) {
      if (word_end != at) word_start = at;  // a new word begins here
      word_end = at + length;
      return;
    }
    close_word();
    // Both offsets move past the separator, which leaves an empty word. The next letter then finds
    // word_end at its own position and keeps this word_start.
    word_start = word_end = at + length;
  });
  // The last word has no separator after it, so it is tested here.
  close_word();
  return technical;
}

std::vector<std::size_t> non_technical_colorants(const ColorantTable& colorants) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < colorants.size(); ++i) {
    // Process colorants are kept whatever their name; the result holds indices into the table, in
    // table order.
    if (!colorants[i].spot || !is_technical_ink_name(colorants[i].name)) out.push_back(i);
  }
  return out;
}

std::vector<std::string> technical_spot_names(std::span<const std::string> spots) {
  std::vector<std::string> out;
  for (const std::string& name : spots) {
    if (is_technical_ink_name(name)) out.push_back(name);
  }
  return out;
}

// "Gold 871 C" and "gold-871c" both become "gold871c". A name without alphanumeric characters
// becomes empty, which callers must not treat as a match.
std::string normalize_spot_name(std::string_view name) {
  std::string out;
  detail::for_each_code_point(name, [&](char32_t c, std::size_t, std::size_t) {
    if (detail::is_alphanumeric(c)) detail::append_lower(c, out);
  });
  return out;
}

// Splits at the first run of ASCII digits: "Gold 871C" gives "Gold ", "871" and "C". "Gold 871 C"
// gives no result, because its suffix " C" contains a space.
std::optional<SpotNameParts> parse_spot_name(std::string_view name) {
  std::size_t first_digit = 0;
  while (first_digit < name.size() && !is_ascii_digit(name[first_digit])) ++first_digit;
  std::size_t end_digits = first_digit;
  while (end_digits < name.size() && is_ascii_digit(name[end_digits])) ++end_digits;
  SpotNameParts parts{std::string(name.substr(0, first_digit)),
                      std::string(name.substr(first_digit, end_digits - first_digit)),
                      std::string(name.substr(end_digits))};
  if (parts.digits.empty()) return std::nullopt;
  // The limit counts bytes, not characters, so letters outside ASCII use it up faster. An empty
  // suffix is accepted.
  if (parts.suffix.size() > 3) return std::nullopt;
  bool letters = true;
  detail::for_each_code_point(parts.suffix, [&](char32_t c, std::size_t, std::size_t) {
    letters = letters && detail::is_alphabetic(c);
  });
  if (!letters) return std::nullopt;
  return parts;
}

bool spot_names_similar(std::string_view a, std::string_view b) {
  if (a == b) return false;
  const std::string ka = normalize_spot_name(a);
  const std::string kb = normalize_spot_name(b);
  if (ka.empty() || kb.empty()) return false;
  if (ka == kb) return true;
  const auto pa = parse_spot_name(a);
  const auto pb = parse_spot_name(b);
  if (!pa || !pb) return false;
  // Catches "Gold 871C" and "Gold 871U", whose normalized names differ. The prefix is compared
  // exactly, so "Gold 871C" and "gold 871U" are not similar.
  return pa->prefix == pb->prefix && pa->digits == pb->digits && pa->suffix != pb->suffix;
}

void check_similar_spot_names(const SpotNameList& spots, const Profile& profile,
                              std::vector<PreflightFinding>& findings) {
  const auto severity = profile.severity_of(CheckId::SimilarSpotNames);
  if (!severity || spots.size() < 2) return;
  // Two names are similar exactly when they share a non-empty normalized name, or parse with
  // the same prefix and digits (their suffixes then differ, since the names do). Grouping by
  // both keys finds the pairs without comparing every name with every other.
  std::unordered_map<std::string, std::vector<std::size_t>> by_key;
  std::unordered_map<std::string, std::vector<std::size_t>> by_number;
  std::vector<std::string> keys(spots.size());
  std::vector<std::optional<std::string>> numbers(spots.size());
  for (std::size_t i = 0; i < spots.size(); ++i) {
    keys[i] = normalize_spot_name(spots[i].first);
    if (keys[i].empty()) continue;
    // Indices are added in rising order, which keeps each group sorted for the binary search
    // below.
    by_key[keys[i]].push_back(i);
    if (auto parts = parse_spot_name(spots[i].first)) {
      // The prefix holds no ASCII digit, so prefix + digits splits back unambiguously.
      numbers[i] = parts->prefix + parts->digits;
      by_number[*numbers[i]].push_back(i);
    }
  }
  std::uint64_t emitted = 0;
  std::vector<std::size_t> partners;
  for (std::size_t i = 0; i < spots.size() && emitted < limits::kMaxSimilarSpotPairs; ++i) {
    if (keys[i].empty()) continue;
    partners.clear();
    auto add_later = [&](const std::vector<std::size_t>& group) {
      // Taking only indices above i leaves out i itself and reports each pair once, from its
      // earlier name.
      auto from = std::upper_bound(group.begin(), group.end(), i);
      partners.insert(partners.end(), from, group.end());
    };
    add_later(by_key[keys[i]]);
    if (numbers[i]) add_later(by_number[*numbers[i]]);
    std::sort(partners.begin(), partners.end());
    // A pair can be in both groups: "Gold 1C" and "Gold 1c" share the key "gold1c" and the number
    // "Gold 1". Sorting first puts such repeats side by side for unique.
    partners.erase(std::unique(partners.begin(), partners.end()), partners.end());
    for (std::size_t j : partners) {
      // The outer loop tests the limit only between names, so a large group needs this test as
      // well.
      if (emitted == limits::kMaxSimilarSpotPairs) break;
      const auto& [a, page_a] = spots[i];
      const auto& [b, page_b] = spots[j];
      if (a == b) continue;
      PreflightFinding& f = append_finding(
          findings, CheckId::SimilarSpotNames, *severity, std::nullopt,
          "The spot colors \"" + a + "\" and \"" + b +
              "\" have similar names. They print on two plates, but they are possibly the same "
              "ink.");
      f.values.emplace_back("names", FindingValue::text_list({a, b}));
      f.values.emplace_back("pages", FindingValue::number_list({static_cast<double>(page_a),
                                                                static_cast<double>(page_b)}));
      ++emitted;
    }
  }
}

}  // namespace tunsel::preflight
