// The tools that read files and write none (render_preview's optional PNG aside).
#include <string>
#include <utility>

#include "catalogue_frame.h"
#include "tunsel/preflight/profile.h"

namespace tunsel::cli::catalogue {

// Takes the shared properties unchanged. The 150 matches shared_dpi(150, 4) in the argument table
// of pdf_info.cpp, and the two should stay equal. Only path is required.
Json pdf_info_tool() {
  return tool_definition(
      "pdf_info", "PDF page information",
      "Page sizes (pt and mm), colorants (process and spot colors), object counts and rendering "
      "warnings of each page. Fast; renders nothing.",
      tool_input_schema(common_pdf_properties(150), {"path"}), true);
}

Json ink_coverage_tool() {
  Json properties = common_pdf_properties(150);
  // The limit is in percent while the reported total ink is a fraction, so the default of 300
  // corresponds to a max_total_ink of 3.0.
  properties["limit"] = schema_property(
      "number",
      "The total ink limit in percent; the report gives the part of the page above it. "
      "Default: 300.");
  return tool_definition(
      "ink_coverage", "Ink coverage",
      "Mean ink and inked area of each colorant on each page (0..1), and the total ink: the "
      "highest sum of all inks at one point (max_total_ink, 1.0 = 100%) and the part of the page "
      "above the limit (area_over_limit). Renders the pages in memory; writes no files. A low dpi "
      "such as 50 is enough for estimates.",
      tool_input_schema(std::move(properties), {"path"}), true);
}

Json extract_text_tool() {
  Json properties = common_pdf_properties(150);
  // Text extraction renders nothing, so resolution and color profiles have no use here. The page
  // range and the path stay from the shared set. The drops must come before the properties are
  // moved into the input schema.
  drop_shared_property(properties, "dpi");
  drop_shared_property(properties, "cmyk_profile");
  drop_shared_property(properties, "rgb_profile");
  return tool_definition(
      "extract_text", "Extract text",
      "The Unicode text of each page, line by line, with the position (points from the top-left "
      "corner), font size and direction of each line. Includes invisible text such as OCR "
      "layers. Glyphs without a Unicode value are counted (glyphs_without_unicode) and left out. "
      "Fast; renders nothing.",
      tool_input_schema(std::move(properties), {"path"}), true);
}

// The schema does not offer dpi, although the argument table in preflight.cpp still has a row for
// it with 50 as its value.
Json preflight_tool() {
  Json properties = common_pdf_properties(150);
  drop_shared_property(properties, "dpi");
  Json profile = Json::object();
  profile["type"] = "string";
  // The list comes from the engine, as does listed_enum in the argument table, so a new profile
  // shows up in both. The default below is written by hand and must remain one of the listed
  // names.
  profile["enum"] = preflight::list_print_profiles();
  profile["default"] = "offset";
  profile["description"] = "The print profile.";
  properties["profile"] = std::move(profile);
  return tool_definition(
      "preflight", "Print preflight",
      "Checks images, source colors, spots, fonts, strokes, bleed, total ink, overprint, text, "
      "annotations and attachments against a print profile. Returns tunsel.preflight/1 with page "
      "boxes, values and supported repairs. Writes no files.",
      tool_input_schema(std::move(properties), {"path"}), true);
}

// Builds the properties apart from the tool definition that uses them. The shared dpi gives way to
// sample_dpi, because here the resolution matters only for testing what lies under an image.
Json check_transparency_properties() {
  Json properties = common_pdf_properties(150);
  drop_shared_property(properties, "dpi");
  properties["sample_dpi"] = schema_property(
      "number", "Resolution for checking the background under an image. Default: 50.");
  return properties;
}

Json check_transparency_tool() {
  return tool_definition(
      "check_transparency", "Check transparency for RIPs",
      "Finds transparent images on solid backgrounds and transparency blending spaces that are "
      "not CMYK. Some RIPs print these with color changes. Returns findings with codes and the "
      "commands that fix them.",
      tool_input_schema(check_transparency_properties(), {"path"}), true);
}

Json find_cut_lines_tool() {
  // Starts from an empty object instead of the shared set, so the tool offers no page range,
  // resolution or color profiles, just the path.
  Json properties = Json::object();
  properties["path"] =
      schema_property("string", "The PDF file (or an EPS file, for the length only).");
  return tool_definition(
      "find_cut_lines", "Find die lines",
      "Lists the stroked paths of a PDF file that can be die lines (cut contours), with their "
      "bounds in mm and the suggested ones (paths in a spot color or layer named like "
      "CutContour, cut or die), and the length of all stroked paths in mm.",
      tool_input_schema(std::move(properties), {"path"}), true);
}

Json render_preview_tool() {
  // The shared set is adapted to a tool that returns one image: a single page replaces the page
  // range. The 96 matches shared_dpi(96, 4) in render_preview.cpp. The properties added below
  // follow the shown_at numbers of that table, from page at 5 to rich_black_cutoff at 14, so a new
  // property needs its place in both.
  Json properties = common_pdf_properties(96);
  drop_shared_property(properties, "first_page");
  drop_shared_property(properties, "last_page");
  properties["page"] = schema_property("integer", "The page (1-based). Default: 1.");
  properties["plane"] = schema_property(
      "string",
      "Show one colorant (for example Black, or a spot color name from pdf_info) as a grayscale "
      "film: white = no ink, black = full ink. Default: the simulated print.");
  properties["max_pixels"] = schema_property(
      "integer",
      "Lower the resolution so that the image has at most this many pixels. Default: 2000000.");

  // The region is a nested object with its own required list. A caller may leave the region out,
  // since the outer list names only path, but a region that is given needs all four numbers: a
  // corner without a size describes no area.
  Json region = Json::object();
  region["type"] = "object";
  region["description"] =
      "Show only this part of the page, in points from the top-left corner (pdf_info gives the "
      "page size). With a higher dpi, this shows a detail such as small text or a hairline.";
  Json corner = Json::object();
  for (const char* key : {"x", "y", "width", "height"}) corner[key] = type_only("number");
  region["properties"] = std::move(corner);
  region["required"] = Json::array({"x", "y", "width", "height"});
  properties["region"] = std::move(region);

  properties["out"] =
      schema_property("string", "Also write the PNG to this file. Default: no file.");
  // These three values repeat kViews in render_preview.cpp, and a new view has to be added in
  // both. The default is told in the description alone, whereas the preflight profile also has a
  // default key.
  properties["view"] = enum_property(
      {"composite", "total-ink", "warnings"},
      "composite: the simulated print (default). total-ink: the sum of all inks as gray (white = "
      "none, black = the limit), red where it is above `limit`. warnings: the print with color "
      "warnings: overprint (blue), white objects with overprint that do not print (magenta), "
      "rich black (green). The report gives the findings with their area.");
  properties["limit"] = schema_property(
      "number",
      "The total ink limit in percent; the total-ink view marks ink above it. Default: 300.");
  properties["overprint"] = schema_property(
      "boolean",
      "Simulate overprint, as a press does. false: every object knocks out the inks under it, as "
      "in a viewer without overprint preview. Default: true.");
  // An array needs the type of its elements stated as well; here each one is a colorant name. The
  // argument table says the same with kShowItems and items_type.
  Json hide = Json::object();
  hide["type"] = "array";
  hide["items"] = type_only("string");
  hide["description"] =
      "Colorants (by name) that the composite and total-ink views leave out, for example a cut "
      "contour or white ink. Default: none.";
  properties["hide"] = std::move(hide);
  properties["rich_black_cutoff"] = schema_property(
      "number", "warnings view: the least black ink of rich black, in percent. Default: 100.");
  return tool_definition(
      "render_preview", "Preview a page",
      "Returns a PNG image of one page as it would print (all inks combined, spot colors through "
      "their CMYK equivalents), or of one ink plane. Use a plane view to check spot colors such "
      "as white ink, varnish or cut contours, which do not show in the composite. view total-ink "
      "shows where the ink is too heavy (red above limit); view warnings marks overprint, white "
      "overprint and rich black. With overprint false, the page shows as in a viewer without "
      "overprint preview.",
      tool_input_schema(std::move(properties), {"path"}), true);
}

// Works on one page, so page replaces the range, and dpi goes because nothing is rendered. The
// color profiles stay. Unlike the other tools here it requires x and y besides the path, as there
// is no sensible default point.
Json inspect_point_tool() {
  Json properties = common_pdf_properties(150);
  drop_shared_property(properties, "first_page");
  drop_shared_property(properties, "last_page");
  drop_shared_property(properties, "dpi");
  properties["page"] = schema_property("integer", "The page (1-based). Default: 1.");
  properties["x"] = schema_property("number", "Points from the left edge of the page.");
  properties["y"] = schema_property("number", "Points from the top edge of the page.");
  // The value is half a side: the default of 0.25 tests a square 0.5 points wide and high,
  // centered on the point.
  properties["radius"] = schema_property(
      "number",
      "The half size of the tested square around the point, in points. A larger value finds "
      "thin lines more easily. Default: 0.25.");
  return tool_definition(
      "inspect_point", "Inspect objects at a point",
      "Lists the objects of a page under a point (points from the top-left corner), the top "
      "object first: kind (fill, glyph, stroke, image, image-mask, shading, pattern, group), ink "
      "values, overprint, white overprint, opacity, blend mode, soft mask, line width, image "
      "size and effective resolution (ppi). Use it to find out why an area of render_preview "
      "looks as it does. Fast; renders nothing.",
      tool_input_schema(std::move(properties), {"path", "x", "y"}), true);
}

}  // namespace tunsel::cli::catalogue
