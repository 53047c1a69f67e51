/*
 * Measures the objects of a recorded page and reports low-resolution images, unwanted colours,
 * thin lines, white overprint, small multi-ink text and text outside the trim. The work has two
 * phases that share a PageObjectTally: measure_object_boxes walks the display list, groups and
 * tiling cells included, and fills the tally; check_page_objects then turns it into findings.
 * Problems are gathered in box groups that count each object but merge boxes lying close together,
 * so a page full of small glyphs gives one finding with a few boxes. Limits are copied from the
 * profile into the tally before the walk, because the measuring step reads them there.
 */
#include "tunsel/preflight/page_objects.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <fmt/format.h>

#include "platform/text/number_form.h"
#include "stroke_width.h"
#include "tunsel/preflight/spot_names.h"

namespace tunsel::preflight {
namespace {

using platform::text::shortest_decimal;

constexpr double kMergeDistancePt = 2;
constexpr double kTrimTolerancePt = 0.25;
// An ink below this amount does not count towards multi-ink text, so a faint tint is ignored.
constexpr float kSmallTextInkMin = 0.05f;
// From this amount of the fourth colorant on, small text in several inks is called rich black.
constexpr float kRichBlackMin = 0.8f;

// The smaller of two numbers where a NaN never replaces a number.
double lower(double a, double b) { return std::isnan(b) ? a : std::isnan(a) ? b : std::min(a, b); }
double upper(double a, double b) { return std::isnan(b) ? a : std::isnan(a) ? b : std::max(a, b); }

// Built on lower and upper so that one NaN edge cannot spoil a group's box for all later objects.
Rect united(const Rect& a, const Rect& b) {
  return {lower(a.x0, b.x0), lower(a.y0, b.y0), upper(a.x1, b.x1), upper(a.y1, b.y1)};
}

// Boxes that only share an edge do not overlap, and neither does a box of zero width or height.
bool overlaps_with_area(const Rect& a, const Rect& b) {
  return std::min(a.x1, b.x1) > std::max(a.x0, b.x0) && std::min(a.y1, b.y1) > std::max(a.y0, b.y0);
}

// The low edges belong to the box and the high edges do not, so a point on the border of two
// adjoining boxes lies in just one of them.
bool holds_point(const Rect& r, double x, double y) {
  return r.x0 <= x && x < r.x1 && r.y0 <= y && y < r.y1;
}

bool finite(const Rect& r) {
  return std::isfinite(r.x0) && std::isfinite(r.y0) && std::isfinite(r.x1) && std::isfinite(r.y1);
}

double vector_length(double x, double y) { return std::hypot(x, y); }

// The paint that decides an item's kind: a stencil's own paint, otherwise the item's.
const ItemPaint& effective_paint(const DisplayItem& item) {
  if (const StencilPaint* stencil = item.paint.stencil()) return stencil->paint;
  return item.paint;
}

// The item's box for the tally, or none when it is skipped.
std::optional<Rect> item_box(const PageObjectTally& tally, const DisplayItem& item,
                             const ClipTable& clips, const WalkContext& context) {
  Rect box;
  // Inside a tiling cell the item's own box is in cell coordinates and says nothing about the
  // page. The box of the tiled area stands in for it, and the clip is left out.
  if (context.override_box) {
    box = *context.override_box;
  } else {
    box = item.bbox;
    if (item.clip && *item.clip < clips.size()) {
      const Rect& c = clips[*item.clip].bbox;
      box = {std::max(box.x0, c.x0), std::max(box.y0, c.y0), std::min(box.x1, c.x1),
             std::min(box.y1, c.y1)};
    }
  }
  const Rect& p = tally.page;
  // The item's coordinate comes first in each min and max because these return their first
  // argument when a NaN is involved. A NaN in the item's box thus survives to the finite test and
  // the item is skipped.
  box = {std::max(box.x0, p.x0), std::max(box.y0, p.y0), std::min(box.x1, p.x1),
         std::min(box.y1, p.y1)};
  // An item off the page would get its edges reversed by the cut. It is collapsed to zero size
  // instead, and the bleed test below then judges its position.
  box.x1 = std::max(box.x1, box.x0);
  box.y1 = std::max(box.y1, box.y0);
  if (!finite(box) || box.x0 > box.x1 || box.y0 > box.y1) return std::nullopt;
  const Rect& b = tally.bleed;
  // Touching the bleed box is enough to be kept; only an item wholly beyond one of its sides is
  // skipped.
  if (box.x1 < b.x0 || box.x0 > b.x1 || box.y1 < b.y0 || box.y0 > b.y1) return std::nullopt;
  return box;
}

void tally_color(PageObjectTally& tally, const DisplayItem& item, const Rect& box) {
  ColorObjectGroup* group = nullptr;
  switch (item.color_family) {
    case ColorFamily::Gray: group = &tally.gray; break;
    case ColorFamily::Rgb: group = &tally.rgb; break;
    case ColorFamily::Lab: group = &tally.lab; break;
    // Spot objects need only their boxes. The names in the finding come from the page's colorant
    // table, and images and glyphs are not counted apart.
    case ColorFamily::Spot: merge_nearby_boxes(tally.spots, box); return;
    // Items of any other colour family, CMYK among them, have no finding of this kind.
    default: return;
  }
  merge_nearby_boxes(group->group, box);
  if (item.paint.kind() == PaintKind::Image) ++group->images;
  const auto* fill = std::get_if<FillShape>(&item.shape);
  if (fill != nullptr && fill->glyph) ++group->glyphs;
}

// Makes two independent tests on one glyph: whether it is small and printed in several inks, and
// whether it sticks out over the trim edge. Only flat ink is examined.
void tally_glyph(PageObjectTally& tally, const DisplayItem& item, const FillShape& fill,
                 const Rect& box, const WalkContext& context) {
  const ItemPaint& paint = item.paint;
  const PaintKind kind = paint.kind();
  if (kind != PaintKind::InkColor && kind != PaintKind::AllColorants) return;
  const Affine m = compose(fill.transform, context.transform);
  // Glyph outlines are scaled from units of a thousandth of the text size, so the length of the
  // vertical unit vector times 1000 is the size in points. With c 0 and d 0.012 the text is 12 pt.
  const double size = 1000 * vector_length(m.c, m.d);
  if (tally.small_text_pt > size) {
    // Only colorants 0 to 3, the process inks, are looked at; spot inks do not make text
    // multi-ink. If a colorant occurs twice, its larger amount counts.
    float amounts[4] = {};
    if (kind == PaintKind::AllColorants) {
      for (float& a : amounts) a = paint.inks()->every_amount();
    } else {
      for (const InkPair& pair : paint.inks()->pairs()) {
        if (pair.colorant < 4)
          amounts[pair.colorant] = std::max(amounts[pair.colorant], pair.amount);
      }
    }
    int inks = 0;
    for (float a : amounts) inks += a >= kSmallTextInkMin ? 1 : 0;
    // One ink cannot go out of register with itself, so at least two are needed. Amounts of 0.6,
    // 0.4, 0.4 and 1 make rich black text, while 0, 1, 1 and 0 make multi-ink text.
    if (inks >= 2) {
      merge_nearby_boxes(amounts[3] >= kRichBlackMin ? tally.rich_black_text : tally.multi_ink_text,
                         box);
    }
  }
  const Rect& t = tally.trim;
  // The tolerance lets outlines touch the edge slightly. With the trim at 10, a glyph starting at
  // 9.8 is accepted and one starting at 9.7 is beyond.
  const bool beyond = box.x0 < t.x0 - kTrimTolerancePt || box.y0 < t.y0 - kTrimTolerancePt ||
                      box.x1 > t.x1 + kTrimTolerancePt || box.y1 > t.y1 + kTrimTolerancePt;
  if (!beyond) return;
  const Rect& z = tally.zone;
  const double cx = (box.x0 + box.x1) / 2, cy = (box.y0 + box.y1) / 2;
  // The zone is the trim box grown by the minimum bleed. Text wholly outside it, such as a
  // printer's note in the margin, is not reported. The centre test catches boxes of zero width or
  // height, which never overlap with area.
  if (overlaps_with_area(box, z) || holds_point(z, cx, cy))
    merge_nearby_boxes(tally.outside_trim, box);
}

void tally_stroke(PageObjectTally& tally, const DisplayItem& item, const StrokeShape& stroke,
                  const Rect& box, const WalkContext& context) {
  if (item.paint.kind() != PaintKind::InkColor) return;
  const Affine m = compose(stroke.transform, context.transform);
  // Stands in for a stroke without a path, so the width factor can be asked for in the same way.
  static const Path kEmpty;
  const double k = detail::stroke_width_factor(m, stroke.path ? *stroke.path : kEmpty);
  // A negative width counts as 0. A zero-width line is therefore a hairline under any positive
  // limit.
  const double w = std::max(stroke.stroke.width, 0.0) * k;
  // Written as a negated comparison so that a NaN width also leaves here.
  if (!(tally.hairline_pt > w)) return;
  // The count is still 0 for the first hairline, which sets the minimum. This must run before the
  // merge below raises the count.
  if (tally.hairlines.count == 0 || w < tally.thinnest_hairline) tally.thinnest_hairline = w;
  merge_nearby_boxes(tally.hairlines, box);
}

void tally_image(PageObjectTally& tally, const DisplayItem& item, const ImageRectShape& shape,
                 const Rect& box, const WalkContext& context) {
  const PaintKind kind = item.paint.kind();
  if (kind != PaintKind::Image && kind != PaintKind::Stencil) return;
  const Affine m = compose(shape.transform, context.transform);
  // The lengths of the transformed unit vectors are the page size of one pixel in each direction,
  // and this holds for rotated images too. A step of 0.48 pt gives 72 / 0.48 = 150 ppi.
  const double step_x = vector_length(m.a, m.b);
  const double step_y = vector_length(m.c, m.d);
  // Keeps a degenerate image out of the list, where it would give an infinite or undefined
  // resolution.
  if (!std::isfinite(step_x) || !std::isfinite(step_y) || !(step_x > 0) || !(step_y > 0)) return;
  ImageRecord record;
  record.box = box;
  record.ppi_x = 72 / step_x;
  record.ppi_y = 72 / step_y;
  record.width_px = shape.width;
  record.height_px = shape.height;
  if (const ImagePaint* image = item.paint.image()) record.object = image->source;
  tally.images.push_back(record);
}

// Finds objects that overprint yet add no ink, so they vanish in print. Items that knock out or
// have no opacity are not concerned, and a stencil is judged by the paint it lets through.
void tally_white_overprint(PageObjectTally& tally, const DisplayItem& item, const Rect& box) {
  if (item.knockout || !(item.opacity > 0)) return;
  const ItemPaint& paint = effective_paint(item);
  if (paint.kind() != PaintKind::InkColor) return;
  const auto pairs = paint.inks()->pairs();
  for (const InkPair& pair : pairs) {
    if (pair.amount > 0) return;
  }
  merge_nearby_boxes(tally.white_overprint, box);
  // Counts the objects that name no colorant at all, a subset of the group. The others name
  // colorants but with amounts of zero.
  if (pairs.empty()) ++tally.paint_nothing;
}

// Finding helpers.

struct Emit {
  const Profile& profile;
  std::uint64_t page;
  std::vector<PreflightFinding>& out;

