// Fonts loaded by MuPDF's font loader, as the interpreter and its devices read them.
#include <algorithm>
#include <cmath>

#include <mupdf/pdf.h>

#include "guard.h"
#include "platform/pdf/font.h"
#include "platform/pdf/limits.h"
#include "platform/text/utf8.h"

namespace tunsel::platform::pdf {
namespace {

using detail::guarded;
using detail::guarded_quiet;

pdf_font_desc* desc_of(void* p) { return static_cast<pdf_font_desc*>(p); }

// The font descriptor that holds the program: the font's own, or for a composite font its
// descendant's.
Object font_descriptor(const Object& dict) {
  // The font's own descriptor wins; otherwise only the first entry of DescendantFonts is
  // consulted.
  Object fd = dict.get("FontDescriptor");
  if (fd.is_dict()) return fd;
  return dict.get("DescendantFonts").at(0).get("FontDescriptor");
}

// Collects a glyph outline from MuPDF's path walker; cubic segments only (quadratic ones are
// raised exactly). Callbacks never throw into MuPDF: a failure only stops collecting.
struct OutlineSink {
  Path path;
  Point current;
  Point start;
  // Sticky: once set, room() refuses every later segment, and glyph_outline throws the partial
  // outline away.
  bool failed = false;

  bool room(std::size_t n) {
    if (failed || path.points.size() + n > limits::kMaxGlyphOutlinePoints) {
      failed = true;
      return false;
    }
    return true;
  }
  // The room check comes before either push, so a refused segment leaves verbs and points in step.
  // If the insert throws after the verb went in, they no longer match, but failed is then set and
  // the path is never handed out.
  void add(PathVerb verb, std::initializer_list<Point> pts) {
    try {
      if (!room(pts.size())) return;
      path.verbs.push_back(verb);
      path.points.insert(path.points.end(), pts);
    } catch (...) {
      failed = true;
    }
  }
};

OutlineSink& sink(void* arg) { return *static_cast<OutlineSink*>(arg); }

void walk_move(fz_context*, void* arg, float x, float y) {
  auto& s = sink(arg);
  s.current = s.start = {x, y};
  s.add(PathVerb::MoveTo, {{x, y}});
}
void walk_line(fz_context*, void* arg, float x, float y) {
  auto& s = sink(arg);
  s.current = {x, y};
  s.add(PathVerb::LineTo, {{x, y}});
}
void walk_curve(fz_context*, void* arg, float x1, float y1, float x2, float y2, float x3,
                float y3) {
  auto& s = sink(arg);
  s.current = {x3, y3};
  s.add(PathVerb::CubicTo, {{x1, y1}, {x2, y2}, {x3, y3}});
}
void walk_close(fz_context*, void* arg) {
  auto& s = sink(arg);
  // Closing returns the pen to the start of the subpath, which matters when a quadratic follows,
  // because walk_quad computes its first control point from current.
  s.current = s.start;
  s.add(PathVerb::Close, {});
}
void walk_quad(fz_context*, void* arg, float x1, float y1, float x2, float y2) {
  auto& s = sink(arg);
  const Point p0 = s.current;
  // Each cubic control point lies two thirds of the way from its end point to the quadratic's
  // control point. From (0,0) through (3,3) to (6,0) this gives c1 = (2,2) and c2 = (4,2).
  const Point c1{p0.x + 2.0 / 3.0 * (x1 - p0.x), p0.y + 2.0 / 3.0 * (y1 - p0.y)};
  const Point c2{x2 + 2.0 / 3.0 * (x1 - x2), y2 + 2.0 / 3.0 * (y1 - y2)};
  s.current = {x2, y2};
  s.add(PathVerb::CubicTo, {c1, c2, {x2, y2}});
}

}  // namespace

// Takes its own reference to the MuPDF descriptor, which the destructor drops, so the caller keeps
// the one it holds. A null descriptor gives no font at all, which is why the other methods
// dereference desc_ without a check.
std::shared_ptr<const LoadedFont> LoadedFont::adopt(void* font_desc, const Object& font_dict) {
  if (font_desc == nullptr) return nullptr;
  std::shared_ptr<LoadedFont> font(new LoadedFont());
  guarded_quiet([&](fz_context* ctx) { pdf_keep_font(ctx, desc_of(font_desc)); });
  font->desc_ = font_desc;
  font->dict_ = font_dict.resolve();
  font->identity_ = font_identity(font_dict);
  font->base_font_ = font->dict_.get("BaseFont").as_name().value_or("");
  font->type3_ = font->dict_.get("Subtype").is_name("Type3");
  if (font->type3_) {
    const Object m = font->dict_.get("FontMatrix");
    // The matrix is replaced only by six finite values, a non-number counting as 0; otherwise
    // font_matrix_ keeps its initial value.
    if (m.size() == 6) {
      double v[6];
      bool finite = true;
      for (std::size_t i = 0; i < 6; ++i) {
        v[i] = m.at(i).as_number().value_or(0);
        finite = finite && std::isfinite(v[i]);
      }
      if (finite) font->font_matrix_ = Affine{v[0], v[1], v[2], v[3], v[4], v[5]};
    }
    return font;
  }
  const Object fd = font_descriptor(font->dict_);
  // The first stream found decides the kind, in the order FontFile2, FontFile3, FontFile.
  if (Object f2 = fd.get("FontFile2"); f2.is_stream()) {
    font->program_kind_ = FontProgramKind::TrueType;
    font->program_stream_ = f2;
  } else if (Object f3 = fd.get("FontFile3"); f3.is_stream()) {
    font->program_kind_ =
        f3.get("Subtype").is_name("OpenType") ? FontProgramKind::OpenType : FontProgramKind::Cff;
    font->program_stream_ = f3;
  } else if (fd.get("FontFile").is_stream()) {
    // Only the kind is recorded here, without a stream, so program() returns null for Type1.
    font->program_kind_ = FontProgramKind::Type1;
  }
  return font;
}

LoadedFont::~LoadedFont() {
  if (desc_ != nullptr) guarded_quiet([&](fz_context* ctx) { pdf_drop_font(ctx, desc_of(desc_)); });
}

bool LoadedFont::vertical() const { return desc_of(desc_)->wmode != 0; }

std::shared_ptr<const std::vector<std::uint8_t>> LoadedFont::program() const {
  // The cache holds an optional pointer, so a null result is remembered too and a failed decode is
  // not tried again.
  if (program_) return *program_;
  std::shared_ptr<const std::vector<std::uint8_t>> bytes;
  if (program_kind_ == FontProgramKind::TrueType || program_kind_ == FontProgramKind::Cff ||
      program_kind_ == FontProgramKind::OpenType) {
    auto data = program_stream_.decode_stream(limits::kMaxFontProgramBytes);
    if (data && !data->empty())
      bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(*data));
  }
  program_ = bytes;
  return bytes;
}

