// JSON form of the transparency and fix reports: key order, which pages are listed, the
// findings and their order, the next steps, and nulls for what is absent.
#include "tunsel-cli/reports/transparency_report.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/json/writer.h"
#include "tunsel-cli/reports/fix_transparency_report.h"

namespace tunsel::cli {
namespace {

using Kind = pdf::ColorSpaceFamily::Kind;

// An image with a soft mask on a solid background, the kind that puts a page at risk unless the
// page blends in CMYK. Opacity stays at 1, so the mask alone makes it transparent. Without an id
// it stands for an inline image, which has no object number to report. Blend mode and placement
// count keep their defaults, which appear as "Normal" and 1 in the JSON.
pdf::TransparencyImageInfo solid_rgb(std::optional<platform::pdf::ObjectId> id) {
  pdf::TransparencyImageInfo image;
  image.color = id ? "RGB" : "inline";
  image.object = id;
  image.opacity = 1;
  image.soft_mask = true;
  image.solid_background = true;
  return image;
}

// Compares the whole report as one compact string, so key order and number forms such as 1.0 count
// too. An inline image has a null object in the image list, while its finding leaves the key out.
// The output name in both steps comes from the input: dir/in.pdf becomes dir/in-fixed.pdf.
TEST(TransparencyReport, AtRiskPageListsItsImagesFindingsAndBothSteps) {
  TransparencyReport report;
  report.file = "dir/in.pdf";
  // Has no transparency, so it counts towards page_count but is left out of the page list.
  pdf::TransparencyPageInfo quiet{1, false, std::nullopt, {}};
  pdf::TransparencyPageInfo risky{2, true, std::nullopt, {solid_rgb({{12, 0}}), solid_rgb({})}};
  report.analysis.pages = {quiet, risky};
  EXPECT_EQ(
      platform::json::write_compact(serialize_transparency_report(report)),
      R"({"schema":"tunsel.transparency/1","tunsel_version":"0.1.0","file":"dir/in.pdf",)"
      R"("at_risk":true,"page_count":2,"has_cmyk_output_intent":false,"pages":[{"page":2,)"
      R"("transparency":true,"blending_space":"not-set","blending_space_name":"not set",)"
      R"("at_risk":true,"images":[{"object":"12 0 R","color":"RGB","soft_mask":true,)"
      R"("opacity":1.0,"blend_mode":"Normal","solid_background":true,"placements":1},)"
      R"({"object":null,"color":"inline","soft_mask":true,"opacity":1.0,"blend_mode":"Normal",)"
      R"("solid_background":true,"placements":1}]}],"form_groups":[],"findings":[)"
      R"({"code":"transparent-image-on-solid-background","severity":"risk","page":2,)"
      R"("object":"12 0 R","message":"A transparent RGB image lies on a solid background, and )"
      R"(the blending space is not set. Some RIPs change the colors where the image is."},)"
      R"({"code":"transparent-image-on-solid-background","severity":"risk","page":2,)"
      R"("message":"A transparent inline image lies on a solid background, and the blending )"
      R"(space is not set. Some RIPs change the colors where the image is."}],)"
      R"("next_steps":[{"description":"Set the blending spaces to CMYK. This keeps the )"
      R"(rendering and writes an incremental update.","argv":["tunsel","fix-transparency",)"
      R"("dir/in.pdf","--out","dir/in-fixed.pdf"]},{"description":"Also replace transparent )"
      R"(images on solid backgrounds with opaque CMYK images, so that no transparency is left )"
      R"(there. RGB images need a CMYK profile: add --cmyk-profile <file.icc> to the )"
      R"(command.","argv":["tunsel","fix-transparency","dir/in.pdf","--out",)"
      R"("dir/in-fixed.pdf","--preblend"]}]})");
}

// A page at risk gets only its image findings; a page not at risk its blending-space finding.
TEST(TransparencyReport, PageFindingsByRisk) {
  const pdf::ColorSpaceFamily rgb{Kind::Rgb, ""};
  const pdf::ColorSpaceFamily cmyk{Kind::Cmyk, ""};
  // Still transparent, but not on a solid background, so it adds no finding of its own and does
  // not put its page at risk.
  pdf::TransparencyImageInfo floating = solid_rgb({{13, 0}});
  floating.solid_background = false;
  struct Case {
    pdf::TransparencyPageInfo page;
    std::vector<std::string> codes;
  };
  // In order: two solid-background images in RGB give one finding each and no page finding; with
  // the space unset, only the solid one of two counts; a floating image alone leaves the page's
  // RGB finding; a page without images reports the unset space; and CMYK silences even a
  // solid-background image.
  const Case cases[] = {
      {{1, true, rgb, {solid_rgb({{12, 0}}), solid_rgb({{13, 0}})}},
       {"transparent-image-on-solid-background", "transparent-image-on-solid-background"}},
      {{1, true, std::nullopt, {solid_rgb({{12, 0}}), floating}},
       {"transparent-image-on-solid-background"}},
      {{1, true, rgb, {floating}}, {"page-blending-space"}},
      {{1, true, std::nullopt, {}}, {"blending-space-not-set"}},
      {{1, true, cmyk, {solid_rgb({{12, 0}})}}, {}},
  };
  for (const Case& c : cases) {
    // A fresh report with a single page per case, so the codes collected below can come from that
    // page alone. Their order is compared as well.
    TransparencyReport report;
    report.file = "in.pdf";
    report.analysis.pages = {c.page};
    const Json json = serialize_transparency_report(report);
    std::vector<std::string> codes;
    for (const Json& finding : json["findings"]) codes.push_back(finding["code"]);
    EXPECT_EQ(codes, c.codes) << c.page.images.size();
  }
}

