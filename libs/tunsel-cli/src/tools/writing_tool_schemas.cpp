// The tools that write files: the PDF fixes, bleed, imposition, stickers, grommet marks and
// the separation export.
#include <utility>

#include "catalogue_frame.h"

namespace tunsel::cli::catalogue {
namespace {

// A number with "exclusiveMinimum": 0 and an integer default, as the bleed widths have.
Json positive_number(int default_value, std::string_view description) {
  // An exclusive minimum of 0 refuses 0 itself but lets 0.1 through. The default must be 1 or
  // more, or the schema would publish a default that its own bound refuses; the callers pass 3 and
  // 12.
  Json property = Json::object();
  property["type"] = "number";
  property["exclusiveMinimum"] = 0;
  property["default"] = default_value;
  property["description"] = description;
  return property;
}

// The four properties the three PDF fixes share, with the texts of text_to_curves.
Json pdf_fix_properties() {
  // Every call builds a new object, so the keys that flatten_pdf_tool and fix_line_widths_tool add
  // stay in their own schemas. A key or text changed here changes all three tools.
  Json properties = Json::object();
  properties["path"] = schema_property("string", "The input PDF.");
  // The schema of one property cannot compare it with another, so the rule that `out` differs from
  // `path` is told in words.
  properties["out"] =
      schema_property("string", "A new PDF path. Must differ from path. Omit for dry_run.");
  properties["dry_run"] =
      schema_property("boolean", "Analyze without writing a file. Default: false.");
  // Built by hand because an array of page numbers needs a nested `items` schema besides its type
  // and description. [1, 3] fits it; [0] and [1.5] do not.
  Json pages = Json::object();
  pages["type"] = "array";
  Json items = Json::object();
  items["type"] = "integer";
  items["minimum"] = 1;
  // `items` must be complete before this move; a key added to it afterwards would not reach the
  // schema.
  pages["items"] = std::move(items);
  // No `minItems` is set, so an empty array fits the schema and means the same as leaving the key
  // out.
  pages["description"] =
      "Pages to change (1-based). Empty or omitted: all. Other pages stay in the PDF.";
  properties["pages"] = std::move(pages);
  return properties;
}

}  // namespace

// Takes the shared properties unchanged. `path` alone is required because a dry run has no `out`;
// that `out` is needed otherwise is told by the descriptions, not by the required list.
Json text_to_curves_tool() {
  return tool_definition(
      "text_to_curves", "Convert text to curves",
      "Writes glyph outlines as vector artwork in a new PDF. Text is no longer searchable. "
      "Preserves original inks, clips, overprint and transparency. Missing nonstandard fonts "
      "fail instead of being substituted.",
      tool_input_schema(pdf_fix_properties(), {"path"}), false);
}

// Adds the raster and color settings to the shared properties. Their defaults are part of the
// description texts, not a `default` key as in positive_number, so a text has to change together
// with the value the tool applies.
Json flatten_pdf_tool() {
  Json properties = pdf_fix_properties();
  properties["dpi"] = schema_property("number", "Raster resolution. Default: 300 DPI.");
  // The limit counts pixels of one page, not of the whole file. 64000000 is 8000 x 8000, which at
  // 300 DPI is a square page of about 26.7 inches a side.
  properties["max_pixels"] =
      schema_property("integer", "Maximum pixels per page. Default: 64000000.");
  // The two profile fallbacks differ: the CMYK one depends on each PDF's output intent, the RGB
  // one is the same for every file.
  properties["cmyk_profile"] =
      schema_property("string", "CMYK ICC profile path. Default: the PDF output intent.");
  properties["rgb_profile"] =
      schema_property("string", "Source DeviceRGB ICC profile path. Default: sRGB.");
  return tool_definition(
      "flatten_pdf", "Flatten PDF pages",
      "Rasterizes complete selected pages at print DPI, including transparency, overprint and "
      "printable annotations. Keeps CMYK and spot plates and page boxes. Writes a new PDF; "
      "dry_run reports without writing.",
      tool_input_schema(std::move(properties), {"path"}), false);
}

Json fix_line_widths_tool() {
  Json properties = pdf_fix_properties();
  // Points are 1/72 inch, so the default of 0.25 is about 0.088 mm (0.25 x 25.4 / 72). The lower
  // bound is given in words here, while positive_number puts it in the schema.
  properties["min_width_pt"] = schema_property(
      "number",
      "Minimum physical stroke width in points. Default: 0.25. Must be greater than zero.");
  return tool_definition(
      "fix_line_widths", "Fix minimum line width",
      "Widens hairlines and strokes below min_width_pt in a new PDF. Accounts for transforms and "
      "UserUnit. Includes stroked text; filled shapes and image pixels stay unchanged. Supports "
      "dry_run.",
      tool_input_schema(std::move(properties), {"path"}), false);
}

// Starts from check_transparency_properties, not from pdf_fix_properties, so edits to the shared
// PDF fix properties do not reach this tool. A key set below replaces one of the same name in the
// starting object.
Json fix_transparency_tool() {
  Json properties = check_transparency_properties();
  properties["out"] = schema_property(
      "string", "The fixed PDF file. Must differ from path. Not needed with dry_run.");
  // `preblend` adds the image step and `keep_blending_space` drops the blending space step. They
  // are separate switches, so the schema admits all four combinations.
  properties["preblend"] = schema_property(
      "boolean",
      "Also replace transparent images on solid backgrounds with opaque CMYK images. RGB images "
      "need cmyk_profile or an output intent. Default: false.");
  properties["keep_blending_space"] =
      schema_property("boolean", "Do not change blending spaces. Default: false.");
  properties["dry_run"] =
      schema_property("boolean", "Report what would change, but write nothing. Default: false.");
  return tool_definition(
      "fix_transparency", "Fix transparency for RIPs",
      "Sets transparency blending spaces to CMYK and, with preblend, replaces transparent images "
      "on solid backgrounds with opaque CMYK images. Writes an incremental update to a new file; "
      "the input is not changed. Reports whether the risk is gone.",
      tool_input_schema(std::move(properties), {"path"}), false);
}

// render_separations_tool starts from the same common_pdf_properties, with 150 where this passes
// 300, so a change in that function touches both tools.
Json add_bleed_tool() {
  Json properties = common_pdf_properties(300);
  // The width counts on each side: 3 mm around a 210 x 297 mm page gives 216 x 303 mm.
  properties["mm"] = positive_number(3, "Minimum bleed on all sides, in physical mm.");
  properties["context_mm"] = positive_number(12, "Source depth for the fill, in physical mm.");
  // Built by hand to carry a `default` key beside the enum. "auto" must stay in the list while it
  // is the default, and a new method has to be added here before a client that checks the schema
  // will send it.
  Json method = Json::object();
  method["type"] = "string";
  method["enum"] = Json::array({"auto", "fill", "mirror"});
  method["default"] = "auto";
  properties["method"] = std::move(method);
  properties["out"] = schema_property(
      "string",
      "A new output PDF. Existing files are never replaced. Required unless dry_run is true.");
  properties["dry_run"] =
      schema_property("boolean", "Calculate the report without writing a file.");
  return tool_definition(
      "add_bleed", "Add bleed to PDF pages",
      "Reuses hidden artwork, then generates missing bleed as CMYK and named spot images. Keeps "
      "the original PDF bytes and artwork. Writes a new file; use dry_run to report without "
      "writing. Report: tunsel.bleed/1.",
      tool_input_schema(std::move(properties), {"path"}), false);
}

// There are two ways in: a full `request`, or the separate layout arguments. `sheet_mm` is needed
// only in the second, so it stays out of the required list; listing it would refuse a call with
// just `path` and `request`.
Json impose_tool() {
  Json properties = Json::object();
  properties["path"] =
      schema_property("string", "The PDF file, or an image (JPEG, PNG, TIFF or WebP).");
  properties["out"] = schema_property(
      "string", "The imposed PDF file. Must differ from path. Not needed with dry_run.");
  // Declared as an object, the form request_text_argument names in its error. That reader also
  // takes a string and passes it on unchanged, while an object becomes compact JSON, so both forms
  // end as text.
  properties["request"] = schema_property(
      "object",
      "A full request, in the shape that Dunvey sends (customSheetSizeWidth, "
      "customItemSizeWidth, numItemsHorizontal, bleedType, layout, duplexMode, ...; see "
      "docs/agents.md). Automatic AeroCut finishing: finishing: {mode: AEROCUT_ONLY or "
      "AEROCUT_GUILLOTINE}. Reports include yield, blocks and cut coordinates. The report of any "
      "call returns the request it used. When it is given, the layout arguments below are not "
      "used.");
  // The order of the two numbers matters: [320, 450] is upright, [450, 320] lies on its side. The
  // type "array" fixes neither length nor order, so the description has to.
  properties["sheet_mm"] =
      schema_property("array", "The sheet size in mm: [width, height]. Needed without request.");
  properties["finishing"] = schema_property(
      "string",
      "free, aerocut-only or aerocut-guillotine. Without request, selects automatic finishing.");
  // The accepted values have a hole: 0 and 2 are in range, 1 is not. A single minimum cannot
  // express that, so the rule is in the text.
  properties["crosscut_gap_mm"] = schema_property(
      "number",
      "Crosscut gutter override. Default: the format's matching gap. Zero or at least 2 mm.");
  properties["cut_guide_out"] = schema_property(
      "string",
      "Separate cut guide PDF. Requires automatic finishing; both output paths must be new. "
      "dry_run writes neither file.");
  // Absent means Auto, which is not the same as sending 0, so a reader has to keep the two apart.
  properties["cut_mark_position_mm"] = schema_property(
      "number",
      "Cut-mark Position (G): mm from the sensor mark's leading edge to the first cut. Omit for "
      "Auto. Requires automatic finishing.");
  properties["item_mm"] = schema_property(
      "array",
      "The item (trim) size in mm: [width, height]. Default: the trim size of the first page, or "
      "the size of the image.");
  // The fallback is a calculation, not a fixed count. Leaving bleed and margins aside, 100 mm
  // items with 4 mm gaps fit three times across 320 mm (3 x 100 + 2 x 4 = 308); a fourth would
  // need 412.
  properties["columns"] = schema_property("integer", "Items across. Default: as many as fit.");
  properties["rows"] = schema_property("integer", "Items down. Default: as many as fit.");
  // A string, because one key carries either a single gap or a list. "4,6,4" names three gaps,
  // which separate four items. The key of the same name in impose_stickers_tool is a plain number.
  properties["spacing_mm"] = schema_property(
      "string", "The gap between items in mm: one number, or one per gap (\"4,6,4\"). Default: 0.");
  properties["bleed_mm"] = schema_property("number", "The bleed in mm. Default: 3.");
  // choice_argument compares exactly and with case, so a table of choices that reads such a key
  // through it must spell the values as they stand here.
  properties["bleed_type"] = enum_property(
      {"included", "none", "scale", "mirror", "content-aware"},
      "Where the bleed comes from: the file (included), none, 1.5 mm by scaling, 2 mm by "
      "mirroring the artwork, or made from the edges of an image (content-aware). Default: "
      "included.");
  properties["crop_marks"] = schema_property("boolean", "Draw crop marks. Default: false.");
  properties["layout"] = enum_property(
      {"step-and-repeat", "n-up", "booklet", "cut-stack", "shuffle", "dutch-cut"},
      "The order of pages on the sheets. step-and-repeat fills a sheet with one page; n-up puts "
      "pages in order. Default: step-and-repeat.");
  properties["rotate_items"] = schema_property(
      "boolean", "Turn items by 90° when more of them fit that way. Default: false.");
  properties["rgb_marks"] = schema_property(
      "boolean",
      "Crop marks in RGB black (as Dunvey draws them), not in the registration color. Default: "
      "false.");
  // The negative name makes false, the default, the case that copies; true is what leaves layers
  // and output intents behind.
  properties["no_document_settings"] = schema_property(
      "boolean", "Do not copy the source's layers and output intents. Default: false.");
  properties["convert_images"] = schema_property(
      "boolean",
      "Place an image as 8-bit RGB or gray pixels without its ICC profile, as Dunvey does. "
      "Default: false (the image as it is; CMYK stays CMYK).");
  // These number the pages of the result, not of the source. With n-up and four items to a sheet
  // page, source pages 5 to 8 lie on sheet page 2.
  properties["sheets"] =
      schema_property("array", "Write only these sheet pages (1-based). Default: all.");
  properties["dry_run"] =
      schema_property("boolean", "Report the layout, but write nothing. Default: false.");
  return tool_definition(
      "impose", "Impose pages on sheets",
      "Places the pages of a PDF file on print sheets (imposition): step and repeat, n-up, "
      "booklet, cut stack and more, with bleed and crop marks in the registration color. Writes "
      "a new file; the input is not changed. Returns the layout (sheet, items, which page is in "
      "which slot) and the request it used. Use dry_run to plan, then render_preview on the "
      "output to check it.",
      tool_input_schema(std::move(properties), {"path"}), false);
}

// Follows the same two ways in as impose_tool, but for several sources. `paths` is required even
// with a `request`, because the request names its sources by their position in that list.
Json impose_stickers_tool() {
  Json properties = Json::object();
  // List order carries meaning: the first path is sourceFileIndex 0 and the third is 2, so
  // reordering the list changes which file an item of a request points to.
  properties["paths"] = schema_property(
      "array",
      "The source files (PDF, JPEG, PNG, TIFF or WebP), one per design. With request, path N is "
      "source N - 1 (sourceFileIndex).");
  properties["out_dir"] = schema_property(
      "string",
      "The folder for print/, cut/ (and print-cut/) and manifest.json. Not needed with dry_run.");
  properties["request"] = schema_property(
      "object",
      "A full request, in the shape that Dunvey sends (items with widthMm, heightMm, quantity, "
      "cutShape, bleedMm, selectedPdfCutLineIds, sourceFileIndex; settings with mediaWidthMm, "
      "packingMode, oposMarksEnabled, ...; see docs/agents.md). When it is given, the sticker "
      "arguments below are not used.");
  properties["size_mm"] = schema_property(
      "array", "The sticker size in mm: [width, height]. Default: the size of each source.");
  // Counts per design, not in total: three paths with a quantity of 50 ask for 150 stickers.
  properties["quantity"] = schema_property("integer", "Stickers of each design. Default: 1.");
  properties["shape"] = enum_property(
      {"rectangle", "circle", "die-cut", "ready-sheet"},
      "The cut shape. die-cut follows the suggested die line of a PDF (else a rounded "
      "rectangle); ready-sheet is a finished sheet with one cut around it. Default: rectangle.");
  properties["bleed_mm"] = schema_property("number", "The bleed in mm. Default: 2.");
  // A text with three values, not a boolean, because "auto" decides by source: a PDF page with art
  // around its trim box keeps that art, an image is mirrored.
  properties["mirror_bleed"] = enum_property(
      {"auto", "on", "off"},
      "Where the bleed comes from. auto: the bleed of a PDF page that has one (art around the "
      "trim box), else mirrored from the trim edges (images too). on: always mirrored. off: "
      "never mirrored. Default: auto.");
  // The offset applies at both edges, so a 50 mm wide sticker with an offset of 1 is cut 52 mm
  // wide.
  properties["cut_offset_mm"] = schema_property(
      "number", "How far the cut lies outside the sticker edge, in mm. Default: 0.");
  properties["media_width_mm"] =
      schema_property("number", "The width of the media (roll) in mm. Default: 1000.");
  properties["spacing_mm"] =
      schema_property("number", "The smallest gap between stickers in mm. Default: 4.");
  properties["packing"] = enum_property(
      {"rows", "grouped"},
      "rows: each sticker cut on its own; grouped: parts of several designs, cut apart first. "
      "Default: rows.");
  properties["opos_marks"] =
      schema_property("boolean", "OPOS marks for contour cutters (Summa). Default: false.");
  properties["manual_cut_marks"] = schema_property(
      "boolean", "Short marks at the sheet edges for cutting by hand. Default: false.");
  // With 7 stickers to a row and 24 ordered, the last row holds 3. Filling it adds 4 and makes 28,
  // so the printed count can exceed `quantity`.
  properties["fill_rows"] = schema_property(
      "boolean",
      "Fill the last row with more stickers. Default: false (exactly quantity of each design).");
  properties["print_and_cut"] = schema_property(
      "boolean",
      "Also write print-cut/NAME.pdf: the print file with the cut paths in a CutContour spot "
      "color that overprints, for print-and-cut RIPs. Default: false.");
  properties["no_document_settings"] = schema_property(
      "boolean", "Do not copy the layers and output intents of PDF sources. Default: false.");
  // impose_tool has a key of the same name with its own text, so a change in meaning has to be
  // written in both places.
  properties["convert_images"] = schema_property(
      "boolean",
      "Place images as 8-bit RGB or gray pixels without their ICC profile, as Dunvey does. "
      "Default: false.");
  properties["dry_run"] =
      schema_property("boolean", "Report the plan, but write nothing. Default: false.");
  return tool_definition(
      "impose_stickers", "Pack stickers on roll media",
      "Packs stickers of one or more designs (PDF, JPEG, PNG, TIFF, WebP) on roll media and "
      "writes print/, cut/ and manifest.json into out_dir: the print files, the cut files "
      "(rectangles, circles or the die line of a PDF) and OPOS marks for contour cutters. Image "
      "colors and ICC profiles are kept. Returns the sheets, how often each one prints, and "
      "findings. Use dry_run to plan, find_cut_lines to choose a die line, and render_preview on "
      "a print file to check it.",
      tool_input_schema(std::move(properties), {"paths"}), false);
}

// `order_size_mm` stands apart from the mark arguments, since it still counts beside a `request`.
// `scale`, `quarter_turns` and `frame` take their defaults from the match against it, so their
// texts name no fixed value.
Json add_grommets_tool() {
  Json properties = Json::object();
  properties["path"] = schema_property("string", "The banner PDF file.");
  properties["out"] = schema_property(
      "string", "The marked PDF file. Must differ from path. Not needed with dry_run.");
  properties["request"] = schema_property(
      "object",
      "A full request in Dunvey's shape (edges, spacingMm, insetMm, startMm, endMm, scale, "
      "quarterTurns, pages, frame, markDiameterMm; see docs/agents.md). When it is given, the "
      "mark arguments below are not used (order_size_mm still is).");
  properties["edges"] = schema_property(
      "array", "The edges with grommets: \"top\", \"right\", \"bottom\", \"left\". Default: all.");
  // An upper limit, not an exact pitch: 1200 mm between the first and last grommet needs at least
  // three gaps, since two of 500 cover only 1000.
  properties["spacing_mm"] = schema_property(
      "number", "The largest distance between grommet centers in mm (25 or more). Default: 500.");
  properties["inset_mm"] = schema_property(
      "number",
      "From the finished edge to the grommet centers in mm: 20 with a hem, 15 without. Default: "
      "20.");
  // The start and end distances run along the edge, while `inset_mm` runs inward from it.
  properties["start_mm"] =
      schema_property("number", "From the first corner to the first grommet in mm. Default: 0.");
  properties["end_mm"] =
      schema_property("number", "From the last corner to the last grommet in mm. Default: 0.");
  properties["diameter_mm"] = schema_property("number", "The mark diameter in mm. Default: 6.");
  // In a file of five pages, "mirror-even" mirrors the marks on pages 2 and 4 and leaves 1, 3 and
  // 5 as planned.
  properties["pages"] = enum_property(
      {"all", "mirror-even", "first"},
      "The pages with marks. mirror-even mirrors pages 2, 4, 6 ... (the back of a double-sided "
      "banner). Default: all.");
  properties["order_size_mm"] = schema_property(
      "array",
      "The finished order size [width, height] in mm. The page is compared with it, and a file "
      "drawn at a scale (1:10), turned, or with a margin is found.");
  // The number is the divisor: at 10, an order 3000 mm wide is 300 mm wide in the file.
  properties["scale"] =
      schema_property("number", "The file scale: 10 means 1:10. Default: from the size match.");
  // The direction matters: 1 and 3 both swap width and height but lie half a turn apart, so the
  // page size alone cannot tell them from each other.
  properties["quarter_turns"] = schema_property(
      "integer",
      "Clockwise quarter turns from the order to the file (0 to 3). Default: from the size "
      "match.");
  // The two frames differ when the page has a margin: on a 1040 mm page at full scale, a 1000 mm
  // order in the middle starts 20 mm in.
  properties["frame"] = enum_property(
      {"file", "order-centered"},
      "Plan on the finished page, or on the order size in its middle. Default: from the size "
      "match.");
  properties["dry_run"] =
      schema_property("boolean", "Report the marks, but write nothing. Default: false.");
  return tool_definition(
      "add_grommets", "Add grommet marks to a banner",
      "Adds grommet marks (yellow circles with a black outline) along the edges of a banner PDF "
      "as an incremental update: the input bytes stay as they are, the marks are appended, and "
      "the result goes to a new file. Give order_size_mm to find a file drawn at a scale or "
      "turned. Returns the mark centers of each page in mm, the size match, warnings and "
      "findings. Use dry_run first, then render_preview on the output.",
      tool_input_schema(std::move(properties), {"path"}), false);
}

// No `dry_run` is added here, so `out_dir` is required along with `path`; the tools above leave
// their output optional because a dry run needs none.
Json render_separations_tool() {
  Json properties = common_pdf_properties(150);
  properties["out_dir"] = schema_property(
      "string",
      "Output folder. Each page goes into page-<n>/ with one TIFF per colorant and a "
      "manifest.json.");
  properties["composite"] =
      schema_property("boolean", "Also write composite.tif (CMYK). Default: false.");
  // The default is true, while the switches above that state a default have false, so an absent
  // key must not be read as false.
  properties["overprint"] = schema_property(
      "boolean",
      "Simulate overprint, as a press does. false: every object knocks out the inks under it, as "
      "in a viewer without overprint preview. Default: true.");
  return tool_definition(
      "render_separations", "Render separations",
      "Renders pages into one 8-bit TIFF per colorant (0 = no ink, 255 = full ink, with "
      "overprint) and a manifest.json per page. Returns the files, coverage and warnings.",
      tool_input_schema(std::move(properties), {"path", "out_dir"}), false);
}

}  // namespace tunsel::cli::catalogue
