/*
 * Turns a glyph and its transform into a hinted FreeType outline plus the placement that remains
 * once the size is taken out. A lookup first rejects transforms it cannot hint under, then builds
 * a key from the font and the pixel sizes. It tries its own table, then the outlines shared
 * through the font, and draws only when both miss. Drawing goes through one sized face per key,
 * whose outline callbacks fill a path. Failures are stored like results. The glyph box helper runs
 * the same lookup and measures the placed outline.
 */
#include "raster/glyph_cache.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "../glyph/freetype_library.h"
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include "../glyph/hinted_outlines.h"
#include "tunsel/limits.h"

namespace tunsel {

// A FreeType face sized for one key; `failed` marks a face that could not be made.
struct GlyphOutlineCache::Instance {
  // Declared before the face so that it is destroyed after it: members go in reverse order.
  std::shared_ptr<const std::vector<std::uint8_t>> data;  // the bytes the face reads
  glyph::FaceHolder face;
  bool failed = true;
  bool hints = false;
};

struct GlyphOutlineCache::Library {
  glyph::LibraryHolder holder;
};

namespace {

std::uint64_t mix(std::uint64_t h, std::uint64_t v) {
  h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
  return h;
}

// True when the face's hinting does something: CFF outlines always carry hints for
// FreeType's CFF engine; TrueType fonts hint only with a font or control program.
bool face_hints(FT_Face face, bool cff) {
  if (cff) return true;
  // With no buffer and a length of 0, FreeType only reports the table's size, so nothing is
  // copied; an empty table counts as absent.
  for (FT_ULong tag : {FT_MAKE_TAG('f', 'p', 'g', 'm'), FT_MAKE_TAG('p', 'r', 'e', 'p')}) {
    FT_ULong length = 0;
    if (FT_Load_Sfnt_Table(face, tag, 0, nullptr, &length) == 0 && length > 0) return true;
  }
  return false;
}

// FreeType announces the start of a contour but not its end. The open flag lets the next move-to
// close the contour before it, and draw_glyph closes the last one.
struct OutlineBuilder {
  Path path;
  bool open = false;
};

OutlineBuilder& builder(void* user) { return *static_cast<OutlineBuilder*>(user); }
// FreeType coordinates are 26.6 fixed point, so 96 becomes 1.5 pixels.
Point pt(const FT_Vector* v) { return Point{v->x / 64.0, v->y / 64.0}; }

int move_to(const FT_Vector* to, void* user) {
  auto& b = builder(user);
  if (b.open) b.path.close();
  b.path.move_to(pt(to));
  b.open = true;
  return 0;
}
int line_to(const FT_Vector* to, void* user) {
  builder(user).path.line_to(pt(to));
  return 0;
}
int conic_to(const FT_Vector* control, const FT_Vector* to, void* user) {
  builder(user).path.quad_to(pt(control), pt(to));
  return 0;
}
int cubic_to(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
  builder(user).path.cubic_to(pt(c1), pt(c2), pt(to));
  return 0;
}

// The glyph drawn hinted at the face's current size; null when FreeType fails.
SharedPath draw_glyph(FT_Face face, std::uint32_t glyph_id) {
  if (glyph_id >= static_cast<std::uint32_t>(face->num_glyphs)) return nullptr;
  if (FT_Load_Glyph(face, glyph_id, FT_LOAD_NO_BITMAP | FT_LOAD_NO_AUTOHINT) != 0) return nullptr;
  if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return nullptr;
  static const FT_Outline_Funcs funcs = {move_to, line_to, conic_to, cubic_to, 0, 0};
  OutlineBuilder b;
  try {
    // Every point once, and a move-to and a close per contour: the arrays grow only where
    // quadratic runs gain their implied on-curve points.
    const FT_Outline& source = face->glyph->outline;
    const auto points = static_cast<std::size_t>(std::max<int>(source.n_points, 0));
    const auto contours = static_cast<std::size_t>(std::max<int>(source.n_contours, 0));
    // Four on-curve points make a move, three lines and FreeType's closing line: 5 points, and 6
    // verbs with the close.
    b.path.points.reserve(points + contours);
    b.path.verbs.reserve(points + 2 * contours);
    if (FT_Outline_Decompose(&face->glyph->outline, &funcs, &b) != 0) return nullptr;
    if (b.open) b.path.close();
    return std::make_shared<const Path>(std::move(b.path));
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

std::size_t GlyphOutlineCache::InstanceHash::operator()(const InstanceKey& k) const {
  std::uint64_t h = mix(k.font.lo, k.font.hi);
  h = mix(h, (std::uint64_t{k.x_bits} << 32) | k.y_bits);
  return static_cast<std::size_t>(mix(h, k.snap ? 1 : 0));
}

std::size_t GlyphOutlineCache::OutlineHash::operator()(const OutlineKey& k) const {
  return static_cast<std::size_t>(mix(InstanceHash{}(k.instance), k.glyph_id));
}

GlyphOutlineCache::GlyphOutlineCache() : library_(std::make_unique<Library>()) {}
GlyphOutlineCache::~GlyphOutlineCache() = default;

void GlyphOutlineCache::clear() {
  outlines_.clear();
  instances_.clear();  // the faces go before the library, which stays
  drawn_ = 0;
}

std::optional<GlyphPlacement> GlyphOutlineCache::lookup(const GlyphRef& glyph, const Affine& m,
                                                        bool snap) {
  const GlyphFont* font = glyph.font.get();
  if (font == nullptr || !font->data) return std::nullopt;
  // Lengths of the transformed unit axes, which mirroring and quarter turns leave unchanged. A
  // zero v passes here but is stopped below, either as uneven scaling or by the size check.
  const double h = std::hypot(m.a, m.b);
  const double v = std::hypot(m.c, m.d);
  if (!std::isfinite(h) || !std::isfinite(v) || !std::isfinite(m.e) || !std::isfinite(m.f) ||
      !(h > 0))
    return std::nullopt;
  // Relative to the scale, so the shape tests are equally strict at every size.
  const double tol = h * 1e-6;
  const bool uniform = std::abs(h - v) <= tol;
  if (!uniform && !font->cff) return std::nullopt;
  const bool upright = std::abs(m.b) <= tol && std::abs(m.c) <= tol;
  const bool quarter = std::abs(m.a) <= tol && std::abs(m.d) <= tol;
  if (!upright && !quarter) return std::nullopt;
  const double sx = 1000.0 * h;
  // Nearly equal scales share h, so rounding noise between the axes cannot split one size into two
  // keys.
  const double sy = 1000.0 * (uniform ? h : v);
  // Half the smallest positive float: anything up to this would round to zero in the conversion
  // below.
  const double tiny = std::ldexp(1.0, -150);
  if (!(sx > tiny) || !(sy > tiny)) return std::nullopt;
  const float fx = static_cast<float>(sx);
  const float fy = static_cast<float>(sy);
  if (!std::isfinite(fx) || !std::isfinite(fy) || fx == 0.0f || fy == 0.0f) return std::nullopt;

  const InstanceKey ikey{font->font_key, std::bit_cast<std::uint32_t>(fx),
                         std::bit_cast<std::uint32_t>(fy), snap};
  const OutlineKey okey{ikey, glyph.glyph_id};
  SharedPath outline;
  bool found = false;
  if (!outlines_.empty()) {
    if (auto it = outlines_.find(okey); it != outlines_.end()) {
      // A stored null records an earlier failure, so FreeType is not asked again for this key.
      if (!it->second) return std::nullopt;
      outline = it->second;
      found = true;
    }
  }
  if (!found) {
    const HintedOutlines::Key shared_key{ikey.x_bits, ikey.y_bits, glyph.glyph_id, snap};
    if (font->hinted == nullptr || !font->hinted->find(shared_key, outline)) {
      outline = draw_outline(*font, ikey, glyph.glyph_id);
      if (font->hinted != nullptr) font->hinted->keep(shared_key, outline);
    }
    // Emptied before the insert, so the new entry survives; the local pointer keeps the outline
    // alive meanwhile.
    if (outlines_.size() >= limits::kMaxGlyphOutlines) outlines_.clear();
    outlines_.emplace(okey, outline);
    if (!outline) return std::nullopt;
  }
  const double s = uniform ? h : v;
  GlyphPlacement out;
  out.outline = std::move(outline);
  // The outline is already in pixels, so only direction is left: at 12 pixels per em, a = 0.012
  // and d = -0.012 become 1 and -1.
  out.transform = Affine{m.a / h, m.b / h, m.c / s, m.d / s, m.e, m.f};
  if (snap) {
    // Halves always go up, 2.5 to 3 and -2.5 to -2, so a shift by whole pixels never changes how a
    // glyph rounds.
    out.transform.e = std::floor(m.e + 0.5);
    out.transform.f = std::floor(m.f + 0.5);
  }
  return out;
}

SharedPath GlyphOutlineCache::draw_outline(const GlyphFont& font, const InstanceKey& key,
                                           std::uint32_t glyph_id) {
  // A face is opened and sized once per key. One that fails is kept too, marked failed, so later
  // glyphs return null without another try.
  auto it = instances_.find(key);
  if (it == instances_.end()) {
    if (instances_.size() >= limits::kMaxGlyphInstances) instances_.clear();
    auto inst = std::make_unique<Instance>();
    inst->data = font.data;
    inst->face = glyph::open_face(library_->holder.get(), inst->data->data(), inst->data->size());
    if (inst->face) {
      // FreeType sizes in 26.6 points at 72 dpi, that is pixels per em; taken from the key,
      // so that every renderer hints a size alike, whichever glyph asked first.
      const double sx = std::bit_cast<float>(key.x_bits);
      const double sy = std::bit_cast<float>(key.y_bits);
      // The cap keeps the product at 64,000,000 or less. A size of 12.5 gives 800, while one below
      // 1/128 gives 0 and is refused, since FreeType would replace a zero dimension with the other
      // one.
      const FT_F26Dot6 cw = static_cast<FT_F26Dot6>(std::lround(std::min(sx, 1e6) * 64.0));
      const FT_F26Dot6 ch = static_cast<FT_F26Dot6>(std::lround(std::min(sy, 1e6) * 64.0));
      if (cw > 0 && ch > 0 && FT_Set_Char_Size(inst->face.get(), cw, ch, 72, 72) == 0) {
        inst->failed = false;
        inst->hints = face_hints(inst->face.get(), font.cff);
      }
    }
    it = instances_.emplace(key, std::move(inst)).first;
  }
  const Instance& inst = *it->second;
  if (inst.failed || !inst.hints) return nullptr;
  ++drawn_;
  return draw_glyph(inst.face.get(), glyph_id);
}

std::optional<Rect> hinted_glyph_box(GlyphOutlineCache& cache, const DisplayItem& item,
                                     const Affine& page, bool snap) {
  const auto* fill = std::get_if<FillShape>(&item.shape);
  if (fill == nullptr || !fill->glyph) return std::nullopt;
  const Affine& t = fill->transform;
  // Applies the item's transform first and the page's second; swapping them would scale the page
  // offset by the item.
  const Affine m{t.a * page.a + t.b * page.c,          t.a * page.b + t.b * page.d,
                 t.c * page.a + t.d * page.c,          t.c * page.b + t.d * page.d,
                 t.e * page.a + t.f * page.c + page.e, t.e * page.b + t.f * page.d + page.f};
  // Snapping moves the origin by up to half a pixel per axis, so the box fits only a drawing made
  // with the same snap.
  auto hinted = cache.lookup(*fill->glyph, m, snap);
  // A blank glyph has no points and would otherwise return the inverted infinite box.
  if (!hinted || hinted->outline->points.empty()) return std::nullopt;
  const Affine& r = hinted->transform;
  Rect box{INFINITY, INFINITY, -INFINITY, -INFINITY};
  // Control points are included: a Bézier curve lies within their hull, so the box may exceed the
  // ink but never cuts it.
  for (const Point& p : hinted->outline->points) {
    const Point q = r.apply(p);
    box.x0 = std::min(box.x0, q.x);
    box.y0 = std::min(box.y0, q.y);
    box.x1 = std::max(box.x1, q.x);
    box.y1 = std::max(box.y1, q.y);
  }
  return box;
}

}  // namespace tunsel
