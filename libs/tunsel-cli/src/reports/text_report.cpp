/*
 * Turns extracted page text into report records and writes them as JSON. text_page rounds the
 * positions and adds the page's warning; the serializers then write those records as they are,
 * from the report down to pages and lines. Values must therefore be rounded before they are
 * serialized.
 */
#include "tunsel-cli/reports/text_report.h"

#include "tunsel-cli/reports/rounded_values.h"

namespace tunsel::cli {

WarningJson glyphs_without_unicode_warning() {
  return WarningJson{"glyphs-without-unicode",
                     "Some glyphs have no Unicode value (the font has no ToUnicode map). They "
                     "are not in the text."};
}

TextPage text_page(std::uint64_t page, const ExtractedText& text) {
  TextPage out;
  out.page = page;
  out.text = join_text_lines(text.lines);
  out.lines.reserve(text.lines.size());
  for (const TextLine& line : text.lines) {
    // Position and size keep two decimals and the angle one: 12.3456 becomes 12.35, and an angle
    // of 89.96 becomes 90.
    out.lines.push_back(TextLineJson{line.text, round_to_step(line.x, 0.01),
                                     round_to_step(line.y, 0.01), round_to_step(line.size, 0.01),
                                     round_to_step(line.angle, 0.1)});
  }
  out.glyphs = text.glyph_count;
  out.glyphs_without_unicode = text.glyphs_without_unicode;
  // One warning per page, however many glyphs are affected; the number is in
  // glyphs_without_unicode.
  if (text.glyphs_without_unicode > 0) out.warnings.push_back(glyphs_without_unicode_warning());
  return out;
}

Json serialize_text_line_json(const TextLineJson& line) {
  Json out = Json::object();
  out["text"] = line.text;
  out["x"] = line.x;
  out["y"] = line.y;
  out["size"] = line.size;
  out["angle"] = line.angle;
  return out;
}

Json serialize_text_page(const TextPage& page) {
  Json out = Json::object();
  out["page"] = page.page;
  out["text"] = page.text;
  Json lines = Json::array();
  for (const TextLineJson& line : page.lines) lines.push_back(serialize_text_line_json(line));
  out["lines"] = std::move(lines);
  out["glyphs"] = page.glyphs;
  out["glyphs_without_unicode"] = page.glyphs_without_unicode;
  out["warnings"] = serialize_warnings(page.warnings);
  return out;
}

Json serialize_text_report(const TextReport& report) {
  Json out = serialize_report_head(report.head);
  out["file"] = report.file;
  Json pages = Json::array();
  for (const TextPage& page : report.pages) pages.push_back(serialize_text_page(page));
  out["pages"] = std::move(pages);
  return out;
}

}  // namespace tunsel::cli
