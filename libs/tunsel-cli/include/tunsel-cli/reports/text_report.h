// The text report "tunsel.text/1": the text lines of each page of a range. Keys: schema,
// tunsel_version, file, pages; a page: page, text, lines, glyphs, glyphs_without_unicode,
// warnings; a line: text, x, y, size (rounded to 0.01), angle (rounded to 0.1).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/json.h"
#include "tunsel-cli/report.h"
#include "tunsel-cli/reports/page_manifest.h"
#include "tunsel/text.h"

namespace tunsel::cli {

inline constexpr std::string_view kTextSchema = "tunsel.text/1";

struct TextLineJson {
  std::string text;
  double x = 0;
  double y = 0;
  double size = 0;
  double angle = 0;
};

struct TextPage {
  std::uint64_t page = 1;
  std::string text;  // the line texts joined with line feeds
  std::vector<TextLineJson> lines;
  std::uint64_t glyphs = 0;
  std::uint64_t glyphs_without_unicode = 0;
  std::vector<WarningJson> warnings;  // the one text warning when a glyph had no Unicode
};

struct TextReport {
  ReportHead head = ReportHead::of(kTextSchema);
  std::string file;
  std::vector<TextPage> pages;
};

// "glyphs-without-unicode" and its message.
WarningJson glyphs_without_unicode_warning();

// The record of page `page` (from 1), values rounded.
TextPage text_page(std::uint64_t page, const ExtractedText& text);

Json serialize_text_report(const TextReport& report);
Json serialize_text_page(const TextPage& page);
Json serialize_text_line_json(const TextLineJson& line);

}  // namespace tunsel::cli