// Outlines are scaled to 1000 units per em. The result is empty for a Type3 font, a missing
// fz_font, a MuPDF error or an outline over the point limit, so a caller cannot tell these from a
// blank glyph.
Path LoadedFont::glyph_outline(std::uint32_t glyph_id) const {
  OutlineSink out;
  if (type3_) return {};
  fz_font* font = desc_of(desc_)->font;
  if (font == nullptr) return {};
  // The null entries are optional callbacks; MuPDF then expresses those segments through the basic
  // ones, so a rectangle arrives as a move, lines and a close.
  static const fz_path_walker walker = {walk_move, walk_line, walk_curve, walk_close,
                                        walk_quad, nullptr,   nullptr,    nullptr};
  // Kept outside the guarded body so that the path can still be dropped when the walk raises an
  // error.
  fz_path* path = nullptr;
  auto status = guarded([&](fz_context* ctx) {
    path = fz_outline_glyph(ctx, font, static_cast<int>(glyph_id), fz_scale(1000, 1000));
    if (path != nullptr) fz_walk_path(ctx, path, &walker, &out);
  });
  if (path != nullptr) guarded_quiet([&](fz_context* ctx) { fz_drop_path(ctx, path); });
  if (!status || out.failed) return {};
  return std::move(out.path);
}

