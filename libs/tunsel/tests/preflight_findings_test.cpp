// Print profiles and findings: profile lookup, value display texts, box rounding, the stable
// sort and the summaries of a finding list.
#include <cmath>

#include <gtest/gtest.h>

#include "tunsel/preflight/finding.h"
#include "tunsel/preflight/profile.h"

namespace tunsel::preflight {
namespace {

// Sets just the fields that sorting and the summaries are tested on. A page of std::nullopt marks
// a finding about the document as a whole.
PreflightFinding finding(CheckId code, Severity severity, std::optional<std::uint64_t> page,
                         std::string message = {}) {
  PreflightFinding f;
  f.code = code;
  f.severity = severity;
  f.page = page;
  f.message = std::move(message);
  return f;
}

// Letter case is the one difference the lookup forgives: a trailing space, a space for the hyphen,
// a prefix and an empty name all give a null pointer.
TEST(PrintProfiles, LookupFoldsAsciiCaseOnly) {
  const struct {
    const char* id;
    const char* found;
  } cases[] = {
      {"offset", "offset"}, {"Digital", "digital"}, {"LARGE-FORMAT", "large-format"},
      {"", nullptr},        {"offset ", nullptr},   {"large format", nullptr},
      {"ofFset", "offset"}, {"digita", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const Profile* p = find_print_profile(c.id);
    if (c.found == nullptr) {
      EXPECT_EQ(p, nullptr);
    } else {
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(p->name, c.found);
    }
  }
  EXPECT_EQ(list_print_profiles(), (std::vector<std::string>{"offset", "digital", "large-format"}));
}

TEST(PrintProfiles, ChecksAndLimits) {
  const Profile& offset = *find_print_profile("offset");
  const Profile& digital = *find_print_profile("digital");
  const Profile& large = *find_print_profile("large-format");
  EXPECT_EQ(offset.checks.size(), 16u);
  EXPECT_EQ(digital.checks.size(), 16u);
  EXPECT_EQ(large.checks.size(), 15u);
  // A check the profile leaves out has no severity at all, which is why this profile lists 15
  // checks and the others 16.
  EXPECT_FALSE(large.severity_of(CheckId::RichBlackText).has_value());
  EXPECT_EQ(offset.severity_of(CheckId::RgbColor), Severity::Warning);
  EXPECT_EQ(digital.severity_of(CheckId::RgbColor), Severity::Info);
  EXPECT_EQ(offset.severity_of(CheckId::FontNotEmbedded), Severity::Error);
  EXPECT_EQ(large.image_ppi, 100);
  EXPECT_EQ(large.image_ppi_error, 50);
  EXPECT_EQ(large.min_bleed_mm, 5);
  EXPECT_EQ(digital.total_ink_percent, 280);
  EXPECT_EQ(offset.description, "Offset print: 300 ppi images, 300% total ink, 3 mm bleed.");
  // The checks are listed in the order of the CheckId values, starting at 0 without gaps, so a
  // position in the list equals the id.
  for (std::size_t i = 0; i < offset.checks.size(); ++i) {
    EXPECT_EQ(static_cast<std::size_t>(offset.checks[i].first), i);
  }
  EXPECT_EQ(check_code(CheckId::FontNotEmbedded), "font-not-embedded");
  EXPECT_EQ(check_code(CheckId::Transparency), "transparency");
}

// Numbers print with the digits needed to read back the same double, so the rounding error of 3122
// * 0.1 stays visible. Large and small values are written out without an exponent, and whole
// numbers without a decimal point. Lists join their entries with a comma and a space, and an empty
// list gives an empty text.
TEST(FindingValues, DisplayTexts) {
  const struct {
    FindingValue value;
    const char* text;
  } cases[] = {
      {FindingValue::number(300), "300"},
      {FindingValue::number(0.25), "0.25"},
      {FindingValue::number(3122 * 0.1), "312.20000000000005"},
      {FindingValue::number(1e21), "1000000000000000000000"},
      {FindingValue::number(0.0001), "0.0001"},
      {FindingValue::number(std::nan("")), "NaN"},
      {FindingValue::number(-INFINITY), "-inf"},
      {FindingValue::count(7), "7"},
      {FindingValue::flag(false), "false"},
      {FindingValue::text("a b"), "a b"},
      {FindingValue::text_list({}), ""},
      {FindingValue::text_list({"one"}), "one"},
      {FindingValue::text_list({"a", "b"}), "a, b"},
      {FindingValue::number_list({4.2, 0}), "4.2, 0"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.value.fmt(), c.text);
}

TEST(FindingValues, LookupTakesTheFirstEntry) {
  PreflightFinding f;
  f.values = {{"k", FindingValue::count(1)}, {"k", FindingValue::count(2)}};
  ASSERT_NE(finding_value(f, "k"), nullptr);
  EXPECT_EQ(*finding_value(f, "k"), FindingValue::count(1));
  // Keys are matched with their case, unlike profile names, and a missing key gives a null
  // pointer.
  EXPECT_EQ(finding_value(f, "K"), nullptr);
}

// The arguments are the left, top, right and bottom edges. The width is 20.004 + 0.004 = 20.008,
// which rounds to 20.01; subtracting edges that were already rounded would give 20.00.
TEST(PageBoxes, RoundToHundredthsFromUnroundedEdges) {
  const PageBox b = rounded_page_box(-0.004, 10.005, 20.004, 10.016);
  EXPECT_EQ(b.x, 0.0);
  // Rounding -0.004 yields negative zero, which compares equal to 0.0 above, so the sign needs a
  // check of its own.
  EXPECT_FALSE(std::signbit(b.x));
  EXPECT_DOUBLE_EQ(b.y, 10.01);
  EXPECT_DOUBLE_EQ(b.width, 20.01);  // 20.008, not 20.0 - (-0.0)
  EXPECT_DOUBLE_EQ(b.height, 0.01);
}

// The keys apply in turn: findings without a page come first, then lower pages, then errors before
// warnings before infos, then the check. So "b", an info on page 1, precedes "e", an error on page
// 2, and "d" precedes "a" by its check alone.
TEST(SortFindings, StableByPageSeverityCode) {
  for (std::size_t filler : {0u, 30u}) {  // the insertion sort and the merge sort
    SCOPED_TRACE(filler);
    std::vector<PreflightFinding> v;
    v.push_back(finding(CheckId::Hairline, Severity::Warning, 2, "a"));
    v.push_back(finding(CheckId::TotalInk, Severity::Info, 1, "b"));
    v.push_back(finding(CheckId::Hairline, Severity::Warning, 2, "c"));
    v.push_back(finding(CheckId::Transparency, Severity::Info, std::nullopt, "doc"));
    v.push_back(finding(CheckId::MissingBleed, Severity::Warning, 2, "d"));
    v.push_back(finding(CheckId::Transparency, Severity::Error, 2, "e"));
    for (std::size_t i = 0; i < filler; ++i) {
      // The fillers share page, severity and check, so nothing but stability keeps them in order.
      // Page 9 puts them after the six findings under test.
      v.push_back(finding(CheckId::Hairline, Severity::Warning, 9, std::to_string(i)));
    }
    sort_findings(v);
    const char* order[] = {"doc", "b", "e", "d", "a", "c"};
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(v[i].message, order[i]);
    for (std::size_t i = 0; i < filler; ++i) EXPECT_EQ(v[6 + i].message, std::to_string(i));
  }
}

TEST(FindingSummaries, PassedRiskCountsCodesSteps) {
  std::vector<PreflightFinding> none;
  EXPECT_TRUE(preflight_passed(none));
  EXPECT_FALSE(preflight_at_risk(none));
  EXPECT_EQ(preflight_counts(none), Counts{});
  EXPECT_TRUE(preflight_codes(none).empty());
  EXPECT_TRUE(preflight_next_steps(none).empty());

  // An info neither fails the preflight nor puts it at risk, and it asks for no step.
  std::vector<PreflightFinding> info{finding(CheckId::Transparency, Severity::Info, 1)};
  EXPECT_TRUE(preflight_passed(info));
  EXPECT_FALSE(preflight_at_risk(info));
  EXPECT_TRUE(preflight_next_steps(info).empty());

  std::vector<PreflightFinding> mixed{finding(CheckId::Transparency, Severity::Warning, 1),
                                      finding(CheckId::TotalInk, Severity::Warning, 1),
                                      finding(CheckId::Transparency, Severity::Error, 2),
                                      finding(CheckId::TotalInk, Severity::Info, 3)};
  EXPECT_FALSE(preflight_passed(mixed));
  EXPECT_TRUE(preflight_at_risk(mixed));
  // The counts are errors, warnings and infos, in that order.
  EXPECT_EQ(preflight_counts(mixed), (Counts{1, 2, 1}));
  const auto codes = preflight_codes(mixed);
  ASSERT_EQ(codes.size(), 2u);
  // Findings are tallied per check whatever their severity. The two checks tie at 2, and total-ink
  // comes first although transparency appears first in the list.
  EXPECT_EQ(codes[0], (std::pair<std::string, std::uint64_t>{"total-ink", 2}));
  EXPECT_EQ(codes[1], (std::pair<std::string, std::uint64_t>{"transparency", 2}));
  const auto steps = preflight_next_steps(mixed);
  // Transparency has an error and gets a step, a single one for its two findings. Total ink has
  // just a warning and an info and gets none.
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_EQ(steps[0].code, "fix-transparency");

  std::vector<PreflightFinding> warning{finding(CheckId::Hairline, Severity::Warning, 1)};
  // Warnings alone still pass but count as a risk; it takes an error to fail.
  EXPECT_TRUE(preflight_passed(warning));
  EXPECT_TRUE(preflight_at_risk(warning));
}

}  // namespace
}  // namespace tunsel::preflight
