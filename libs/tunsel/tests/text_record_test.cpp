// Text recording from the text fixtures, and the identity of font dictionaries.
#include <array>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "platform/geometry/path_ops.h"
#include "platform/pdf/document.h"
#include "platform/pdf/interpreter.h"
#include "platform/pdf/text.h"
#include "record/shared_glyph_refs.h"
#include "support/pdf_bytes.h"
#include "tunsel/glyph_font.h"
#include "tunsel/limits.h"
#include "tunsel/record.h"
#include "tunsel/source_document.h"

namespace tunsel {
namespace {

std::shared_ptr<const std::vector<std::uint8_t>> fixture(const std::string& name) {
  std::ifstream in(std::string(TUNSEL_FIXTURES_DIR) + "/text/" + name, std::ios::binary);
  return std::make_shared<const std::vector<std::uint8_t>>(std::istreambuf_iterator<char>(in),
                                                           std::istreambuf_iterator<char>());
}

RecordedPage record(const std::string& name, bool collect, std::size_t page_index = 0) {
  auto doc = open_document(fixture(name));
  EXPECT_TRUE(doc) << name;
  auto page = record_page_content(*doc, page_index, RecordOptions{}, collect);
  EXPECT_TRUE(page) << name;
  return std::move(*page);
}

// Every leaf item of a list in painting order, group contents in place of their groups.
void leaves(const std::vector<DisplayItem>& items, std::vector<const DisplayItem*>& out) {
  for (const DisplayItem& item : items) {
    if (const GroupPaint* group = item.paint.group())
      leaves(group->items, out);
    else
      out.push_back(&item);
  }
}
std::vector<const DisplayItem*> leaves(const DisplayList& list) {
  std::vector<const DisplayItem*> out;
  leaves(list.items, out);
  return out;
}

// The one ink above zero of an ink vector as (colorant, amount); colorant -1 when there is
// none or more than one.
std::pair<int, float> single_ink(const InkVector& inks) {
  std::pair<int, float> found{-1, 0.0f};
  int n = 0;
  for (const InkPair& p : inks.pairs()) {
    if (p.amount <= 0) continue;
    found = {p.colorant, p.amount};
    ++n;
  }
  return n == 1 ? found : std::pair<int, float>{-1, 0.0f};
}

struct Counts {
  int glyph_fills = 0;  // fills with a glyph reference
  int with_font = 0;    // ... whose glyph reference has a GlyphFont
  int cff = 0;          // ... with CFF outlines
  int strokes = 0;
  int fills = 0;  // fills without a glyph reference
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
      if (std::abs(p.amount - 0.5f) < 1e-6f)
        ++half;
      else if (std::abs(p.amount - 1.0f) < 1e-6f)
        ++full;
      else
        ++other;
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

TEST(TextRecording, VerticalWritingAdvancesDownward) {
  // vertical.pdf: Identity-V fonts at 20 pt on a 200 pt high page. A glyph's origin sits at
  // the text position less its position vector v: (width / 2, 880) by default (DW 1000), or
  // what W2 and DW2 give; the position then moves down by the vertical advance w1 (-1000 by
  // default) and by the TJ adjustments. Page space has y downward: page y = 200 - PDF y.
  struct Origin {
    double x, y;
  } want[] = {
      // F1 at (60, 180), default metrics: x = 60 - 10, PDF y = 180 - 17.6 - 20 i.
      {50, 37.6},
      {50, 57.6},
      {50, 77.6},
      {50, 97.6},
      // F2 at (150, 180): CID 3 from W2 (w1 -500, v 250 800), the others from DW2 (900 -800).
      {145, 36},
      {140, 48},
      {140, 64},
      {140, 80},
      // F1 at (240, 180) in TJ: 500 moves 10 further down, -250 moves 5 back up.
      {230, 37.6},
      {230, 67.6},
      {230, 82.6},
  };
  const RecordedPage page = record("vertical.pdf", true);
  std::vector<const FillShape*> glyphs;
  for (const DisplayItem* item : leaves(page.display_list))
    if (const auto* f = std::get_if<FillShape>(&item->shape); f && f->glyph) glyphs.push_back(f);
  ASSERT_EQ(glyphs.size(), std::size(want));
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    SCOPED_TRACE(i);
    const Affine& t = glyphs[i]->transform;
    EXPECT_NEAR(t.e, want[i].x, 1e-3);
    EXPECT_NEAR(t.f, want[i].y, 1e-3);
    // Upright at 20 pt: glyph space has 1000 units per em, y up.
    EXPECT_NEAR(t.a, 0.02, 1e-9);
    EXPECT_NEAR(t.d, -0.02, 1e-9);
    EXPECT_NEAR(t.b, 0, 1e-12);
    EXPECT_NEAR(t.c, 0, 1e-12);
    ASSERT_TRUE(glyphs[i]->glyph->font);  // the embedded TrueType program
    EXPECT_FALSE(glyphs[i]->glyph->font->cff);
  }
  // Both Type0 fonts are counted apart: their dictionaries name different descendants.
  EXPECT_EQ(page.text_bounds_by_font.size(), 2u);
}

TEST(TextRecording, GlyphReferencesCarryTheirFont) {
  // Every glyph item names the font it was shown with, also a font without GlyphFont (the
  // Helvetica substitute), and that key is the one of the page's text bounds. One glyph
  // shown many times shares one reference.
  for (const char* file : {"helvetica-modes.pdf", "truetype.pdf", "vertical.pdf"}) {
    SCOPED_TRACE(file);
    const RecordedPage page = record(file, true);
    std::map<std::pair<std::uint32_t, std::uint64_t>, const GlyphRef*> by_glyph;
    std::size_t glyph_items = 0;
    for (const DisplayItem* item : leaves(page.display_list)) {
      const auto* f = std::get_if<FillShape>(&item->shape);
      if (f == nullptr || !f->glyph) continue;
      ++glyph_items;
      const GlyphRef& ref = *f->glyph;
      EXPECT_TRUE(page.text_bounds_by_font.contains(ref.font_key));
      if (ref.font) EXPECT_EQ(ref.font->font_key, ref.font_key);
      auto [it, fresh] = by_glyph.try_emplace({ref.glyph_id, ref.font_key.lo}, &ref);
      EXPECT_EQ(it->second, &ref) << "glyph " << ref.glyph_id << " has two references";
      // Each item's box is its own placement of the outline the reference measured once.
      EXPECT_TRUE(ref.outline_measured);
      EXPECT_EQ(ref.outline_bounds, tight_bounds(*ref.outline));
      if (ref.outline_bounds)
        EXPECT_EQ(item->bbox, transform_rect(*ref.outline_bounds, f->transform));
    }
    EXPECT_GT(glyph_items, by_glyph.size());  // some glyph is shown more than once
  }
}

// The glyph references of a page's glyph fills, by glyph and font.
std::map<std::pair<std::uint32_t, std::uint64_t>, std::shared_ptr<const GlyphRef>> glyph_refs(
    const RecordedPage& page) {
  std::map<std::pair<std::uint32_t, std::uint64_t>, std::shared_ptr<const GlyphRef>> refs;
  for (const DisplayItem* item : leaves(page.display_list)) {
    const auto* f = std::get_if<FillShape>(&item->shape);
    if (f != nullptr && f->glyph)
      refs.try_emplace({f->glyph->glyph_id, f->glyph->font_key.lo}, f->glyph);
  }
  return refs;
}

TEST(TextRecording, PagesOfOneDocumentShareTheirGlyphs) {
  // Two pages showing glyphs of one font: the second page takes the first page's references
  // (and their GlyphFont) rather than outlining them again; so does a copy of the document,
  // and a document opened from the same bytes that is given the same store. A document opened
  // on its own outlines for itself: the same outlines, other references.
  const auto bytes = fixture("truetype.pdf");
  auto doc = open_document(bytes);
  ASSERT_TRUE(doc && doc->glyphs);
  const auto first = glyph_refs(*record_page(*doc, 0, RecordOptions{}));
  ASSERT_FALSE(first.empty());
  const std::size_t stored = doc->glyphs->size();  // also glyphs that fill no item
  EXPECT_GE(stored, first.size());
  auto same_store = open_document(bytes);
  ASSERT_TRUE(same_store);
  same_store->glyphs = doc->glyphs;
  const SourceDocument copy = *doc;
  for (const SourceDocument* sharing :
       std::array<const SourceDocument*, 3>{&*doc, &copy, &*same_store}) {
    const auto again = glyph_refs(*record_page(*sharing, 0, RecordOptions{}));
    ASSERT_EQ(again.size(), first.size());
    for (const auto& [key, ref] : first) {
      EXPECT_EQ(again.at(key), ref);
      EXPECT_EQ(again.at(key)->font, ref->font);
    }
  }
  EXPECT_EQ(doc->glyphs->size(), stored);

  auto alone = open_document(bytes);
  ASSERT_TRUE(alone);
  const auto own = glyph_refs(*record_page(*alone, 0, RecordOptions{}));
  ASSERT_EQ(own.size(), first.size());
  for (const auto& [key, ref] : first) {
    EXPECT_NE(own.at(key), ref);
    EXPECT_NE(own.at(key)->font, ref->font);
    EXPECT_EQ(own.at(key)->outline->points, ref->outline->points);
  }
}

TEST(TextRecording, ADocumentsGlyphStoreKeepsWithinItsBudget) {
  // The store takes what fits and hands back what does not; a page recorded past the budget
  // still records every glyph, outlining what the store could not keep.
  const auto bytes = fixture("truetype.pdf");
  auto full = open_document(bytes);
  ASSERT_TRUE(full);
  const auto all = glyph_refs(*record_page(*full, 0, RecordOptions{}));
  const std::size_t glyphs = all.size();
  const std::shared_ptr<const GlyphFont>& font = all.begin()->second->font;
  ASSERT_TRUE(font && font->data);
  auto doc = open_document(bytes);
  ASSERT_TRUE(doc);
  // Room for the font and for some of the glyphs: each entry counts 256 bytes besides its
  // outline or program.
  doc->glyphs =
      std::make_shared<record::SharedGlyphRefs>(256 + font->data->size() + 256 * 2 * glyphs / 3);
  const auto first = glyph_refs(*record_page(*doc, 0, RecordOptions{}));
  const std::size_t stored = doc->glyphs->size();
  std::size_t kept = 0;
  for (const auto& [key, ref] : first)
    kept += doc->glyphs->find(record::GlyphKey{ref->font_key, ref->glyph_id}) == ref;
  EXPECT_GT(kept, 0u);
  EXPECT_LT(kept, glyphs);
  const auto second = glyph_refs(*record_page(*doc, 0, RecordOptions{}));
  ASSERT_EQ(second.size(), glyphs);
  std::size_t shared = 0;
  for (const auto& [key, ref] : first) {
    shared += second.at(key) == ref;
    EXPECT_EQ(second.at(key)->outline->points, ref->outline->points);
  }
  EXPECT_EQ(shared, kept);  // the second page took exactly what the store kept
  EXPECT_EQ(doc->glyphs->size(), stored);
}

TEST(TextRecording, UncolouredGlyphStencilsTakeTheTextPaint) {
  // type3-stencil.pdf: "ABAB" in 70 % black, then "BA" in 100 % black. A (d1) sets cyan and
  // draws an image mask: the mask paints in the text's black. B (d0) draws the same mask in
  // its own 50 % black.
  const RecordedPage page = record("type3-stencil.pdf", false);
  const float want[] = {0.7f, 0.5f, 0.7f, 0.5f, 0.5f, 1.0f};
  const auto items = leaves(page.display_list);
  ASSERT_EQ(items.size(), std::size(want));
  for (std::size_t i = 0; i < items.size(); ++i) {
    SCOPED_TRACE(i);
    const StencilPaint* stencil = items[i]->paint.stencil();
    ASSERT_NE(stencil, nullptr);
    ASSERT_NE(stencil->paint.inks(), nullptr);
    const auto [colorant, amount] = single_ink(*stencil->paint.inks());
    EXPECT_EQ(colorant, 3);
    EXPECT_NEAR(amount, want[i], 1e-6);
  }
}

TEST(TextRecording, UncolouredGlyphProcedureKeepsOnlyShapes) {
  // type3-d1-content.pdf: one d1 glyph in mode 2 (70 % black fill, yellow stroke) whose
  // procedure sets cyan, draws an image mask, a raster image, a shading and, under ca 0.5, a
  // form with a transparency group that fills two squares in magenta. Each of the two runs
  // records the mask and the form's squares in the paint of its pass, opaque: the image and
  // the shading carry colours of their own and are dropped, and the form's group (which
  // would carry the 0.5) is not recorded.
  const RecordedPage page = record("type3-d1-content.pdf", false);
  for (const DisplayItem& item : page.display_list.items) EXPECT_EQ(item.paint.group(), nullptr);
  struct Want {
    bool stencil;
    int colorant;
    float amount;
  } want[] = {{true, 3, 0.7f}, {false, 3, 0.7f}, {false, 3, 0.7f},
              {true, 2, 1.0f}, {false, 2, 1.0f}, {false, 2, 1.0f}};
  const auto items = leaves(page.display_list);
  ASSERT_EQ(items.size(), std::size(want));
  for (std::size_t i = 0; i < items.size(); ++i) {
    SCOPED_TRACE(i);
    const StencilPaint* stencil = items[i]->paint.stencil();
    EXPECT_EQ(stencil != nullptr, want[i].stencil);
    const InkVector* inks = stencil ? stencil->paint.inks() : items[i]->paint.inks();
    ASSERT_NE(inks, nullptr);
    const auto [colorant, amount] = single_ink(*inks);
    EXPECT_EQ(colorant, want[i].colorant);
    EXPECT_NEAR(amount, want[i].amount, 1e-6);
    EXPECT_EQ(items[i]->opacity, 1.0f);
  }
}

TEST(TextRecording, Type3GlyphsInClipModePaintWithoutClipping) {
  // type3-clip.pdf: "AB" in mode 4 (A uncoloured in the text's black, B coloured in its own
  // 50 %), then a 20 % square over the whole page. Type 3 glyphs add nothing to the text
  // clip, so ET sets none: the square keeps the page's clip and its whole box.
  const RecordedPage page = record("type3-clip.pdf", false);
  const auto items = leaves(page.display_list);
  ASSERT_EQ(items.size(), 3u);
  const float want[] = {1.0f, 0.5f, 0.2f};
  for (std::size_t i = 0; i < items.size(); ++i) {
    ASSERT_NE(items[i]->paint.inks(), nullptr);
    EXPECT_NEAR(single_ink(*items[i]->paint.inks()).second, want[i], 1e-6) << i;
    EXPECT_EQ(items[i]->clip, items[0]->clip) << i;
  }
  EXPECT_EQ(page.display_list.clips.size(), 1u);  // the page's own clip only
  EXPECT_NEAR(items[2]->bbox.x0, 0, 1e-9);
  EXPECT_NEAR(items[2]->bbox.y0, 0, 1e-9);
  EXPECT_NEAR(items[2]->bbox.x1, 300, 1e-9);
  EXPECT_NEAR(items[2]->bbox.y1, 200, 1e-9);
}

TEST(TextRecording, HostileType3GlyphsAreBounded) {
  // type3-recursion.pdf: every glyph procedure fills one square, then shows more glyphs.
  // Procedures nest at most kMaxGlyphProcedureDepth deep, run at most kMaxGlyphProcedureRuns
  // times per page, parse at most kMaxGlyphProcedureBytesPerPage bytes per page and share the
  // page's work budget with forms; past the depth, "nesting-too-deep", past a budget,
  // "content-limit".
  struct Case {
    const char* what;
    const char* file;
    std::size_t page;
    std::size_t squares;
    std::size_t half_black;  // squares of the second font of the mutual pair
    RecordWarning warning;
  } cases[] = {
      {"a glyph showing itself", "type3-recursion.pdf", 0, limits::kMaxGlyphProcedureDepth, 0,
       RecordWarning::NestingTooDeep},
      {"two fonts showing each other", "type3-recursion.pdf", 1, limits::kMaxGlyphProcedureDepth,
       limits::kMaxGlyphProcedureDepth / 2, RecordWarning::NestingTooDeep},
      {"a glyph showing itself ten times", "type3-recursion.pdf", 2, limits::kMaxGlyphProcedureRuns,
       0, RecordWarning::ContentLimit},
      {"a glyph drawing a form that shows it", "type3-recursion.pdf", 3,
       limits::kMaxGlyphProcedureDepth, 0, RecordWarning::NestingTooDeep},
      // The first glyph's forms spend the page's work budget; the other three glyphs'
      // procedures do not run, as no further form would.
      {"glyphs after the work budget is spent", "type3-recursion.pdf", 4, 1, 0,
       RecordWarning::ContentLimit},
      // A 1 MiB procedure shown 100 times.
      {"a huge procedure shown often", "type3-large-procedure.pdf", 0,
       limits::kMaxGlyphProcedureBytesPerPage >> 20, 0, RecordWarning::ContentLimit},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RecordedPage page = record(c.file, false, c.page);
    const auto items = leaves(page.display_list);
    EXPECT_EQ(items.size(), c.squares);
    std::size_t half = 0;
    for (const DisplayItem* item : items) {
      ASSERT_NE(item->paint.inks(), nullptr);
      if (single_ink(*item->paint.inks()).second == 0.5f) ++half;
    }
    EXPECT_EQ(half, c.half_black);
    EXPECT_TRUE(page.warnings.contains(c.warning));
  }
}

std::string stream_object(const std::string& data) {
  return "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// A PDF in memory whose page resources name four fonts: F1 and F2 the same dictionary text
// (one indirect, one direct), F3 a different one, F4 the same object as F1.
std::shared_ptr<const std::vector<std::uint8_t>> identity_pdf() {
  return testing::pdf_bytes({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Resources << /Font << /F1 4 0 R "
      "/F2 << /Type /Font /BaseFont /Helvetica /Subtype /Type1 /Widths [1 2.5] >> "
      "/F3 << /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >> /F4 4 0 R >> >> >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Widths [1 2.5] >>",
  });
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

// Keeps the glyphs of every show batch.
struct GlyphLog : platform::pdf::ContentDevice {
  std::vector<platform::pdf::ShownGlyph> glyphs;
  void show_text(const platform::pdf::ShowText& text) override {
    glyphs.insert(glyphs.end(), text.glyphs->begin(), text.glyphs->end());
  }
};

std::vector<platform::pdf::ShownGlyph> shown_glyphs(
    std::shared_ptr<const std::vector<std::uint8_t>> bytes) {
  auto doc = platform::pdf::Document::open_bytes(std::move(bytes));
  EXPECT_TRUE(doc);
  if (!doc) return {};
  auto page = doc->page(0);
  EXPECT_TRUE(page);
  if (!page) return {};
  GlyphLog log;
  platform::pdf::Interpreter interpreter(*doc, log, Affine{}, Rect{0, 0, 1, 1}, {});
  EXPECT_TRUE(interpreter.run_page(*page));
  return std::move(log.glyphs);
}

TEST(ShownGlyphs, CarryTheirUnicodeTextAndAdvance) {
  // Helvetica with its own widths and a ToUnicode map that gives "f" the ligature text "fi";
  // codes the map leaves out take the text of the encoding (WinAnsi: 0xE9 is U+00E9). The
  // text extraction reads these, so a ligature must keep every scalar.
  std::string widths;
  for (int c = 65; c <= 233; ++c)
    widths += std::to_string(c == 65 ? 600 : c == 102 ? 250 : 500) + " ";
  const std::string cmap =
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /T def "
      "1 begincodespacerange <00> <FF> endcodespacerange "
      "2 beginbfchar <66> <00660069> <41> <0041> endbfchar endcmap CMapName currentdict "
      "/CMap defineresource pop end end";
  const auto glyphs = shown_glyphs(testing::pdf_bytes({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R "
      "/Resources << /Font << /F1 5 0 R >> >> >>",
      stream_object("BT /F1 10 Tf 5 50 Td (Af\\351) Tj ET"),
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding "
      "/FirstChar 65 /LastChar 233 /Widths [" +
          widths + "] /ToUnicode 6 0 R >>",
      stream_object(cmap),
  }));
  struct Want {
    std::uint32_t code;
    const char* text;
    float advance;
  } want[] = {{0x41, "A", 600}, {0x66, "fi", 250}, {0xE9, "\xC3\xA9", 500}};
  ASSERT_EQ(glyphs.size(), std::size(want));
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(glyphs[i].code, want[i].code);
    EXPECT_EQ(glyphs[i].text, want[i].text);
    EXPECT_FLOAT_EQ(glyphs[i].advance, want[i].advance);
  }
  // Identity-V codes without a ToUnicode map have no text; their advance is the width (DW).
  for (const auto& glyph : shown_glyphs(fixture("vertical.pdf"))) {
    EXPECT_TRUE(glyph.text.empty());
    EXPECT_FLOAT_EQ(glyph.advance, 1000);
  }
}

}  // namespace
}  // namespace tunsel
