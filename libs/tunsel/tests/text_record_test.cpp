// Text recording from the text fixtures, and the identity of font dictionaries.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "platform/pdf/document.h"
#include "platform/pdf/text.h"
#include "tunsel/glyph_font.h"
#include "tunsel/record.h"
#include "tunsel/source_document.h"

namespace tunsel {
namespace {

std::shared_ptr<const std::vector<std::uint8_t>> fixture(const std::string& name) {
  std::ifstream in(std::string(TUNSEL_FIXTURES_DIR) + "/text/" + name, std::ios::binary);
  return std::make_shared<const std::vector<std::uint8_t>>(std::istreambuf_iterator<char>(in),
                                                           std::istreambuf_iterator<char>());
}

RecordedPage record(const std::string& name, bool collect) {
  auto doc = open_document(fixture(name));
  EXPECT_TRUE(doc) << name;
  auto page = record_page_content(*doc, 0, RecordOptions{}, collect);
  EXPECT_TRUE(page) << name;
  return std::move(*page);
}

struct Counts {
  int glyph_fills = 0;  // fills with a glyph reference
  int with_font = 0;    // ... whose glyph reference has a GlyphFont
  int cff = 0;          // ... with CFF outlines
  int strokes = 0;
  int fills = 0;        // fills without a glyph reference
};

Counts count(const DisplayList& list) {
  Counts c;
  for (const DisplayItem& item : list.items) {
    if (const auto* f = std::get_if<FillShape>(&item.shape)) {
      if (!f->glyph) {
        ++c.fills;
        continue;
      }
      ++c.glyph_fills;
      EXPECT_EQ(f->glyph->outline, f->path);  // the item fills the reference's own outline
      if (f->glyph->font) {
        ++c.with_font;
        if (f->glyph->font->cff) ++c.cff;
      }
    } else if (std::holds_alternative<StrokeShape>(item.shape)) {
      ++c.strokes;
    }
  }
  return c;
}

TEST(TextRecording, FixturesRecordTheirGlyphs) {
  // Glyph counts follow the content of make_fixtures.py (spaces have no outline and draw no
  // item). Helvetica is not embedded: its substitute gets no GlyphFont.
  struct Case {
    const char* file;
    int glyph_fills, with_font, cff, strokes, fills, clips;
    std::uint64_t text_glyphs;
  } cases[] = {
      // Modes 0, 2, 4, 6 fill (39 glyphs); 1, 2, 5, 6 stroke (30 glyphs; spaces stroke
      // nothing); 3 and 7 paint nothing; the clip modes set one clip each at ET besides the
      // page clip, and the four rectangles filled through them. Text bounds count every glyph
      // recording.
      {"helvetica-modes.pdf", 39, 0, 0, 30, 4, 5, 69},
      // 60 glyphs filled, the 5 of "fonts" stroked as well (mode 2).
      {"truetype.pdf", 60, 60, 0, 5, 0, 1, 65},
      {"bare-cff.pdf", 60, 60, 60, 5, 0, 1, 65},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const RecordedPage page = record(c.file, true);
    const Counts n = count(page.display_list);
    EXPECT_EQ(n.glyph_fills, c.glyph_fills);
    EXPECT_EQ(n.with_font, c.with_font);
    EXPECT_EQ(n.cff, c.cff);
    EXPECT_EQ(n.strokes, c.strokes);
    EXPECT_EQ(n.fills, c.fills);
    EXPECT_EQ(page.display_list.clips.size(), static_cast<std::size_t>(c.clips));
    ASSERT_EQ(page.text_bounds_by_font.size(), 1u);
    const FontTextBounds& b = page.text_bounds_by_font.begin()->second;
    EXPECT_EQ(b.glyphs, c.text_glyphs);
    EXPECT_LT(b.x0, b.x1);
    EXPECT_LT(b.y0, b.y1);
    // Without collection the table stays empty.
    EXPECT_TRUE(record(c.file, false).text_bounds_by_font.empty());
  }
}

TEST(TextRecording, Type3GlyphsPaintByTheirProcedures) {
  const RecordedPage page = record("type3.pdf", true);
  EXPECT_TRUE(page.text_bounds_by_font.empty());  // Type 3 glyphs count for no font
  int half = 0, full = 0, other = 0;
  for (const DisplayItem& item : page.display_list.items) {
    const InkVector* inks = item.paint.inks();
    ASSERT_NE(inks, nullptr);
    for (const InkPair& p : inks->pairs()) {
      if (p.amount == 0) continue;
      EXPECT_EQ(p.colorant, 3u) << "an uncoloured glyph kept the cyan its procedure sets";
      if (std::abs(p.amount - 0.5f) < 1e-6f) ++half;
      else if (std::abs(p.amount - 1.0f) < 1e-6f) ++full;
      else ++other;
    }
    if (const auto* f = std::get_if<FillShape>(&item.shape)) {
      EXPECT_FALSE(f->glyph);
    }
  }
  // Line 1 "ABCABD": two coloured squares (their own 50 %), two triangles and a ring in the
  // text's 100 %; D has no procedure. Line 2 in 30 %, line 3 in 80 %.
  EXPECT_EQ(half, 3);
  EXPECT_EQ(full, 3);
  EXPECT_EQ(other, 3);
}

// A PDF in memory whose page resources name four fonts: F1 and F2 the same dictionary text
// (one indirect, one direct), F3 a different one, F4 the same object as F1.
std::shared_ptr<const std::vector<std::uint8_t>> identity_pdf() {
  std::vector<std::string> objs = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Resources << /Font << /F1 4 0 R "
      "/F2 << /Type /Font /BaseFont /Helvetica /Subtype /Type1 /Widths [1 2.5] >> "
      "/F3 << /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >> /F4 4 0 R >> >> >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Widths [1 2.5] >>",
  };
  std::string out = "%PDF-1.7\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objs.size(); ++i) {
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objs[i] + "\nendobj\n";
  }
  const std::size_t xref = out.size();
  out += "xref\n0 " + std::to_string(objs.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t off : offsets) {
    char line[32];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(objs.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return std::make_shared<const std::vector<std::uint8_t>>(out.begin(), out.end());
}

TEST(FontIdentity, FollowsTheDictionaryText) {
  auto doc = platform::pdf::Document::open_bytes(identity_pdf());
  ASSERT_TRUE(doc);
  const auto fonts = doc->page(0)->resources.get("Font");
  const auto id = [&](const char* name) { return platform::pdf::font_identity(fonts.get(name)); };
  EXPECT_EQ(id("F1"), id("F2"));  // key order and direct or indirect do not matter
  EXPECT_EQ(id("F1"), id("F4"));
  EXPECT_NE(id("F1"), id("F3"));
  EXPECT_NE(id("F1"), platform::pdf::font_identity(platform::pdf::Object()));
}

}  // namespace
}  // namespace tunsel
