/*
 * Checks how a preflight finding, made of a check code, an optional page and named values, becomes
 * a sentence for the user. One table pins the English text with its values filled in, a sweep over
 * all codes makes sure that each has its own sentence, and the last test takes the expected German
 * from the catalogue. Findings are built by one helper, whose message text must not turn up in the
 * output.
 */
#include <gtest/gtest.h>

#include "tunsel-app/preflight/finding_text.h"

namespace tunsel::app {
namespace {

using preflight::CheckId;
using preflight::FindingValue;
using preflight::FindingValues;
using preflight::PreflightFinding;

// Builds a finding on page 1 unless told otherwise; std::nullopt makes it one about the whole
// document. The fixed message marks a fallback: if the text function returned it instead of a
// sentence of its own, the sweep below would find the words "English message".
PreflightFinding finding(CheckId code, FindingValues values,
                         std::optional<std::uint64_t> page = 1) {
  PreflightFinding f;
  f.code = code;
  f.page = page;
  f.message = "the checker's own English message";
  f.values = std::move(values);
  return f;
}

TEST(PreflightFindingText, EachCheckReadsItsValuesInTheirOneWrittenForm) {
  struct Case {
    PreflightFinding finding;
    std::string english;
  };
  const Case cases[] = {
      {finding(CheckId::FontNotEmbedded, {{"font", FindingValue::text("Helvetica <b>")},
                                          {"glyphs", FindingValue::count(1234567)}}),
       "Font Helvetica <b> is not embedded. Glyphs: 1234567. The RIP may substitute another "
       "font."},
      {finding(CheckId::ImageResolution, {{"ppi", FindingValue::number(200.0)},
                                          {"width_px", FindingValue::count(400)},
                                          {"height_px", FindingValue::count(300)},
                                          {"limit_ppi", FindingValue::number(312.5)}}),
       "Image resolution: 200 ppi (400 × 300 px). Required: 312.5 ppi."},
      {finding(CheckId::MissingBleed, {{"sides", FindingValue::text_list({"top", "left"})},
                                       {"min_bleed_mm", FindingValue::number(3.0)},
                                       {"bleed_mm", FindingValue::number(0.0)}}),
       "Ink reaches the trim edge (top, left). Required bleed: 3 mm. Available bleed: 0 mm."},
      // A side list that is not a list leaves the parentheses empty.
      {finding(CheckId::MissingBleed, {{"sides", FindingValue::text("top")},
                                       {"min_bleed_mm", FindingValue::number(3.0)},
                                       {"bleed_mm", FindingValue::number(0.25)}}),
       "Ink reaches the trim edge (). Required bleed: 3 mm. Available bleed: 0.25 mm."},
      {finding(CheckId::GrayColor, {}), "Gray objects: . They print with black ink only."},
      {finding(CheckId::SpotColors, {{"spots", FindingValue::text_list({"Gold", "Silver"})}}),
       "Spot colors: Gold, Silver."},
      {finding(CheckId::Hairline, {{"lines", FindingValue::count(2)},
                                   {"thinnest_pt", FindingValue::number(0.1)},
                                   {"limit_pt", FindingValue::number(12.0)}}),
       "Thin lines: 2. Thinnest: 0.1 pt. Minimum: 12 pt. Lines can disappear in print."},
      {finding(CheckId::Transparency, {{"objects", FindingValue::count(3)},
                                       {"transparent_images", FindingValue::count(1)},
                                       {"on_solid_background", FindingValue::count(1)},
                                       {"blending_space", FindingValue::text("rgb")},
                                       {"rip_risk", FindingValue::flag(true)}}),
       "Transparency: 3 objects, 1 images (1 on solid backgrounds). Blending space: rgb. Some "
       "RIPs can change the colors of transparent images on solid backgrounds."},
      {finding(CheckId::Transparency, {{"objects", FindingValue::count(3)}}),
       "Transparency: 3 objects,  images ( on solid backgrounds). Blending space: . Check the "
       "RIP's transparency support."},
      // Without a page the document sentence serves, even with page values present.
      {finding(CheckId::Transparency,
               {{"objects", FindingValue::count(3)},
                {"form_groups", FindingValue::count(2)},
                {"blending_spaces", FindingValue::text_list({"rgb", "gray"})},
                {"transparency_on_checked_pages", FindingValue::flag(true)}},
               std::nullopt),
       "Form transparency groups: 2. Blending spaces: rgb, gray. The checked pages use "
       "transparency. Some RIPs can change CMYK colors."},
      {finding(CheckId::Transparency,
               {{"transparency_on_checked_pages", FindingValue::text("true")}}, std::nullopt),
       "Form transparency groups: . Blending spaces: . No transparency was recorded on the "
       "checked pages."},
  };
  // For Transparency a flag picks the closing sentence. Only a true flag counts: a missing one, or
  // the text "true" in its place, gives the other sentence.
  for (const Case& c : cases) {
    EXPECT_EQ(preflight_finding_text(c.finding, Language::English), c.english);
  }
}

TEST(PreflightFindingText, EveryCheckHasASentenceInEveryLanguage) {
  // Every number below kCheckCount is cast to a CheckId, so the codes have to run from 0 without
  // gaps. A new check fails here until it has a sentence and a German translation.
  for (std::uint8_t code = 0; code < preflight::kCheckCount; ++code) {
    // Both forms are tried because a check may word a page finding and a document finding
    // differently, each with a text to translate.
    for (bool on_page : {true, false}) {
      const auto f = finding(static_cast<CheckId>(code), {},
                             on_page ? std::optional<std::uint64_t>(2) : std::nullopt);
      const std::string english = preflight_finding_text(f, Language::English);
      EXPECT_FALSE(english.empty()) << int(code);
      EXPECT_EQ(english.find("English message"), std::string::npos);
      // The finding has no values, so a difference can come only from the sentence itself.
      EXPECT_NE(preflight_finding_text(f, Language::German), english) << english;
    }
  }
}

// Translation works piece by piece: the side names and the closing note are looked up on their own
// and put into the translated sentence, while numbers keep their form, so 3.5 has a point in
// German too.
TEST(PreflightFindingText, SideNamesAndNotesAreTranslatedAloneAndNumbersAreNot) {
  const auto bleed =
      finding(CheckId::MissingBleed, {{"sides", FindingValue::text_list({"top", "left"})},
                                      {"min_bleed_mm", FindingValue::number(3.5)},
                                      {"bleed_mm", FindingValue::number(0.0)}});
  // The expected names come from the catalogue, so a reworded translation does not break this
  // test.
  const std::string sides = std::string(lookup_translation(Language::German, "top")) + ", " +
                            std::string(lookup_translation(Language::German, "left"));
  const std::string args[] = {sides, "3.5", "0"};
  EXPECT_EQ(preflight_finding_text(bleed, Language::German),
            translate(Language::German,
                      "Ink reaches the trim edge ({0}). Required bleed: {1} mm. Available "
                      "bleed: {2} mm.",
                      args));
  // Without this check, untranslated side names would go unnoticed: the lookup would return "top"
  // and "left" on both sides of the comparison above.
  EXPECT_NE(sides, "top, left");
  const std::string german = preflight_finding_text(
      finding(CheckId::Transparency, {{"rip_risk", FindingValue::flag(false)}}), Language::German);
  const std::string note(
      lookup_translation(Language::German, "Check the RIP's transparency support."));
  // Compares only the end of the text, as the note comes last. A rip_risk of false gives the same
  // note as a missing one.
  EXPECT_EQ(german.substr(german.size() - note.size()), note);
}

}  // namespace
}  // namespace tunsel::app