  PreflightFinding& add(CheckId code, Severity severity, std::string message) {
    return append_finding(out, code, severity, page, std::move(message));
  }
};

PageBox rounded(const Rect& r) { return rounded_page_box(r.x0, r.y0, r.x1, r.y1); }

void set_boxes(PreflightFinding& f, const BoxGroup& group) {
  if (group.bbox) f.bbox = rounded(*group.bbox);
  // A single box would only repeat the group's overall box, so the list is filled from two boxes
  // on.
  if (group.boxes.size() >= 2) {
    for (const Rect& r : group.boxes) f.boxes.push_back(rounded(r));
  }
}

const char* one_or_many(std::uint64_t n, const char* one, const char* many) {
  return n == 1 ? one : many;
}

std::string no_decimals(double v) { return shortest_decimal(std::round(v)); }

// Makes one finding for each image below the limit, unlike the other checks, which make one for a
// whole group.
void emit_images(const PageObjectTally& tally, Emit& emit, Severity severity) {
  const Profile& profile = emit.profile;
  for (const ImageRecord& image : tally.images) {
    // The weaker direction decides: an image with 300 ppi across and 150 ppi down is judged as
    // 150.
    const double q = std::isnan(image.ppi_x) ? image.ppi_x : std::min(image.ppi_x, image.ppi_y);
    // Rounding removes the noise of the division before the comparison. A result of 299.9996
    // becomes 300 and meets a limit of 300.
    const double rounded_q = round_to_step(q, 0.001);
    if (!(profile.image_ppi > rounded_q)) continue;
    // Below the profile's error limit the finding is an Error, whatever severity the profile gives
    // this check.
    const Severity s = q < profile.image_ppi_error ? Severity::Error : severity;
    // The message rounds the resolution down. An image at 299.7 is shown as 299 and not as 300,
    // which would seem to meet a limit of 300.
    PreflightFinding& f = emit.add(
        CheckId::ImageResolution, s,
        fmt::format("An image has {} ppi on the page ({} x {} pixels). The {} profile asks for {} "
                    "ppi.",
                    shortest_decimal(std::floor(rounded_q)), image.width_px, image.height_px,
                    profile.name, no_decimals(profile.image_ppi)));
    f.bbox = rounded(image.box);
    f.values.emplace_back("ppi", FindingValue::number(rounded_q));
    f.values.emplace_back("ppi_x", FindingValue::number(round_to_step(image.ppi_x, 0.001)));
    f.values.emplace_back("ppi_y", FindingValue::number(round_to_step(image.ppi_y, 0.001)));
    f.values.emplace_back("width_px", FindingValue::count(image.width_px));
    f.values.emplace_back("height_px", FindingValue::count(image.height_px));
    f.values.emplace_back("limit_ppi", FindingValue::number(profile.image_ppi));
    // An image with its own PDF object is named in reference form, such as 12 0 R. One without an
    // object is called inline.
    f.values.emplace_back(
        "object", FindingValue::text(image.object ? fmt::format("{} {} R", image.object->number,
                                                                image.object->generation)
                                                  : std::string("inline")));
  }
}

// Builds a text such as "5 objects (2 images, 1 glyph) are in RGB." followed by the given
// sentence. The bracket is left out when there are neither images nor glyphs; the remaining
// objects are counted only in the total.
void emit_color(const ColorObjectGroup& g, CheckId code, const char* word, const char* sentence,
                Emit& emit) {
  const auto severity = emit.profile.severity_of(code);
  if (!severity || g.group.count == 0) return;
  std::string parts;
  if (g.images != 0 || g.glyphs != 0) {
    std::string inner;
    if (g.images != 0) inner = count_noun(g.images, "image", "images");
    if (g.glyphs != 0) {
      if (!inner.empty()) inner += ", ";
      inner += count_noun(g.glyphs, "glyph", "glyphs");
    }
    parts = " (" + inner + ")";
  }
  const std::uint64_t n = g.group.count;
  PreflightFinding& f =
      emit.add(code, *severity,
               fmt::format("{}{} {} in {}. {}", count_noun(n, "object", "objects"), parts,
                           one_or_many(n, "is", "are"), word, sentence));
  set_boxes(f, g.group);
  f.values.emplace_back("objects", FindingValue::count(n));
  f.values.emplace_back("images", FindingValue::count(g.images));
  f.values.emplace_back("glyphs", FindingValue::count(g.glyphs));
}

void emit_spots(const PageObjectTally& tally, const ColorantTable& colorants, Emit& emit) {
  const auto severity = emit.profile.severity_of(CheckId::SpotColors);
  if (!severity) return;
  // The names come from the page's colorant table and not from the tally. A spot colour that no
  // measured object uses is still listed, and the finding may then have no box.
  std::vector<std::string> spots;
  for (const Colorant& c : colorants.colorants()) {
    if (c.spot) spots.push_back(c.name);
  }
  if (spots.empty()) return;
  std::string names;
  for (std::size_t i = 0; i < spots.size(); ++i) names += (i ? ", " : "") + spots[i];
  PreflightFinding& f =
      emit.add(CheckId::SpotColors, *severity,
               "The page uses " + count_noun(spots.size(), "spot color", "spot colors") + ": " +
                   names + ".");
  set_boxes(f, tally.spots);
  // The technical names have to be picked out before the next line moves spots away.
  std::vector<std::string> technical = technical_spot_names(spots);
  f.values.emplace_back("spots", FindingValue::text_list(std::move(spots)));
  f.values.emplace_back("technical", FindingValue::text_list(std::move(technical)));
}

}  // namespace

// Adds one object to a group. The count and the overall box always take it in, while the list of
// boxes joins it to the first box within 2 pt or starts a new one. A box ending at x 10 takes in
// an object at the same height that starts at 11.5, but not one that starts at 12. Boxes that come
// to overlap through later growth are not joined, so the result depends on the order of the
// objects.
void merge_nearby_boxes(BoxGroup& group, const Rect& r) {
  group.count += 1;
  group.bbox = group.bbox ? united(*group.bbox, r) : r;
  const Rect grown{r.x0 - kMergeDistancePt, r.y0 - kMergeDistancePt, r.x1 + kMergeDistancePt,
                   r.y1 + kMergeDistancePt};
  const double cx = (r.x0 + r.x1) / 2, cy = (r.y0 + r.y1) / 2;
  for (Rect& b : group.boxes) {
    if (overlaps_with_area(b, grown) || holds_point(b, cx, cy)) {
      b = united(b, r);
      return;
    }
  }
  if (group.boxes.size() >= kMaxGroupBoxes) {
    // When the list is full, the last box absorbs whatever fits nowhere else. The list stays
    // bounded and its boxes still cover all objects, though the last one may become large.
    group.boxes.back() = united(group.boxes.back(), r);
  } else {
    group.boxes.push_back(r);
  }
}

// Fills the tally from a list of items and calls itself for groups and tiling cells. Items whose
// box is empty of meaning or outside the bleed are dropped first, together with everything inside
// them.
void measure_object_boxes(PageObjectTally& tally, std::span<const DisplayItem> items,
                          const ClipTable& clips, const WalkContext& context) {
  for (const DisplayItem& item : items) {
    const std::optional<Rect> box = item_box(tally, item, clips, context);
    if (!box) continue;
    if (const GroupPaint* group = item.paint.group()) {
      // A group is only a container: its members are tallied and the group itself is not. They
      // share the clip table and the context of their parent.
      measure_object_boxes(tally, group->items, clips, context);
      continue;
    }
    // The cell is walked once, however often it repeats on the page, so its objects count once.
    // Its items refer to the cell's own clip table, not to the page's. The pattern matrix is
    // joined to the outer transform so that text sizes, line widths and resolutions come out in
    // page units.
    if (const TilingPaint* tiling = effective_paint(item).tiling()) {
      WalkContext cell;
      cell.override_box = *box;
      cell.transform = compose(tiling->matrix, context.transform);
      measure_object_boxes(tally, tiling->cell.items, tiling->cell.clips, cell);
      continue;
    }
    tally_color(tally, item, *box);
    if (const auto* fill = std::get_if<FillShape>(&item.shape); fill != nullptr && fill->glyph) {
      tally_glyph(tally, item, *fill, *box, context);
    } else if (const auto* stroke = std::get_if<StrokeShape>(&item.shape)) {
      tally_stroke(tally, item, *stroke, *box, context);
    } else if (const auto* image = std::get_if<ImageRectShape>(&item.shape)) {
      tally_image(tally, item, *image, *box, context);
    }
    tally_white_overprint(tally, item, *box);
  }
}

// Sets up the boxes and limits, measures the page and then writes the findings in a fixed order of
// checks. The measuring is done in full even when the profile turns some checks off; the severity
// is looked up only when findings are written.
void check_page_objects(const RecordedPage& page, const TrimBleedBoxes& boxes,
                        const Profile& profile, std::uint64_t page_number,
                        std::vector<PreflightFinding>& findings) {
  PageObjectTally tally;
  tally.page = rect_of(boxes.page);
  // A page without a bleed or trim box uses the page box in its place. Without a trim box, text is
  // therefore measured against the page edge.
  tally.bleed = boxes.bleed ? rect_of(*boxes.bleed) : tally.page;
  tally.trim = boxes.trim ? rect_of(*boxes.trim) : tally.page;
  // Converts millimetres to points: a minimum bleed of 3 mm is 3 / 25.4 * 72, or about 8.5 pt.
  const double m = profile.min_bleed_mm / 25.4 * 72;
  tally.zone = {tally.trim.x0 - m, tally.trim.y0 - m, tally.trim.x1 + m, tally.trim.y1 + m};
  tally.hairline_pt = profile.hairline_pt;
  tally.small_text_pt = profile.small_text_pt;
  measure_object_boxes(tally, page.display_list.items, page.display_list.clips, WalkContext{});

  Emit emit{profile, page_number, findings};
  if (auto s = profile.severity_of(CheckId::ImageResolution)) emit_images(tally, emit, *s);
  emit_color(tally.rgb, CheckId::RgbColor, "RGB",
             "The RIP converts them to CMYK, and the colors can change.", emit);
  emit_color(tally.lab, CheckId::LabColor, "Lab",
             "The RIP converts them to CMYK, and the colors can change.", emit);
  emit_color(tally.gray, CheckId::GrayColor, "gray", "They print with black ink only.", emit);
  emit_spots(tally, page.colorants, emit);

  if (auto s = profile.severity_of(CheckId::Hairline); s && tally.hairlines.count > 0) {
    const std::uint64_t n = tally.hairlines.count;
    // The message gives the thinnest line to 0.01 pt and the value below to 0.001 pt: a line of
    // 0.0734 pt appears as 0.07 and as 0.073.
    PreflightFinding& f = emit.add(
        CheckId::Hairline, *s,
        fmt::format("{} {} thinner than {} pt (the thinnest is {} pt). {} can disappear in print.",
                    count_noun(n, "line", "lines"), one_or_many(n, "is", "are"),
                    shortest_decimal(profile.hairline_pt),
                    shortest_decimal(round_to_step(tally.thinnest_hairline, 0.01)),
                    one_or_many(n, "It", "They")));
    set_boxes(f, tally.hairlines);
    f.values.emplace_back("lines", FindingValue::count(n));
    f.values.emplace_back("thinnest_pt",
                          FindingValue::number(round_to_step(tally.thinnest_hairline, 0.001)));
    f.values.emplace_back("limit_pt", FindingValue::number(profile.hairline_pt));
  }
  if (auto s = profile.severity_of(CheckId::WhiteOverprint); s && tally.white_overprint.count > 0) {
    const std::uint64_t n = tally.white_overprint.count;
    PreflightFinding& f =
        emit.add(CheckId::WhiteOverprint, *s,
                 fmt::format("{} that {} no ink {} overprint on. {} in print.",
                             count_noun(n, "white object", "white objects"),
                             one_or_many(n, "paints", "paint"), one_or_many(n, "has", "have"),
                             one_or_many(n, "It disappears", "They disappear")));
    set_boxes(f, tally.white_overprint);
    f.values.emplace_back("objects", FindingValue::count(n));
    f.values.emplace_back("paint_nothing", FindingValue::count(tally.paint_nothing));
  }
  if (auto s = profile.severity_of(CheckId::RichBlackText)) {
    // Two groups share one check and can give two findings. Rich black takes the profile's
    // severity, while other multi-ink text is always Info.
    const std::pair<const BoxGroup*, bool> groups[] = {{&tally.rich_black_text, true},
                                                       {&tally.multi_ink_text, false}};
    for (const auto& [group, rich] : groups) {
      if (group->count == 0) continue;
      const std::uint64_t n = group->count;
      PreflightFinding& f = emit.add(
          CheckId::RichBlackText, rich ? *s : Severity::Info,
          fmt::format(
              "{} of text below {} pt {} in {}. If the plates are not in register, the "
              "text is blurred.",
              count_noun(n, "glyph", "glyphs"), shortest_decimal(profile.small_text_pt),
              one_or_many(n, "is", "are"),
              rich ? "rich black (black and other process inks)" : "more than one process ink"));
      set_boxes(f, *group);
      f.values.emplace_back("glyphs", FindingValue::count(n));
      f.values.emplace_back("rich_black", FindingValue::flag(rich));
      f.values.emplace_back("limit_pt", FindingValue::number(profile.small_text_pt));
    }
  }
  if (auto s = profile.severity_of(CheckId::ContentOutsideTrim);
      s && tally.outside_trim.count > 0) {
    const std::uint64_t n = tally.outside_trim.count;
    PreflightFinding& f = emit.add(
        CheckId::ContentOutsideTrim, *s,
        fmt::format("{} of text {} the trim edge or {} in the bleed. {} cut.",
                    count_noun(n, "glyph", "glyphs"), one_or_many(n, "crosses", "cross"),
                    one_or_many(n, "lies", "lie"), one_or_many(n, "It will be", "They will be")));
    set_boxes(f, tally.outside_trim);
    f.values.emplace_back("glyphs", FindingValue::count(n));
    // False tells the reader that the page had no trim box and that the page box was used for the
    // test.
    f.values.emplace_back("trim_box", FindingValue::flag(boxes.trim.has_value()));
  }
}

}  // namespace tunsel::preflight
