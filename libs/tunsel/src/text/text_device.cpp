#include "text/text_device.h"

#include <cmath>
#include <limits>

namespace tunsel::text {
namespace {

using platform::pdf::TextRenderMode;

constexpr double kMinEmVector = 1e-9;
constexpr double kSameDirection = 0.99;
constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

double length(Point v) { return std::sqrt(v.x * v.x + v.y * v.y); }
double dot(Point a, Point b) { return a.x * b.x + a.y * b.y; }

// The reader writes U+FFFD where a font maps a code to nothing usable.
bool has_unicode(std::string_view text) { return !text.empty() && text != kReplacementCharacter; }

// The smallest gap between neighbours of one string, for glyphs [first, end) of `glyphs`:
// end of P to start of Q along P's direction, over pairs where P has an advance and text that
// is not all white space and both run the same way. 0 unless it is finite and above 0.
double run_gap(std::span<const TextGlyph> glyphs) {
  double smallest = std::numeric_limits<double>::infinity();
  for (std::size_t i = 1; i < glyphs.size(); ++i) {
    const TextGlyph& p = glyphs[i - 1];
    const TextGlyph& q = glyphs[i];
    if (!p.has_advance || dot(p.direction, q.direction) <= kSameDirection) continue;
    if (is_white_space_text(p.text)) continue;
    const Point end{p.origin.x + p.advance * p.direction.x, p.origin.y + p.advance * p.direction.y};
    const double gap = dot(p.direction, Point{q.origin.x - end.x, q.origin.y - end.y});
    if (gap < smallest) smallest = gap;
  }
  return std::isfinite(smallest) && smallest > 0 ? smallest : 0.0;
}

}  // namespace

platform::pdf::DeviceTraits TextDevice::traits() const {
  return {.form_groups = false, .form_bbox_clip = false, .clips = false};
}

void TextDevice::show_text(const platform::pdf::ShowText& text) {
  if (text.glyphs == nullptr || text.glyphs->empty()) return;
  const TextRenderMode mode = text.render_mode;
  if (mode == TextRenderMode::Clip) return;
  batch_.clear();
  for (const platform::pdf::ShownGlyph& glyph : *text.glyphs) {
    batch_.push_back({compose(glyph.transform, text.fill.ctm), glyph.text, glyph.advance});
  }
  collect_text_glyph(batch_);
  if (mode == TextRenderMode::FillStroke || mode == TextRenderMode::FillStrokeClip) {
    // The stroke pass of the same operator: the repeat check keeps it from counting twice.
    batch_.clear();
    for (const platform::pdf::ShownGlyph& glyph : *text.glyphs) {
      batch_.push_back({compose(glyph.transform, text.stroke.ctm), glyph.text, glyph.advance});
    }
    collect_text_glyph(batch_);
  }
}

void TextDevice::collect_text_glyph(std::span<const ShownTextGlyph> glyphs) {
  if (glyphs.empty()) return;
  const Signature signature{glyphs.size(), glyphs.front().transform, glyphs.back().transform};
  if (previous_ && *previous_ == signature) return;
  previous_ = signature;

  const std::size_t first = glyphs_.size();
  for (const ShownTextGlyph& glyph : glyphs) {
    if (!has_unicode(glyph.text)) {
      ++without_unicode_;
      continue;
    }
    const Affine& m = glyph.transform;
    const Point origin{m.e, m.f};
    const Point u{1000 * m.a, 1000 * m.b};
    const Point w{1000 * m.c, 1000 * m.d};
    const double u_length = length(u);
    const double w_length = length(w);
    if (!(u_length > kMinEmVector) || !(w_length > kMinEmVector)) continue;
    if (!std::isfinite(origin.x) || !std::isfinite(origin.y)) continue;
    TextGlyph kept;
    kept.text = std::string(glyph.text);
    kept.origin = origin;
    kept.direction = Point{u.x / u_length, u.y / u_length};
    kept.size = w_length;
    if (glyph.advance > 0) {
      kept.has_advance = true;
      kept.advance = glyph.advance / 1000.0 * u_length;
    }
    glyphs_.push_back(std::move(kept));
  }
  const std::span<TextGlyph> added(glyphs_.data() + first, glyphs_.size() - first);
  const double gap = run_gap(added);
  for (TextGlyph& glyph : added) glyph.run_gap = gap;
}

}  // namespace tunsel::text
