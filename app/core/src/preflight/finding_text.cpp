/*
 * Turns a preflight finding into one translated sentence. A constant table links each check to an
 * English sentence with numbered placeholders and to the finding values that fill them.
 * preflight_finding_text() picks the row, argument_text() makes a string for each placeholder, and
 * translate() puts them into the sentence for the language. Adding a check means adding a row;
 * only arguments that are not a plain formatted value need code of their own.
 */
#include "tunsel-app/preflight/finding_text.h"

#include <array>
#include <string_view>
#include <variant>
#include <vector>

namespace tunsel::app {
namespace {

using preflight::CheckId;
using preflight::FindingValue;
using preflight::PreflightFinding;

// The arguments of a sentence: value keys, or one of the arguments built from several facts.
enum class Special : std::uint8_t { None, Sides, RipRiskNote, PagesTransparencyNote };

// The key names a value in the finding; special tells argument_text() how to turn it into text.
struct Argument {
  std::string_view key;
  Special special = Special::None;
};

// The position in arguments is the placeholder number: in the RichBlackText row, {0} is "glyphs"
// and {1} is "limit_pt".
struct Sentence {
  CheckId code;
  // Read only for Transparency; the other rows match with or without a page.
  bool needs_page;  // the transparency row of a page finding
  std::string_view text;
  // Slots past argument_count are value-initialized with an empty key and must not be read.
  std::array<Argument, 5> arguments;
  // Kept by hand, so it must equal the number of arguments listed; a smaller count would leave a
  // placeholder without its text.
  std::size_t argument_count;
};

constexpr Argument v(std::string_view key) { return {key, Special::None}; }

// One row per check, and the transparency check twice: the page row first.
constexpr std::array<Sentence, 17> kSentences{{
    {CheckId::FontNotEmbedded,
     false,
     "Font {0} is not embedded. Glyphs: {1}. The RIP may substitute another font.",
     {v("font"), v("glyphs")},
     2},
    {CheckId::ImageResolution,
     false,
     "Image resolution: {0} ppi ({1} × {2} px). Required: {3} ppi.",
     {v("ppi"), v("width_px"), v("height_px"), v("limit_ppi")},
     4},
    {CheckId::MissingBleed,
     false,
     "Ink reaches the trim edge ({0}). Required bleed: {1} mm. Available bleed: {2} mm.",
     {Argument{"sides", Special::Sides}, v("min_bleed_mm"), v("bleed_mm")},
     3},
    {CheckId::ContentOutsideTrim,
     false,
     "Text at the trim edge will be cut. Glyphs: {0}.",
     {v("glyphs")},
     1},
    {CheckId::TotalInk,
     false,
     "Total ink reaches {0}%. Limit: {1}%. Affected area: {2} mm².",
     {v("max_percent"), v("limit_percent"), v("area_mm2")},
     3},
    {CheckId::RgbColor,
     false,
     "RGB objects: {0}. Images: {1}. Glyphs: {2}. Conversion to CMYK can change colors.",
     {v("objects"), v("images"), v("glyphs")},
     3},
    {CheckId::LabColor,
     false,
     "Lab objects: {0}. Images: {1}. Glyphs: {2}. Conversion to CMYK can change colors.",
     {v("objects"), v("images"), v("glyphs")},
     3},
    {CheckId::GrayColor,
     false,
     "Gray objects: {0}. They print with black ink only.",
     {v("objects")},
     1},
    {CheckId::SpotColors, false, "Spot colors: {0}.", {v("spots")}, 1},
    {CheckId::SimilarSpotNames,
     false,
     "Similar spot names can produce separate plates: {0}.",
     {v("names")},
     1},
    {CheckId::Hairline,
     false,
     "Thin lines: {0}. Thinnest: {1} pt. Minimum: {2} pt. Lines can disappear in print.",
     {v("lines"), v("thinnest_pt"), v("limit_pt")},
     3},
    {CheckId::WhiteOverprint,
     false,
     "White overprint objects: {0}. They can disappear in print.",
     {v("objects")},
     1},
    {CheckId::RichBlackText,
     false,
     "Small text in several inks: {0} glyphs below {1} pt. Misaligned plates blur the text.",
     {v("glyphs"), v("limit_pt")},
     2},
    {CheckId::PrintingAnnotations,
     false,
     "Printing annotation: {0}. Flatten it into the artwork or remove it.",
     {v("subtype")},
     1},
    {CheckId::FileAttachments,
     false,
     "File attachments or links: {0}. Names: {1}. Include everything that must print.",
     {v("count"), v("names")},
     2},
    {CheckId::Transparency,
     true,
     "Transparency: {0} objects, {1} images ({2} on solid backgrounds). Blending space: {3}. {4}",
     {v("objects"), v("transparent_images"), v("on_solid_background"), v("blending_space"),
      Argument{"rip_risk", Special::RipRiskNote}},
     5},
    {CheckId::Transparency,
     false,
     "Form transparency groups: {0}. Blending spaces: {1}. {2}",
     {v("form_groups"), v("blending_spaces"),
      Argument{"transparency_on_checked_pages", Special::PagesTransparencyNote}},
     3},
}};

// A missing value or one of another type counts as false, which selects the second wording of the
// notes below.
bool is_true_flag(const FindingValue* value) {
  const bool* flag = value == nullptr ? nullptr : std::get_if<bool>(&value->value);
  return flag != nullptr && *flag;
}

// Each side name translated alone; the separator stays as it is in every language.
std::string side_list(const FindingValue* value, Language language) {
  const auto* sides =
      value == nullptr ? nullptr : std::get_if<std::vector<std::string>>(&value->value);
  // A missing value or one that is not a list of strings gives an empty text rather than an error.
  if (sides == nullptr) return {};
  std::string out;
  for (const std::string& side : *sides) {
    // Added before every side but the first: two sides "left" and "top" in English become "left,
    // top".
    if (!out.empty()) out += ", ";
    out += lookup_translation(language, side);
  }
  return out;
}

std::string argument_text(const PreflightFinding& finding, const Argument& argument,
                          Language language) {
  // May be null when the finding lacks the key, so every case below has to cope with that.
  const FindingValue* value = preflight::finding_value(finding, argument.key);
  switch (argument.special) {
    // Numbers, texts and lists without a special rule use the value's own formatting, which does
    // not depend on the language.
    case Special::None: return value == nullptr ? std::string() : value->fmt();
    case Special::Sides: return side_list(value, language);
    case Special::RipRiskNote:
      // The note is a whole sentence translated by itself, then placed in {4} of the page row.
      return std::string(lookup_translation(
          language, is_true_flag(value)
                        ? "Some RIPs can change the colors of transparent images on solid "
                          "backgrounds."
                        : "Check the RIP's transparency support."));
    case Special::PagesTransparencyNote:
      // Here the flag tells whether the checked pages use transparency, and the note fills {2} of
      // the document row.
      return std::string(lookup_translation(
          language, is_true_flag(value)
                        ? "The checked pages use transparency. Some RIPs can change CMYK colors."
                        : "No transparency was recorded on the checked pages."));
  }
  // Reached only if the enumerator is none of those above.
  return {};
}

}  // namespace

std::string preflight_finding_text(const PreflightFinding& finding, Language language) {
  const bool on_page = finding.page.has_value();
  for (const Sentence& sentence : kSentences) {
    if (sentence.code != finding.code) continue;
    // Transparency has two rows: a finding with a page takes the one about objects and images, and
    // one without a page takes the one about form groups.
    if (sentence.code == CheckId::Transparency && sentence.needs_page != on_page) continue;
    std::vector<std::string> args;
    args.reserve(sentence.argument_count);
    for (std::size_t i = 0; i < sentence.argument_count; ++i) {
      // An absent value still adds an empty string, so the later arguments keep their numbers.
      args.push_back(argument_text(finding, sentence.arguments[i], language));
    }
    return translate(language, sentence.text, args);
  }
  // A check without a row gives an empty text, which the caller can tell from a sentence.
  return {};
}

}  // namespace tunsel::app