// One report is changed in place and serialized three times, so each stage builds on the values
// set before it.
TEST(TransparencyReport, GroupFindingsAndWhenStepsAreOffered) {
  TransparencyReport report;
  report.file = "in.pdf";
  // Plays no part in the findings; it changes the second step, which then carries the profile in
  // its command.
  report.cmyk_profile = "press.icc";
  pdf::TransparencyPageInfo cmyk{1, true, pdf::ColorSpaceFamily{Kind::Cmyk, ""}, {}};
  report.analysis.pages = {cmyk};
  // A page blending in CMYK: no finding, so no steps.
  Json quiet = serialize_transparency_report(report);
  EXPECT_TRUE(quiet["findings"].empty());
  EXPECT_TRUE(quiet["next_steps"].empty());

  // The page has no images, so it is not at risk and gets the blending-space warning instead of
  // image findings.
  report.analysis.pages[0].blending_space = pdf::ColorSpaceFamily{Kind::Rgb, ""};
  // A space outside the named families is written as "other", with its own name beside it; the
  // message uses that name, "Lab".
  report.analysis.form_groups = {{{7, 0}, pdf::ColorSpaceFamily{Kind::Other, "Lab"}}};
  Json loud = serialize_transparency_report(report);
  // Page findings come before form findings. A form group belongs to no single page, so its page
  // is null, yet the key is still written. Its severity is "risk" here because a page uses
  // transparency.
  EXPECT_EQ(platform::json::write_compact(loud["findings"]),
            R"([{"code":"page-blending-space","severity":"warning","page":1,"message":"The )"
            R"(page uses transparency and blends in RGB. Some RIPs (and Ghostscript) convert the )"
            R"(colors of the whole page through RGB."},{"code":"form-blending-space",)"
            R"("severity":"risk","page":null,"object":"7 0 R","message":"A transparency group )"
            R"(in a form blends in Lab."}])");
  EXPECT_EQ(platform::json::write_compact(loud["form_groups"]),
            R"([{"object":"7 0 R","blending_space":"other","blending_space_name":"Lab"}])");
  // Index 1 is the step that also replaces images; the profile option goes after --preblend, at
  // the end of the command.
  EXPECT_EQ(platform::json::write_compact(loud["next_steps"][1]["argv"]),
            R"(["tunsel","fix-transparency","in.pdf","--out","in-fixed.pdf","--preblend",)"
            R"("--cmyk-profile","press.icc"])");
  // With a profile already given, the sentences asking the user to add one are gone from the text.
  EXPECT_EQ(loud["next_steps"][1]["description"],
            "Also replace transparent images on solid backgrounds with opaque CMYK images, so "
            "that no transparency is left there.");

  // Without transparency on any page the form group is only informational.
  report.analysis.pages[0].transparency = false;
  // The page keeps its RGB space, but without transparency it gives no finding and drops out of
  // the page list, so the form finding moves up to index 0.
  Json info = serialize_transparency_report(report);
  EXPECT_EQ(info["findings"][0]["severity"], "info");
  // A finding of severity "info" does not lead to steps, unlike the warning and the risk above.
  EXPECT_TRUE(info["next_steps"].empty());
  EXPECT_TRUE(info["pages"].empty());
}

// Covers a run that wrote its file and then one with hardly any field set, to show which keys stay
// as null and which are left out.
TEST(FixTransparencyReport, ChangesSkipsAndTheRiskAfter) {
  FixTransparencyReport report;
  report.file = "in.pdf";
  report.out = "out.pdf";
  report.written = true;
  // One change has an object but no page, the other a page but no object. The missing page is
  // written as null, while the missing object has no key at all. Skipped items follow the same
  // form in a list of their own.
  report.changes = {{"form-blending-space", std::nullopt, platform::pdf::ObjectId{7, 0}, "m1"},
                    {"page-blending-space-added", 1, std::nullopt, "m2"}};
  report.skipped = {{"inline-image", 2, std::nullopt, "m3"}};
  report.at_risk_before = true;
  report.at_risk_after = false;
  EXPECT_EQ(platform::json::write_compact(serialize_fix_transparency_report(report)),
            R"({"schema":"tunsel.fix-transparency/1","tunsel_version":"0.1.0","file":"in.pdf",)"
            R"("out":"out.pdf","dry_run":false,"written":true,"changed":true,"changes":[)"
            R"({"code":"form-blending-space","page":null,"object":"7 0 R","message":"m1"},)"
            R"({"code":"page-blending-space-added","page":1,"message":"m2"}],"skipped":[)"
            R"({"code":"inline-image","page":2,"message":"m3"}],"at_risk_before":true,)"
            R"("at_risk_after":false})");
  // With no changes listed, "changed" comes out false; the report above, with two, gives true,
  // though neither sets such a field.
  FixTransparencyReport dry;
  dry.file = "in.pdf";
  dry.dry_run = true;
  Json unchanged = serialize_fix_transparency_report(dry);
  EXPECT_TRUE(unchanged["out"].is_null());
  EXPECT_FALSE(unchanged["changed"]);
  // Null rather than false, so a reader can tell an unknown risk from one that is gone.
  EXPECT_TRUE(unchanged["at_risk_after"].is_null());
}

}  // namespace
}  // namespace tunsel::cli
