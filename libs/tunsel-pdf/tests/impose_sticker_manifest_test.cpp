// Sheet file names and the manifest records of a sticker export.
#include <gtest/gtest.h>

#include "platform/json/writer.h"
#include "tunsel-pdf/impose/sticker/manifest.h"
#include "tunsel-pdf/impose/sticker/sheet_names.h"

namespace tunsel::pdf::impose {
namespace {

using platform::json::Json;

// Builds a sheet whose placements carry only a file name and a page number, which is what these
// naming tests vary. An empty list gives a sheet with no placements, the case where no name can be
// drawn from a file.
PackedSheet sheet_of(std::vector<std::pair<std::string, std::uint64_t>> files) {
  PackedSheet sheet;
  for (auto& [filename, page] : files) {
    StickerPlacement p;
    p.filename = filename;
    p.page_number = page;
    sheet.placements.push_back(p);
  }
  return sheet;
}

TEST(StickerSheetNames, StemsFromTheSourceFileNames) {
  struct Case {
    std::vector<std::pair<std::string, std::uint64_t>> files;
    std::uint64_t n;
    const char* stem;
  };
  // In the first case the folder goes, " / 2" goes because it matches page 2, the extension goes
  // in either letter case, and the two equal stems are written once. Different stems are joined by
  // "_". A run of blanks and forbidden characters becomes one dash, and a dash at the end is
  // dropped, so "a:b?" gives "a-b".
  const Case cases[] = {
      {{{"Summer Logo.pdf / 2", 2}, {"C:\\art\\Summer Logo.PDF", 1}}, 1, "Summer Logo"},
      {{{"a:b?.png", 1}}, 1, "a-b"},
      {{{"designs/Logo:Final?.pdf", 1}}, 1, "Logo-Final"},
      {{{" x  *  y .pdf", 1}, {"z.svg", 1}}, 1, "x-y_z"},
      {{{".hidden", 1}}, 1, "hidden"},  // its only dot is its first character
      {{{"page.pdf / 3", 2}}, 1, "3"},  // another page's suffix stays, and is a folder
      {{{"\u00e9t\u00e9\u0085\u00a0|\u00a0caf\u00e9.jpg", 1}}, 1, "\u00e9t\u00e9-caf\u00e9"},
      {{{"???", 1}, {"", 1}}, 4, "sheet-4"},
      {{}, 2, "sheet-2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stem);
    EXPECT_EQ(sheet_file_stem(sheet_of(c.files), c.n), c.stem);
  }
}

// The limit counts the whole name: 112 letters, the 4 characters of "-x12" and the 4 of ".pdf"
// make 120. The stem gives way, not the suffix, so the repeat count stays readable.
TEST(StickerSheetNames, NamesStayWithin120Characters) {
  const std::string long_stem(200, 'a');
  EXPECT_EQ(sticker_sheet_file_name(long_stem, "-x12"), std::string(112, 'a') + "-x12.pdf");
  // With "-x3" there is room for 113 stem characters, so the cut leaves 112 letters and one dash.
  // That dash is then trimmed, which shows that trimming has to follow the cut.
  EXPECT_EQ(sticker_sheet_file_name(std::string(112, 'a') + "--- tail", "-x3"),
            std::string(112, 'a') + "-x3.pdf");
  EXPECT_EQ(sticker_sheet_file_name("...", ""), "sheet.pdf");
  // The suffix alone passes the limit, so nothing of "abc" is kept and the stem falls back to
  // "sheet". The suffix is still written whole, giving 5 + 130 + 4 = 139 characters.
  EXPECT_EQ(sticker_sheet_file_name("abc", std::string(130, 's')),
            "sheet" + std::string(130, 's') + ".pdf");
  // Characters are scalar values: 116 two-byte letters fit, cut on their boundaries.
  std::string accents;
  for (int i = 0; i < 150; ++i) accents += "\u00e9";
  const std::string name = sticker_sheet_file_name(accents, "");
  // size() counts bytes, hence 116 letters of two bytes each and 4 bytes for ".pdf".
  EXPECT_EQ(name.size(), 116 * 2 + 4);
  EXPECT_TRUE(name.ends_with("\u00e9.pdf"));
}

TEST(StickerSheetNames, EveryDistinctSheetGetsItsOwnName) {
  // These sheets are named locals because DistinctSheet holds a pointer to its sheet, so they must
  // outlive the cases below.
  const PackedSheet flyer = sheet_of({{"flyer.pdf", 1}});
  const PackedSheet a = sheet_of({{"a.pdf", 1}});
  // This source name equals the name that the first of two "a" sheets receives when it is renamed,
  // which sets up the collision.
  const PackedSheet a_sheet_1 = sheet_of({{"a-sheet-1.pdf", 1}});
  const PackedSheet a_sheet_1_2 = sheet_of({{"a-sheet-1-2.pdf", 1}});
  const PackedSheet unnamed = sheet_of({{"", 1}});
  struct Case {
    // The number beside each pointer is the repeat count. It adds "-x3" for 3 and nothing for 1.
    std::vector<DistinctSheet> sheets;
    std::vector<std::string> names;
  };
  // Sheets with one name are told apart by their position, placed before the repeat count:
  // "flyer-sheet-2-x3". The unnamed sheet becomes "sheet-2" because it is second in its list.
  const Case cases[] = {
      {{{&flyer, 1}, {&flyer, 1}}, {"flyer-sheet-1.pdf", "flyer-sheet-2.pdf"}},
      {{{&flyer, 3}, {&flyer, 3}}, {"flyer-sheet-1-x3.pdf", "flyer-sheet-2-x3.pdf"}},
      {{{&flyer, 4}, {&unnamed, 1}}, {"flyer-x4.pdf", "sheet-2.pdf"}},
      // The rename alone would give a-sheet-1.pdf twice, one file for two sheets.
      {{{&a, 1}, {&a, 1}, {&a_sheet_1, 1}}, {"a-sheet-1.pdf", "a-sheet-2.pdf", "a-sheet-1-2.pdf"}},
      // The first free number skips a name a later sheet holds.
      {{{&a, 1}, {&a, 1}, {&a_sheet_1, 1}, {&a_sheet_1_2, 1}},
       {"a-sheet-1.pdf", "a-sheet-2.pdf", "a-sheet-1-3.pdf", "a-sheet-1-2.pdf"}},
  };
  for (const Case& c : cases) {
    // Two steps in a fixed order: the first call proposes a name for each sheet, the second makes
    // the names unique. Both take the same list, so name and sheet match by position.
    const std::vector<std::string> names = sheet_output_names(sheet_file_names(c.sheets), c.sheets);
    EXPECT_EQ(names, c.names);
  }
}

// Collects the keys in iteration order, so comparing the result pins the order of the keys as well
// as their presence. A key that is added, dropped or moved fails the test.
std::vector<std::string> keys(const Json& object) {
  std::vector<std::string> out;
  for (auto it = object.begin(); it != object.end(); ++it) out.push_back(it.key());
  return out;
}

// Compares two placements in one record: one leaves its optional fields unset, the other fills
// them. Both must show the same kinds of field to a reader, with null or an empty list where
// nothing was set.
TEST(StickerManifest, RecordsKeepTheirKeysAndForms) {
  PackedSheet sheet;
  StickerPlacement bare;
  bare.filename = "a.pdf";
  bare.item_id = "a";
  bare.page_number = 1;
  bare.placed_width_mm = 297;
  // A length that is not a number must not break the written JSON; the text check further down
  // expects null for it.
  bare.placed_height_mm = std::nan("");
  // Copied only after the shared fields are set, so both placements have the same file, id and
  // size and differ just in what follows.
  StickerPlacement full = bare;
  full.part_label = "part-1";
  full.source_width_mm = 10;
  full.source_crop_bounds_mm = StickerSourceCropBoundsMm{1, 2, 3, 4};
  full.selected_pdf_cut_line_ids = {"p1"};
  full.cut_shape = CutShape::DieCut;
  full.source_trim_mode = SourceTrimMode::WholePage;
  full.bleed_fill_mode = BleedFillMode::ContentAwareFast;
  full.rotation_degrees = 90;
  sheet.placements = {bare, full};
  sheet.opos_marks = {{10, 3, 3, -13, 0, OposMarkKind::Square},
                      {10, 3, 50, 0, 0, OposMarkKind::Bar}};
  sheet.part_bounds = {{"part-1", {0, 0, 214, 214}, 0}};
  sheet.export_box = {0, 0, 98, 98};
  sheet.preview_length_mm = 1000;

  // The index, the file name and the repeat count are passed in. The record copies them and does
  // not work them out from the sheet.
  const Json record = sheet_manifest_record(sheet, 2, "a-x4.pdf", 4);
  EXPECT_EQ(keys(record),
            (std::vector<std::string>{"cutFile", "exportHeightMm", "exportWidthMm", "exportXMm",
                                      "exportYMm", "index", "manualCutMarks", "mediaWidthMm",
                                      "oposMarks", "partCount", "partBoundaries", "placementCount",
                                      "placements", "previewLengthMm", "printFile", "repeatCount",
                                      "utilizationPercent"}));
  // One file name serves both outputs; only the folder tells the cut file from the print file.
  EXPECT_EQ(record["cutFile"], "cut/a-x4.pdf");
  EXPECT_EQ(record["printFile"], "print/a-x4.pdf");
  EXPECT_EQ(record["index"], 2);
  EXPECT_EQ(record["repeatCount"], 4);
  EXPECT_EQ(record["partCount"], 1);
  EXPECT_EQ(record["placementCount"], 2);
  // A sheet without cut marks still writes the key, with an empty array in place of null.
  EXPECT_TRUE(record["manualCutMarks"].is_array() && record["manualCutMarks"].empty());
  EXPECT_EQ(keys(record["oposMarks"][0]),
            (std::vector<std::string>{"clearanceMm", "heightMm", "kind", "widthMm", "xMm", "yMm"}));
  EXPECT_EQ(record["oposMarks"][1]["kind"], "bar");
  EXPECT_EQ(keys(record["partBoundaries"][0]),
            (std::vector<std::string>{"heightMm", "id", "widthMm", "xMm", "yMm"}));
  // The bounds are stored as corners and written as a position and a size: 214 - 0 = 214.
  EXPECT_EQ(record["partBoundaries"][0]["widthMm"], 214.0);

  const Json& b = record["placements"][0];
  // This order is not alphabetical: "sourceTrimMode" stands before "sourceCropBoundsMm" and
  // "selectedPdfCutLineIds". Sorting the keys would therefore fail here.
  EXPECT_EQ(keys(b), (std::vector<std::string>{"bleedMm",
                                               "cutOffsetMm",
                                               "cutShape",
                                               "filename",
                                               "heightMm",
                                               "instanceIndex",
                                               "itemId",
                                               "mirrorBleedEnabled",
                                               "pageNumber",
                                               "partId",
                                               "rotationDegrees",
                                               "sourceHeightMm",
                                               "sourceTrimMode",
                                               "sourceCropBoundsMm",
                                               "selectedPdfCutLineIds",
                                               "bleedFillMode",
                                               "sourceFileIndex",
                                               "sourceWidthMm",
                                               "widthMm",
                                               "xMm",
                                               "yMm"}));
  // Unset optional values are written as null with their keys kept, while an unset list of cut
  // lines is an empty array.
  EXPECT_TRUE(b["partId"].is_null());
  EXPECT_TRUE(b["sourceHeightMm"].is_null());
  EXPECT_TRUE(b["sourceWidthMm"].is_null());
  EXPECT_TRUE(b["sourceCropBoundsMm"].is_null());
  EXPECT_TRUE(b["selectedPdfCutLineIds"].is_array() && b["selectedPdfCutLineIds"].empty());
  EXPECT_EQ(b["cutShape"], "rectangle");
  EXPECT_EQ(b["sourceTrimMode"], "smart");
  EXPECT_EQ(b["bleedFillMode"], "mirror");
  // The NaN turns into null only in the written text, so this check has to search the text and not
  // the Json value. The same text shows that a whole length keeps its decimal point, 297 as 297.0.
  const std::string text = platform::json::write_pretty(b);
  EXPECT_NE(text.find("\"heightMm\": null"), std::string::npos);  // NaN
  EXPECT_NE(text.find("\"widthMm\": 297.0"), std::string::npos);

  const Json& f = record["placements"][1];
  EXPECT_EQ(f["partId"], "part-1");
  EXPECT_EQ(keys(f["sourceCropBoundsMm"]),
            (std::vector<std::string>{"heightMm", "widthMm", "xMm", "yMm"}));
  // Enum values of several words are written in lower case with underscores.
  EXPECT_EQ(f["cutShape"], "die_cut");
  EXPECT_EQ(f["sourceTrimMode"], "whole_page");
  EXPECT_EQ(f["bleedFillMode"], "content_aware_fast");
  EXPECT_EQ(f["rotationDegrees"], 90);
}

TEST(StickerManifest, TopLevelCountsDistinctAndPackedSheets) {
  StickerPackResult packing;
  // The sheets are created before any pointer to them is taken, since a later resize could move
  // them and leave the pointers in distinct dangling.
  packing.sheets.resize(3);
  packing.sheet_count = 3;
  packing.placement_count = 12;
  packing.media_width_mm = 1000;
  packing.packing_mode = PackingMode::GroupedParts;
  // The first packed sheet stands for two equal ones and the third for itself: 2 + 1 gives the 3
  // packed sheets.
  const std::vector<DistinctSheet> distinct = {{&packing.sheets[0], 2}, {&packing.sheets[2], 1}};
  // One name for each distinct sheet, in the same order.
  const std::vector<std::string> names = {"sheet-1-x2.pdf", "sheet-2.pdf"};
  const Json manifest = sticker_manifest(packing, distinct, names);
  EXPECT_EQ(keys(manifest),
            (std::vector<std::string>{"itemCount", "mediaWidthMm", "packingMode", "sheetCount",
                                      "sheets", "totalSheetCount", "totalAreaMm2", "usedAreaMm2"}));
  // "sheetCount" counts the distinct sheets, 2, while "totalSheetCount" counts the packed ones
  // with their repeats, 3.
  EXPECT_EQ(manifest["sheetCount"], 2);
  EXPECT_EQ(manifest["totalSheetCount"], 3);
  EXPECT_EQ(manifest["packingMode"], "grouped_parts");
  // The index counts from 1 along the distinct sheets. The second entry points to the third packed
  // sheet and still gets 2.
  EXPECT_EQ(manifest["sheets"][1]["index"], 2);
  EXPECT_EQ(manifest["sheets"][1]["printFile"], "print/sheet-2.pdf");

  // An export without sheets still gives a complete manifest, with an empty array for "sheets".
  const Json empty = sticker_manifest(StickerPackResult{}, {}, {});
  EXPECT_EQ(empty["sheetCount"], 0);
  EXPECT_TRUE(empty["sheets"].is_array() && empty["sheets"].empty());
}

}  // namespace
}  // namespace tunsel::pdf::impose
