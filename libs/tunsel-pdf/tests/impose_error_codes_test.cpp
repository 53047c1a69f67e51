// The one table of imposition failures.
#include <set>

#include <gtest/gtest.h>

#include "tunsel-pdf/impose/error_codes.h"

namespace tunsel::pdf::impose {
namespace {

// Checks how failure texts become an error with a short code and a readable message. The first
// test walks the shared table, passes each row's code back through imposition_error_message and
// expects that row's own message and kebab code, then pins a few rows literally so that an edit to
// the table itself is noticed. The second feeds in texts that are not table codes, which are
// sorted by their wording and otherwise get the general code imposition-failed.
TEST(ImposeErrorCodes, WholeTextCodes) {
  std::set<std::string_view> codes;
  for (const ImpositionCode& row : imposition_code_table()) {
    // A set refuses a repeated key, so a false second means two rows share a code and a lookup
    // could answer with only one of them.
    EXPECT_TRUE(codes.insert(row.code).second) << row.code;
    const ImpositionError error = imposition_error_message(std::string(row.code));
    EXPECT_EQ(error.message, row.message);
    EXPECT_EQ(error.code, row.kebab);
  }
  const ImpositionError fit = imposition_error_message("IMPOSITION_LAYOUT_DOES_NOT_FIT");
  EXPECT_EQ(fit.message, "The items do not fit on the sheet.");
  EXPECT_EQ(fit.code, "layout-does-not-fit");
  const ImpositionError margin = imposition_error_message("AEROCUT_BLEED_EXCEEDS_MARGIN");
  // The short code cannot be derived from the long one: this AEROCUT code reports the general
  // invalid-bleed, while its message stays specific to the factory sheet.
  EXPECT_EQ(margin.code, "invalid-bleed");
  EXPECT_EQ(margin.message, "The bleed reaches past the factory sheet edge. Reduce the bleed.");
  EXPECT_EQ(imposition_error_message("FINISHING_UNSUPPORTED_SHEET").message,
            "AeroCut X sheets must be 210\u2013370 mm across the feed and 210\u2013750 mm along "
            "it. Choose Free grid for other sheets.");
  EXPECT_EQ(imposition_error_message("IMPOSITION_TOO_MANY_ITEMS").code, "too-many-items");
  EXPECT_EQ(imposition_error_message("IMPOSITION_TOO_MANY_SHEETS").code, "too-many-sheets");
}

TEST(ImposeErrorCodes, MessageRules) {
  struct Case {
    const char* text;
    const char* code;
    const char* message;  // nullptr: the text is kept
  };
  // Near misses show how much text must match. A trailing space stops a table code from being
  // recognised, and an added exclamation mark does the same to "Unknown page pattern". Several
  // rows share "Failed to decode" or "is out of range" yet expect different codes, so a rule
  // matching just those words would misfile some of them. Only the image content type row has its
  // message replaced.
  const Case cases[] = {
      {"IMPOSITION_INVALID_BLEED ", "imposition-failed", nullptr},
      {"Unsupported image content type image/gif", "unsupported-source",
       "Sources are PDF, JPEG, PNG, TIFF or WebP files."},
      {"Failed to decode image: truncated", "unreadable-image", nullptr},
      {"Failed to decode TIFF image", "unreadable-image", nullptr},
      {"PNG metadata is missing image dimensions", "unreadable-image", nullptr},
      {"Failed to parse imposition request JSON: anything", "invalid-request", nullptr},
      {"Failed to parse sticker imposition request JSON: x", "invalid-request", nullptr},
      {"Failed to decode data URL: bad base64", "invalid-request", nullptr},
      {"Unknown page pattern", "invalid-request", nullptr},
      {"Unknown page pattern!", "imposition-failed", nullptr},
      {"Sticker packing: a sheet can carry at most 10,000 OPOS marks.", "too-many-items", nullptr},
      {"Sticker packing", "imposition-failed", nullptr},
      {"manualPageAssignments are supported only for N_UP and CUT_STACK layouts", "invalid-request",
       nullptr},
      {"manualPageAssignments pageIndex 4 is out of range", "invalid-request", nullptr},
      {"Missing source artwork for item a", "missing-source", nullptr},
      {"Selected PDF cut lines were not found: x", "cut-lines-not-found", nullptr},
      {"No stroked vector paths were found", "no-cut-lines", nullptr},
      {"Only PDF and EPS files are supported", "unsupported-source", nullptr},
      {"Failed to decode content stream", "unreadable-pdf", nullptr},
      {"Failed to parse PDF: broken xref", "unreadable-pdf", nullptr},
      {"The document contains no pages", "no-pages", nullptr},
      {"Sheet page 9 is out of range", "invalid-sheets", nullptr},
      {"PDF page rotation must be a multiple of 90 degrees", "invalid-page", nullptr},
      {"Invalid PDF UserUnit", "invalid-page", nullptr},
      {"Page is missing CropBox/MediaBox", "invalid-page", nullptr},
      {"Source page 3 is out of range", "invalid-page", nullptr},
      {"Failed to encode sheet content: x", "write-failed", nullptr},
      {"Failed to serialize PDF", "write-failed", nullptr},
      {"", "imposition-failed", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const ImpositionError error = imposition_error_message(c.text);
    EXPECT_EQ(error.code, c.code);
    // Without a replacement message the caller's text must come back unchanged, even when it is
    // empty.
    EXPECT_EQ(error.message, c.message ? c.message : c.text);
  }
}

}  // namespace
}  // namespace tunsel::pdf::impose
