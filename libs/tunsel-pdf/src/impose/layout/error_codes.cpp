/*
 * Turns an error text from the imposition code into a message for the user and a short kebab-case
 * code. imposition_error_message first looks for an exact upper-case code in
 * imposition_code_table, which supplies both parts. Other texts go through kTextRules in order;
 * they keep their own wording, except for one rule that replaces it. A text that nothing
 * recognises is passed on under a general code.
 */
#include "tunsel-pdf/impose/error_codes.h"

#include <array>

namespace tunsel::pdf::impose {
namespace {

// Stands in for the original text when the first rule in kTextRules matches.
constexpr std::string_view kUnsupportedSourceMessage =
    "Sources are PDF, JPEG, PNG, TIFF or WebP files.";

// How a rule compares its text with the error: at the start, anywhere inside, or as a whole. Case
// counts in all three.
enum class Match { Begins, Contains, Equals };

// The views point at string literals, so a rule stays valid for the life of the program. Several
// rules may share one kebab code, so the code does not identify the rule that matched.
struct TextRule {
  Match match;
  std::string_view text;
  std::string_view kebab;
};

// Tested in order; the first rule that matches names the code. The unsupported-image rule
// comes first and also replaces the message.
constexpr std::array kTextRules = {
    TextRule{Match::Begins, "Unsupported image content type", "unsupported-source"},
    TextRule{Match::Begins, "Failed to decode image", "unreadable-image"},
    TextRule{Match::Begins, "Failed to decode TIFF image", "unreadable-image"},
    TextRule{Match::Begins, "Invalid PNG signature", "unreadable-image"},
    TextRule{Match::Begins, "Invalid JPEG signature", "unreadable-image"},
    TextRule{Match::Contains, "metadata is missing image dimensions", "unreadable-image"},
    TextRule{Match::Begins, "Failed to parse imposition request JSON", "invalid-request"},
    TextRule{Match::Begins, "Failed to parse sticker imposition request JSON", "invalid-request"},
    TextRule{Match::Begins, "Invalid data URL", "invalid-request"},
    TextRule{Match::Begins, "Failed to decode data URL", "invalid-request"},
    TextRule{Match::Begins, "Missing artwork content type", "invalid-request"},
    TextRule{Match::Equals, "Unknown page pattern", "invalid-request"},
    // Each refusal of the sticker packing names the limit it met.
    TextRule{Match::Begins, "Sticker packing: ", "too-many-items"},
    TextRule{Match::Begins, "manualPageAssignments", "invalid-request"},
    TextRule{Match::Begins, "Missing source artwork", "missing-source"},
    TextRule{Match::Begins, "Missing rendered artwork", "missing-source"},
    TextRule{Match::Begins, "Missing PDF source for selected cut lines", "missing-source"},
    TextRule{Match::Begins, "Selected PDF cut lines were not found", "cut-lines-not-found"},
    TextRule{Match::Begins, "No stroked vector paths were found", "no-cut-lines"},
    TextRule{Match::Begins, "Only PDF and EPS files are supported", "unsupported-source"},
    TextRule{Match::Contains, "die-line walk exceeds its budget", "nesting-too-deep"},
    TextRule{Match::Begins, "Failed to parse PDF", "unreadable-pdf"},
    TextRule{Match::Begins, "Failed to decode", "unreadable-pdf"},
    TextRule{Match::Begins, "Failed to read PDF page", "unreadable-pdf"},
    TextRule{Match::Begins, "Failed to read sticker source page", "unreadable-pdf"},
    TextRule{Match::Contains, "contains no pages", "no-pages"},
    TextRule{Match::Begins, "Sheet page ", "invalid-sheets"},
    TextRule{Match::Contains, "rotation must be", "invalid-page"},
    TextRule{Match::Contains, "UserUnit", "invalid-page"},
    TextRule{Match::Begins, "Page is missing", "invalid-page"},
    TextRule{Match::Contains, "must have non-zero width", "invalid-page"},
    TextRule{Match::Contains, "is out of range", "invalid-page"},
    TextRule{Match::Contains, "so no page size can be measured", "invalid-page"},
    TextRule{Match::Begins, "Images have only one page", "invalid-page"},
    TextRule{Match::Begins, "Failed to serialize", "write-failed"},
    TextRule{Match::Begins, "Failed to encode", "write-failed"},
};

// Tests one rule without regard to the others; precedence comes from the order in which the caller
// tries them.
bool matches(const TextRule& rule, std::string_view text) {
  switch (rule.match) {
    case Match::Begins: return text.starts_with(rule.text);
    case Match::Contains: return text.find(rule.text) != std::string_view::npos;
    case Match::Equals: return text == rule.text;
  }
  // Reached only if match holds a value outside the three enumerators.
  return false;
}

}  // namespace

// Returns a reference to one shared table, so callers can keep it without copying. Kebab codes
// repeat here too: two different bleed errors both give invalid-bleed, so rows must be told apart
// by their upper-case code.
const std::vector<ImpositionCode>& imposition_code_table() {
  // Built on the first call, which C++ makes safe between threads, and not changed afterwards. The
  // figures in the messages, such as 100,000 items, are plain text that nothing here ties to the
  // limits in the checks, so a changed limit needs its message changed by hand.
  static const std::vector<ImpositionCode> table = {
      {"IMPOSITION_INVALID_DIMENSIONS", "The sheet and item sizes must be positive numbers.",
       "invalid-dimensions"},
      {"IMPOSITION_INVALID_BLEED", "The bleed must be zero or more.", "invalid-bleed"},
      {"IMPOSITION_INVALID_SPACING",
       "Spacing must be numbers of zero or more, separated by commas.", "invalid-spacing"},
      {"IMPOSITION_LAYOUT_DOES_NOT_FIT", "The items do not fit on the sheet.",
       "layout-does-not-fit"},
      {"IMPOSITION_BOOKLET_GRID",
       "A booklet needs two items side by side (or one above the other for top binding).",
       "booklet-grid"},
      {"IMPOSITION_TOO_MANY_ITEMS",
       "A sheet side can hold at most 100,000 items. Use larger items, a smaller sheet or fewer "
       "items.",
       "too-many-items"},
      {"IMPOSITION_TOO_MANY_SHEETS",
       "The imposed sheets would hold more than 1,000,000 item positions in all. Use fewer "
       "pages, fewer pages per signature or fewer items per sheet.",
       "too-many-sheets"},
      {"AEROCUT_UNSUPPORTED_PRESET",
       "Supported AeroCut X factory jobs are 220, 223, 225, 229 and 231. Other jobs need "
       "verified cut data.",
       "unsupported-aerocut-preset"},
      {"AEROCUT_INVALID_MACHINE", "The AeroCut machine number must be from 0 to 9.",
       "invalid-aerocut-machine"},
      {"AEROCUT_GEOMETRY_CONFLICT",
       "Factory sheet, item, grid, gutters and orientation are fixed. Use step and repeat, N-up "
       "or cut stack without generic crop marks. Remove aeroCut to edit the cutting geometry.",
       "aerocut-geometry-conflict"},
      {"AEROCUT_BLEED_EXCEEDS_MARGIN",
       "The bleed reaches past the factory sheet edge. Reduce the bleed.", "invalid-bleed"},
      {"FINISHING_DOES_NOT_FIT",
       "No layout meets the AeroCut X lane, trim and 55 \u00d7 45 mm block limits. Allow "
       "rotation, use AeroCut + guillotine, or choose Free grid.",
       "finishing-does-not-fit"},
      {"FINISHING_UNSUPPORTED_SHEET",
       "AeroCut X sheets must be 210\u2013370 mm across the feed and 210\u2013750 mm along it. "
       "Choose Free grid for other sheets.",
       "finishing-unsupported-sheet"},
      {"FINISHING_TOO_MANY_ITEMS",
       "Automatic finishing supports at most 10,000 item positions per sheet.",
       "finishing-too-many-items"},
      {"FINISHING_INVALID_CUT_MARK_POSITION",
       "Cut-mark Position must be a finite distance of at least the 5.08 mm mark height plus "
       "bleed.",
       "invalid-cut-mark-position"},
      {"FINISHING_INVALID_GAP", "The crosscut gutter must be zero or at least 2 mm.",
       "invalid-finishing-gap"},
      {"FINISHING_LAYOUT_CONFLICT",
       "Automatic AeroCut finishing supports step and repeat, N-up and cut stack. Clear the "
       "factory job or choose Free grid for other layouts.",
       "finishing-layout-conflict"},
      {"FINISHING_NO_GUIDE", "Choose an automatic AeroCut finishing mode to generate a cut guide.",
       "no-finishing-guide"},
  };
  return table;
}

// Takes the text by value so that it can be moved into the result when its wording is kept.
ImpositionError imposition_error_message(std::string text) {
  for (const ImpositionCode& row : imposition_code_table()) {
    // The whole text must equal the code. A code with anything added to it falls through to the
    // text rules.
    if (text == row.code) return {std::string(row.message), std::string(row.kebab)};
  }
  // Narrow rules have to stay ahead of broad ones. "Failed to decode data URL" gives
  // invalid-request and "Failed to decode TIFF image" gives unreadable-image only because both
  // precede the plain "Failed to decode", which would make them unreadable-pdf.
  for (const TextRule& rule : kTextRules) {
    if (!matches(rule, text)) continue;
    // Two rules give unsupported-source, so the text is compared as well: the one about PDF and
    // EPS files keeps its own message. Index 0 ties this test to the rule's place at the head of
    // the list.
    if (rule.kebab == "unsupported-source" && rule.text == kTextRules[0].text) {
      return {std::string(kUnsupportedSourceMessage), std::string(rule.kebab)};
    }
    // Moving text is harmless to the code beside it, since rule.kebab views a literal and not the
    // text.
    return {std::move(text), std::string(rule.kebab)};
  }
  // For example, "cannot read the PNG" matches no row and no rule, so it comes back unchanged with
  // this general code.
  return {std::move(text), "imposition-failed"};
}

}  // namespace tunsel::pdf::impose