// Needs s < end, since the first byte may be read directly and the clamp needs an upper bound of
// at least 1. Without an encoding CMap a code is one byte.
std::size_t LoadedFont::decode_code(const unsigned char* s, const unsigned char* end,
                                    std::uint32_t& code) const {
  unsigned int cpt = 0;
  pdf_cmap* cmap = desc_of(desc_)->encoding;
  int n = 1;
  if (cmap != nullptr) {
    n = pdf_decode_cmap(cmap, const_cast<unsigned char*>(s), const_cast<unsigned char*>(end), &cpt);
  } else {
    cpt = *s;
  }
  code = cpt;
  // At least one byte is consumed, so a scanning loop moves on, and no more than remain: with 2
  // bytes left, n = 0 becomes 1 and n = 3 becomes 2.
  return static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(n, 1, end - s));
}

int LoadedFont::cid_of(std::uint32_t code) const {
  pdf_cmap* cmap = desc_of(desc_)->encoding;
  if (cmap == nullptr) return static_cast<int>(code);
  // An unmapped code gives a negative cid, which unicode_text answers with empty text.
  return pdf_lookup_cmap(cmap, code);
}

std::uint32_t LoadedFont::glyph_of(int cid) const {
  // Starting from cid makes the identity mapping the fallback when the lookup raises an error; a
  // negative result ends up as glyph 0.
  int gid = cid;
  guarded_quiet([&](fz_context* ctx) { gid = pdf_font_cid_to_gid(ctx, desc_of(desc_), cid); });
  return static_cast<std::uint32_t>(std::max(gid, 0));
}

std::string LoadedFont::unicode_text(int cid) const {
  pdf_font_desc* d = desc_of(desc_);
  std::string out;
  if (cid < 0) return out;
  // UTF-8 of one scalar; surrogates and values past U+10FFFF are no text.
  auto append = [&out](int c) {
    if (c <= 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return;
    text::append_utf8(out, static_cast<std::uint32_t>(c));
  };
  if (d->to_unicode != nullptr) {
    // The reader keeps at most PDF_MRANGE_CAP scalars per code; the buffer has room to spare.
    int buf[8 * PDF_MRANGE_CAP];
    const int n = pdf_lookup_cmap_full(d->to_unicode, static_cast<unsigned int>(cid), buf);
    for (int i = 0; i < std::min(n, 8 * PDF_MRANGE_CAP); ++i) append(buf[i]);
    // The second table is used only when the first gave no usable scalar. An entry holding nothing
    // but a surrogate, for example, leaves out empty and falls through.
    if (!out.empty()) return out;
  }
  if (static_cast<std::size_t>(cid) < d->cid_to_ucs_len) append(d->cid_to_ucs[cid]);
  return out;
}

// Width in thousandths of an em, or 0 when the lookup raises an error.
double LoadedFont::advance(int cid) const {
  double w = 0;
  guarded_quiet([&](fz_context* ctx) { w = pdf_lookup_hmtx(ctx, desc_of(desc_), cid).w; });
  return w;
}

void LoadedFont::vertical_metrics(int cid, double& vx, double& vy, double& w) const {
  // Zeroed first because guarded_quiet leaves the outputs untouched when the lookup fails.
  vx = 0;
  vy = 0;
  w = 0;
  guarded_quiet([&](fz_context* ctx) {
    pdf_vmtx v = pdf_lookup_vmtx(ctx, desc_of(desc_), cid);
    vx = v.x;
    vy = v.y;
    w = v.w;
  });
}

}  // namespace tunsel::platform::pdf
