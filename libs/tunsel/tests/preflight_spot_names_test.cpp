// Spot colour names: technical ink names and similar names.
#include <gtest/gtest.h>

#include "tunsel/limits.h"
#include "tunsel/preflight/spot_names.h"

namespace tunsel::preflight {
namespace {

// Calls the spot name functions directly with literal names; no document or page is built. Tables
// pair names with the expected verdict, and the same rules are then seen at work on a colorant
// table, a list of spots and the findings for similar pairs. Non-ASCII names are written as UTF-8
// bytes.
TEST(TechnicalInkNames, WordPrefixes) {
  // A match must start a word but need not fill it: "Diesel" counts through "die" and "my-cut"
  // through its second word, while "uncut" and "Shortcut" have "cut" inside a word. Accents are
  // not folded, so "Zund" matches and its spelling with ü does not.
  const struct {
    const char* name;
    bool technical;
  } cases[] = {
      {"CutContour", true},
      {"Cut Contour", true},
      {"die-line", true},
      {"Stanzkontur", true},
      {"Perforation", true},
      {"FOLD_1", true},
      {"Nut", true},
      {"Diecut", true},
      {"Shortcut", false},
      {"PANTONE 123 C", false},
      {"Zund", true},
      {"Z\xC3\xBCnd", false},
      {"", false},
      {"- _ /", false},
      {"Black", false},
      {"Cyan", false},
      {"my-cut", true},
      {"uncut", false},
      {"DIE", true},
      {"Diesel", true},
      {"cu", false},
      {"Thru-cut", true},
      {"Kiss cut", true},
      {"Plotter", true},
      {"\xC3\x84 rill", true},  // a non-ASCII letter is its own word's first letter
  };
  for (const auto& c : cases) EXPECT_EQ(is_technical_ink_name(c.name), c.technical) << c.name;
}

TEST(TechnicalInkNames, ProcessInksAreNeverLeftOut) {
  ColorantTable table;
  table.find_or_add_colorant("PANTONE 185 C", {0, 1, 1, 0});
  table.find_or_add_colorant("CutContour", {0, 1, 0, 0});
  // Indices 0 to 3 are the process inks and 4 is the PANTONE ink; only CutContour, at 5, is left
  // out.
  EXPECT_EQ(non_technical_colorants(table), (std::vector<std::size_t>{0, 1, 2, 3, 4}));
  const std::vector<std::string> spots{"CutContour", "Gold", "crease"};
  EXPECT_EQ(technical_spot_names(spots), (std::vector<std::string>{"CutContour", "crease"}));
}

TEST(SpotNames, NormalizeAndParse) {
  EXPECT_EQ(normalize_spot_name("PANTONE 185 C"), "pantone185c");
  EXPECT_EQ(normalize_spot_name("pantone-185-c"), "pantone185c");
  EXPECT_EQ(normalize_spot_name("\xC3\x84rger \xC2\xBD"), "\xC3\xA4rger\xC2\xBD");  // ½ is numeric
  EXPECT_EQ(normalize_spot_name("\xC4\xB0"), "i\xCC\x87");  // İ lower-cases to two characters
  EXPECT_EQ(parse_spot_name("PANTONE 185C"), (SpotNameParts{"PANTONE ", "185", "C"}));
  EXPECT_EQ(parse_spot_name("Spot 1"), (SpotNameParts{"Spot ", "1", ""}));
  EXPECT_FALSE(parse_spot_name("PANTONE 185 C").has_value());
  EXPECT_FALSE(parse_spot_name("Gold").has_value());
  // The suffix may have three letters at most: "Matt" fails where "Mat" parses.
  EXPECT_FALSE(parse_spot_name("Blue 300Matt").has_value());
  EXPECT_TRUE(parse_spot_name("Blue 300Mat").has_value());
}

TEST(SpotNames, Similarity) {
  // Two routes lead to a match: equal normalised names, or parsed names that differ only in the
  // suffix. "PANTONE 185 C" does not parse, so its U partner is not similar. Identical spellings
  // are one ink, not a pair.
  const struct {
    const char* a;
    const char* b;
    bool similar;
  } cases[] = {
      {"PANTONE 185 C", "Pantone 185 C", true},
      {"PANTONE 185C", "PANTONE 185U", true},
      {"PANTONE 185 C", "PANTONE 185 U", false},
      {"Spot 1", "Spot 2", false},
      {"Gold", "gold", true},
      {"Gold", "Gold 2", false},
      {"Blue 300Matt", "Blue 300Gloss", false},
      {"Gold", "Gold", false},
      {"---", "+++", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(spot_names_similar(c.a, c.b), c.similar) << c.a << " / " << c.b;
  }
}

TEST(SpotNames, OneFindingPerSimilarPair) {
  const Profile& offset = *find_print_profile("offset");
  std::vector<PreflightFinding> findings;
  check_similar_spot_names({{"Gold", 1}}, offset, findings);
  check_similar_spot_names({}, offset, findings);
  EXPECT_TRUE(findings.empty());

  // Three of the four names normalise to "gold" and give 3 pairs, in the order of the input; "Spot
  // 1" matches none.
  check_similar_spot_names({{"gold", 2}, {"Spot 1", 2}, {"GOLD", 3}, {"Gold", 5}}, offset,
                           findings);
  ASSERT_EQ(findings.size(), 3u);
  EXPECT_EQ(findings[0].message,
            "The spot colors \"gold\" and \"GOLD\" have similar names. They print on two plates, "
            "but they are possibly the same ink.");
  EXPECT_EQ(*finding_value(findings[1], "names"), FindingValue::text_list({"gold", "Gold"}));
  EXPECT_EQ(*finding_value(findings[1], "pages"), FindingValue::number_list({2, 5}));
  EXPECT_EQ(*finding_value(findings[2], "names"), FindingValue::text_list({"GOLD", "Gold"}));
  EXPECT_EQ(findings[0].severity, Severity::Warning);
  EXPECT_FALSE(findings[0].page.has_value());
}

TEST(SpotNames, SimilarPairsAreCapped) {
  // Names that all normalize alike pair with each other; the findings stop at the cap.
  SpotNameList names;
  // The hyphens vanish when normalised but keep the spellings distinct, so 60 names offer 60 * 59
  // / 2 = 1770 pairs.
  for (int i = 0; i < 60; ++i) names.emplace_back("gold" + std::string(i, '-'), 1);
  std::vector<PreflightFinding> findings;
  check_similar_spot_names(names, *find_print_profile("offset"), findings);
  EXPECT_EQ(findings.size(), limits::kMaxSimilarSpotPairs);
  EXPECT_EQ(*finding_value(findings[0], "names"), FindingValue::text_list({"gold", "gold-"}));
}

}  // namespace
}  // namespace tunsel::preflight
