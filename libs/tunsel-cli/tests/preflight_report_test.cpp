// The preflight report: key order, derived members, absent keys and number kinds.
#include "tunsel-cli/reports/preflight_report.h"

#include <gtest/gtest.h>

#include "platform/json/writer.h"

namespace tunsel::cli {
namespace {

using namespace tunsel::preflight;

// Collects the keys in iteration order. Comparing them with a list that is not alphabetical
// ("schema", "tunsel_version", "file") holds only while Json keeps insertion order, so a sorting
// object type would break these tests.
std::vector<std::string> keys_of(const Json& object) {
  std::vector<std::string> out;
  for (auto it = object.begin(); it != object.end(); ++it) out.push_back(it.key());
  return out;
}

// The profile must be a name that find_print_profile knows, because its result is dereferenced at
// once. The page range 1 to 3 covers the whole three-page document.
PreflightResult result_with(std::vector<PreflightFinding> findings,
                            const char* profile = "offset") {
  PreflightResult result;
  result.profile = *find_print_profile(profile);
  result.page_count = 3;
  result.first_page = 1;
  result.last_page = 3;
  result.findings = std::move(findings);
  return result;
}

TEST(PreflightReport, CleanFile) {
  const Json report = serialize_preflight_report(make_preflight_report("in.pdf", result_with({})));
  EXPECT_EQ(keys_of(report),
            (std::vector<std::string>{"schema", "tunsel_version", "file", "profile", "page_count",
                                      "first_page", "last_page", "passed", "counts", "codes",
                                      "findings", "ink", "at_risk", "next_steps"}));
  EXPECT_EQ(report["schema"], "tunsel.preflight/1");
  EXPECT_EQ(report["passed"], true);
  EXPECT_EQ(report["at_risk"], false);
  // All three severities are written even at zero, while codes lists just the checks that were
  // found and is an empty object here.
  EXPECT_EQ(platform::json::write_compact(report["counts"]), R"({"error":0,"warning":0,"info":0})");
  EXPECT_EQ(platform::json::write_compact(report["codes"]), "{}");
  EXPECT_EQ(platform::json::write_compact(report["next_steps"]), "[]");
  const Json& profile = report["profile"];
  EXPECT_EQ(keys_of(profile),
            (std::vector<std::string>{"name", "description", "image_ppi", "image_ppi_error",
                                      "total_ink_percent", "min_bleed_mm", "hairline_pt",
                                      "small_text_pt", "checks"}));
  // The number is compared as text because that shows its kind: 300.0 is a floating-point value,
  // where an integer would print as 300.
  EXPECT_EQ(platform::json::write_compact(profile["image_ppi"]), "300.0");
  EXPECT_EQ(profile["checks"].size(), 16u);
  EXPECT_EQ(keys_of(profile["checks"]).front(), "font-not-embedded");
  const Json large =
      serialize_preflight_report(make_preflight_report("in.pdf", result_with({}, "large-format")));
  // The large-format profile has one check fewer than offset, 15 against 16. A check that a
  // profile does not use has no key at all, rather than a null one.
  EXPECT_EQ(large["profile"]["checks"].size(), 15u);
  EXPECT_FALSE(large["profile"]["checks"].contains("rich-black-text"));
}

TEST(PreflightReport, FindingsBoxesAndValues) {
  // Page and bbox stay unset, which makes this the finding about the whole document.
  PreflightFinding doc;
  doc.code = CheckId::FileAttachments;
  doc.severity = Severity::Warning;
  doc.message = "m";
  // One value of each kind. The same 3 shows the difference between the first two: count writes 3
  // and number writes 3.0. In the number list, 2 likewise becomes 2.0.
  doc.values = {
      {"count", FindingValue::count(3)},         {"n", FindingValue::number(3)},
      {"names", FindingValue::text_list({"a"})}, {"pages", FindingValue::number_list({2, 0.5})},
      {"flag", FindingValue::flag(true)},        {"text", FindingValue::text("t")}};
  PreflightFinding one_box;
  one_box.code = CheckId::Transparency;
  one_box.severity = Severity::Warning;
  one_box.page = 2;
  one_box.bbox = PageBox{1, 2, 3, 4};
  // The copy keeps page 2 and the bbox {1, 2, 3, 4}. That box encloses the two boxes set below: x
  // runs from 1 to 3 + 1 = 4 and y from 2 to 5 + 1 = 6, hence width 3 and height 4.
  PreflightFinding two_boxes = one_box;
  two_boxes.code = CheckId::Hairline;
  two_boxes.severity = Severity::Info;
  two_boxes.boxes = {PageBox{1, 2, 1, 1}, PageBox{3, 5, 1, 1}};
  PreflightResult result = result_with({doc, one_box, two_boxes});
  result.ink = {PageInk{2, 3.2, 0.5, 100, 50}};
  const Json report = serialize_preflight_report(make_preflight_report("in.pdf", result));

  // Warnings do not fail a file: with two warnings and one info finding, passed stays true while
  // at_risk turns true.
  EXPECT_EQ(report["passed"], true);
  EXPECT_EQ(report["at_risk"], true);
  // The order is neither that of the findings, where file-attachments came first and hairline
  // last, nor alphabetical. Keep this in mind before sorting or rebuilding the counts.
  EXPECT_EQ(platform::json::write_compact(report["codes"]),
            R"({"hairline":1,"file-attachments":1,"transparency":1})");
  const Json& first = report["findings"][0];
  EXPECT_EQ(keys_of(first),
            (std::vector<std::string>{"code", "severity", "page", "bbox", "message", "values"}));
  // Without a page or box both keys stay and hold null, so a reader can rely on them being there.
  EXPECT_TRUE(first["page"].is_null());
  EXPECT_TRUE(first["bbox"].is_null());
  EXPECT_EQ(platform::json::write_compact(first["values"]),
            R"({"count":3,"n":3.0,"names":["a"],"pages":[2.0,0.5],"flag":true,"text":"t"})");
  // The boxes key is written only when the list has entries; one_box has just its bbox.
  EXPECT_FALSE(report["findings"][1].contains("boxes"));
  EXPECT_EQ(platform::json::write_compact(report["findings"][1]["bbox"]),
            R"({"x":1.0,"y":2.0,"width":3.0,"height":4.0})");
  EXPECT_EQ(report["findings"][2]["boxes"].size(), 2u);
  // The area and sample resolution were given as the integers 100 and 50 and still print as 100.0
  // and 50.0.
  EXPECT_EQ(platform::json::write_compact(report["ink"][0]),
            R"({"page":2,"max_total_ink":3.2,"area_over_limit":0.5,"area_over_limit_mm2":100.0,)"
            R"("sample_dpi":50.0})");
  EXPECT_EQ(report["next_steps"][0]["code"], "fix-transparency");
}

}  // namespace
}  // namespace tunsel::cli
