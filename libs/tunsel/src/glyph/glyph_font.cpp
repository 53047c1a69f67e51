/*
 * Turns the bytes of a font program into a shared GlyphFont, or null when FreeType cannot open
 * them or the outlines are neither TrueType nor CFF. An sfnt file is kept as it is; a bare CFF
 * program is first wrapped in a small OpenType file of five tables and opened again, so the
 * wrapped bytes pass the same outline test. The FreeType library and faces last only for the load:
 * the font keeps the bytes, the key, the CFF flag and a new store for hinted outlines.
 */
#include "tunsel/glyph_font.h"

#include <cstring>
#include <string_view>

#include "freetype_library.h"
#include "hinted_outlines.h"
#include FT_FONT_FORMATS_H

namespace tunsel {
namespace {

// Writes big-endian, as sfnt files require: 1000 is 0x03E8 and becomes 03 E8. It overwrites in
// place, so `out` must already reach past `at + 1`.
void put16(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
  out[at] = static_cast<std::uint8_t>(v >> 8);
  out[at + 1] = static_cast<std::uint8_t>(v);
}
void put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
  put16(out, at, v >> 16);
  put16(out, at + 2, v & 0xFFFF);
}
void pad4(std::vector<std::uint8_t>& out) {
  while (out.size() % 4 != 0) out.push_back(0);
}

enum class Outlines { TrueType, Cff, Other };

// The outline kind of an opened sfnt face: glyf outlines, CFF/CFF2 outlines, or another.
Outlines outline_kind(FT_Face face) {
  if (!FT_IS_SFNT(face) || !FT_IS_SCALABLE(face)) return Outlines::Other;
  const char* format = FT_Get_Font_Format(face);
  if (format == nullptr) return Outlines::Other;
  const std::string_view name(format);
  if (name == "TrueType") return Outlines::TrueType;
  if (name == "CFF") return Outlines::Cff;
  return Outlines::Other;
}

}  // namespace

std::vector<std::uint8_t> cff_opentype_container(std::span<const std::uint8_t> cff,
                                                 std::uint16_t glyphs) {
  static constexpr char kTags[5][5] = {"CFF ", "head", "hhea", "hmtx", "maxp"};
  // The header takes 12 bytes and the five table records 16 each, so the first table starts at
  // offset 92, already a multiple of 4.
  std::vector<std::uint8_t> out(12 + 5 * 16, 0);
  std::memcpy(out.data(), "OTTO", 4);
  put16(out, 4, 5);
  // The search fields follow from five tables: the largest power of two not above 5 is 4, giving 4
  // * 16 = 64, log2(4) = 2, and the remainder 5 * 16 - 64 = 16.
  put16(out, 6, 64);
  put16(out, 8, 2);
  put16(out, 10, 16);
  auto record = [&](int i, std::size_t offset, std::size_t length) {
    const std::size_t at = 12 + static_cast<std::size_t>(i) * 16;
    std::memcpy(out.data() + at, kTags[i], 4);
    put32(out, at + 4, 0);
    put32(out, at + 8, static_cast<std::uint32_t>(offset));
    put32(out, at + 12, static_cast<std::uint32_t>(length));
  };
  // "CFF ": the program unchanged.
  record(0, out.size(), cff.size());
  out.insert(out.end(), cff.begin(), cff.end());
  pad4(out);
  // "head": version 1, magic number, 1000 units per em.
  std::size_t at = out.size();
  // The length recorded is that of the table without its padding; pad4 then aligns the start of
  // the next one.
  record(1, at, 54);
  out.resize(at + 54, 0);
  put16(out, at, 1);
  out[at + 12] = 0x5F;
  out[at + 13] = 0x0F;
  out[at + 14] = 0x3C;
  out[at + 15] = 0xF5;
  put16(out, at + 18, 1000);
  pad4(out);
  // "hhea": version 1 and one metric per glyph.
  at = out.size();
  record(2, at, 36);
  out.resize(at + 36, 0);
  put16(out, at, 1);
  put16(out, at + 34, glyphs);
  pad4(out);
  // "hmtx": every advance 1000, every side bearing 0.
  at = out.size();
  record(3, at, 4u * glyphs);
  out.resize(at + 4u * glyphs, 0);
  for (std::uint32_t g = 0; g < glyphs; ++g) put16(out, at + 4 * g, 1000);
  pad4(out);
  // "maxp": version 0.5 (CFF outlines) and the glyph count.
  at = out.size();
  record(4, at, 6);
  out.resize(at + 6, 0);
  put32(out, at, 0x00005000);
  put16(out, at + 4, glyphs);
  pad4(out);
  return out;
}

std::shared_ptr<const GlyphFont> load_glyph_font(
    std::shared_ptr<const std::vector<std::uint8_t>> program, FontKey font_key) {
  if (!program || program->empty()) return nullptr;
  std::shared_ptr<const std::vector<std::uint8_t>> data = program;
  glyph::LibraryHolder library;  // declared first: outlives the faces below
  glyph::FaceHolder face = glyph::open_face(library.get(), data->data(), data->size());
  if (!face) return nullptr;
  if (!FT_IS_SFNT(face.get())) {
    // Not an OpenType or TrueType file: a bare CFF program gets a container of its own.
    const char* format = FT_Get_Font_Format(face.get());
    if (format == nullptr || std::string_view(format) != "CFF") return nullptr;
    const FT_Long glyphs = face.get()->num_glyphs;
    // The container stores the glyph count in 16-bit fields, so a count that would be cut short by
    // the cast is refused first.
    if (glyphs < 0 || glyphs > 65535) return nullptr;
    face.reset();
    data = std::make_shared<const std::vector<std::uint8_t>>(
        cff_opentype_container(*program, static_cast<std::uint16_t>(glyphs)));
    face = glyph::open_face(library.get(), data->data(), data->size());
    if (!face) return nullptr;
  }
  const Outlines kind = outline_kind(face.get());
  if (kind == Outlines::Other) return nullptr;
  auto font = std::make_shared<GlyphFont>();
  // Moving the pointer leaves the vector where it is, so the face, still open until the return,
  // keeps reading valid bytes.
  font->data = std::move(data);
  font->font_key = font_key;
  font->cff = kind == Outlines::Cff;
  font->hinted = std::make_shared<HintedOutlines>();
  return font;
}

}  // namespace tunsel
