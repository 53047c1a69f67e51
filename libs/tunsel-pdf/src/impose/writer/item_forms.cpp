/*
 * Turns source pages and images into forms sized for the job's item box, with rotation, scale and
 * bleed applied. An image item is first drawn into one form, then passed through make_rotated_form
 * and make_bleed_form. Each of these either returns its input or wraps it in a new form that draws
 * the old one as Src, so size and trim box travel along in PlacedForm. Separately,
 * content_aware_item_bleed adds bleed to the pixels of an image item and enlarges its point size
 * to match.
 */
#include "tunsel-pdf/impose/item_forms.h"

#include <cmath>
#include <string>

#include "pdf_objects.h"
#include "tunsel-pdf/content/content_encoder.h"
#include "tunsel-pdf/impose/content_aware_bleed.h"

namespace tunsel::pdf::impose {

using namespace detail;

namespace {

// The gap between 1.0 and the next double, so only a scale equal to 1 up to rounding counts as
// unscaled.
constexpr double kEpsilon = 2.220446049250313e-16;

}  // namespace

// Converts a bleed in points to pixels at the image's own resolution: 300 pixels over 100 pt with
// a 9 pt bleed give 27. The negated comparisons also catch NaN, which yields 0 like a missing
// bleed or side, and huge results stop at the 32-bit maximum.
std::uint64_t item_bleed_pixels(std::uint32_t pixels, double bleed_pt, double side_pt) {
  if (!(bleed_pt > 0) || !(side_pt > 0) || pixels == 0) return 0;
  const double value = std::round(static_cast<double>(pixels) * bleed_pt / side_pt);
  if (!(value > 0)) return 0;
  return value >= 4294967295.0 ? 4294967295u : static_cast<std::uint64_t>(value);
}

// The operations must draw the inner form under the name Src, the only XObject put in the
// resources. Width, height and trim_box are in the new form's coordinates, so callers convert the
// trim box beforehand.
std::expected<PlacedForm, std::string> make_processed_form(
    EditDocument& doc, ObjectId drawn, double width, double height,
    std::span<const ContentOperation> operations, const std::optional<Rect>& trim_box) {
  auto content = encode_content_operations(operations);
  if (!content)
    return std::unexpected("Failed to encode processed form: " + content.error().message);
  auto xobjects = pdf_dict(doc, {{"Src", doc.reference(drawn)}});
  if (!xobjects) return std::unexpected(xobjects.error());
  auto resources = pdf_dict(doc, {{"XObject", *xobjects}});
  if (!resources) return std::unexpected(resources.error());
  auto id = add_form(doc, width, height, std::nullopt, *resources, std::nullopt, *content);
  if (!id) return std::unexpected(id.error());
  return PlacedForm{trim_box, *id, width, height};
}

// The clip rectangle comes before the matrix, so it is measured in the outer form's space and is
// not scaled or flipped with the content. W only takes effect with the next path-painting
// operator, which is why n follows to end the path unpainted. The q and Q pair stops the clip from
// narrowing later placements.
void write_clipped_placement(std::vector<ContentOperation>& operations, const Box& clip,
                             const Affine& m) {
  operations.push_back(op("q"));
  operations.push_back(op("re", {clip.x, clip.y, clip.width, clip.height}));
  operations.push_back(op("W"));
  operations.push_back(op("n"));
  operations.push_back(op_matrix(m));
  operations.push_back(op_do("Src"));
  operations.push_back(op("Q"));
}

std::expected<PlacedForm, std::string> make_rotated_form(EditDocument& doc, const PlacedForm& form,
                                                         bool turn) {
  if (!turn) return form;
  const double w = form.width, h = form.height;
  // A clockwise quarter turn that sends (x, y) to (y, w - x), so the result is h wide and w high.
  // The trim box takes the same path, with its x edges swapped to stay ordered: for w = 200, {10,
  // 5, 180, 95} becomes {5, 20, 95, 190}.
  const std::vector<ContentOperation> ops{op("q"), op_matrix({0, -1, 1, 0, 0, w}), op_do("Src"),
                                          op("Q")};
  std::optional<Rect> trim;
  if (form.trim_box) {
    const auto& t = *form.trim_box;
    trim = Rect{t.y0, w - t.x1, t.y1, w - t.x0};
  }
  return make_processed_form(doc, form.object, h, w, ops, trim);
}

std::expected<PlacedForm, std::string> make_bleed_form(EditDocument& doc, const PlacedForm& form,
                                                       const ImpositionJob& job) {
  const double s = job.source_scaled ? job.source_scale : 1.0;
  const double w = form.width, h = form.height;
  const double W = job.item_width_pt, H = job.item_height_pt, b = job.bleed_pt;
  const BleedType type = job.bleed_type;
  const bool plain = type == BleedType::NoBleed || type == BleedType::BleedIncluded;
  const bool fitted = job.source_sizing == SourceSizing::FitOutputBox &&
                      (job.source_scaled || job.source_scale_axis != SourceScaleAxis::Auto);

  // Nothing to scale, centre or extend, so the form is reused without another wrapper.
  if (plain && !fitted && std::abs(s - 1) <= kEpsilon) return form;

  std::vector<ContentOperation> ops;
  if (type == BleedType::TwoMmMirror) {
    // The source is centred on the trim box, then flipped copies fill four side strips and four
    // corners. Mirror axes lie 0.375 pt inside the trim edges and strips reach 0.5 pt inside, so
    // they overlap the centre and leave no gap at the seam. With b = 6, W = 100 and an unscaled
    // source 100 wide, ox is 6 and L is 6.75: the left strip spans 0 to 6.5 and shows source x
    // from 6.75 down to 0.25.
    const double ox = (W - s * w) / 2 + b, oy = (H - s * h) / 2 + b;
    const double L = 2 * b - ox + 0.75, R = 2 * (b + W) - ox - 0.75;
    const double D = 2 * b - oy + 0.75, U = 2 * (b + H) - oy - 0.75;
    const double e = b + 0.5;
    write_clipped_placement(ops, {b, b, W, H}, {s, 0, 0, s, ox, oy});
    write_clipped_placement(ops, {0, b, e, H}, {-s, 0, 0, s, L, oy});
    write_clipped_placement(ops, {b + W - 0.5, b, e, H}, {-s, 0, 0, s, R, oy});
    write_clipped_placement(ops, {b, 0, W, e}, {s, 0, 0, -s, ox, D});
    write_clipped_placement(ops, {b, b + H - 0.5, W, e}, {s, 0, 0, -s, ox, U});
    write_clipped_placement(ops, {0, 0, e, e}, {-s, 0, 0, -s, L, D});
    write_clipped_placement(ops, {b + W - 0.5, 0, e, e}, {-s, 0, 0, -s, R, D});
    write_clipped_placement(ops, {0, b + H - 0.5, e, e}, {-s, 0, 0, -s, L, U});
    write_clipped_placement(ops, {b + W - 0.5, b + H - 0.5, e, e}, {-s, 0, 0, -s, R, U});
    return make_processed_form(doc, form.object, W + 2 * b, H + 2 * b, ops,
                               Rect{b, b, b + W, b + H});
  }
  if (!plain || fitted) {
    // The source is centred in the item box plus bleed, or in the bare box for NoBleed. A source
    // larger than that gets a negative offset and overhangs equally on both sides. The trim box is
    // set from the item box, replacing the form's own.
    const double m = type == BleedType::NoBleed ? 0.0 : b;
    const double wt = W + 2 * m, ht = H + 2 * m;
    ops = {op("q"), op_matrix({s, 0, 0, s, (wt - s * w) / 2, (ht - s * h) / 2}), op_do("Src"),
           op("Q")};
    return make_processed_form(doc, form.object, wt, ht, ops, Rect{m, m, W + m, H + m});
  }
  // Only a scale is left to apply, so the form's size and its trim box, if there is one, grow by
  // the same factor.
  ops = {op("q"), op_matrix({s, 0, 0, s, 0, 0}), op_do("Src"), op("Q")};
  std::optional<Rect> trim;
  if (form.trim_box) {
    const auto& t = *form.trim_box;
    trim = Rect{t.x0 * s, t.y0 * s, t.x1 * s, t.y1 * s};
  }
  return make_processed_form(doc, form.object, s * w, s * h, ops, trim);
}

std::expected<PlacedForm, std::string> make_image_item_form(
    EditDocument& doc, ImpositionJob& job, std::span<const ImagePlacement> placements, double width,
    double height) {
  // The job is given the size as it will be after the turn, and before make_bleed_form reads the
  // job's scale and sizing.
  if (job.items_rotated) {
    job.set_source_size(height, width);
  } else {
    job.set_source_size(width, height);
  }
  Object xobjects = doc.new_dict();
  std::vector<ContentOperation> ops;
  for (std::size_t i = 0; i < placements.size(); ++i) {
    const std::string name = "Im" + std::to_string(i);
    if (auto set = put(xobjects, name, doc.reference(placements[i].image)); !set) {
      return std::unexpected(set.error());
    }
    ops.push_back(op("q"));
    ops.push_back(op_matrix(placements[i].matrix));
    ops.push_back(op_do(name));
    ops.push_back(op("Q"));
  }
  auto content = encode_content_operations(ops);
  if (!content) {
    return std::unexpected("Failed to encode image form content: " + content.error().message);
  }
  auto resources = pdf_dict(doc, {{"XObject", xobjects}});
  if (!resources) return std::unexpected(resources.error());
  auto id = add_form(doc, width, height, std::nullopt, *resources, std::nullopt, *content);
  if (!id) return std::unexpected(id.error());
  auto turned =
      make_rotated_form(doc, PlacedForm{std::nullopt, *id, width, height}, job.items_rotated);
  if (!turned) return std::unexpected(turned.error());
  return make_bleed_form(doc, *turned, job);
}

std::expected<ImageItem, std::string> content_aware_item_bleed(ImageItem item,
                                                               const ImpositionJob& job) {
  if (item.kind == ImageItemKind::Jpeg) return item;
  // Bleed is added before any turn, so for rotated items the pixel width runs along the item's
  // height. A rotated 100 by 50 pt item measures gx against 50.
  const double item_w = job.items_rotated ? job.item_height_pt : job.item_width_pt;
  const double item_h = job.items_rotated ? job.item_width_pt : job.item_height_pt;
  const std::uint64_t gx = item_bleed_pixels(item.width_px, job.bleed_pt, item_w);
  const std::uint64_t gy = item_bleed_pixels(item.height_px, job.bleed_pt, item_h);
  const RasterColor color = item.rgb ? RasterColor::Rgb : RasterColor::Gray;
  const RasterMargins margins{gx, gx, gy, gy};
  // The mirrored growth is the fallback for what the content-aware one refuses.
  auto grown = build_content_aware_bleed(item.data, item.width_px, item.height_px, color, margins);
  if (!grown)
    grown = mirror_extend_raster(item.data, item.width_px, item.height_px, color, margins);
  if (!grown) return std::unexpected(std::move(grown.error()));
  const std::uint64_t new_w = item.width_px + 2 * gx, new_h = item.height_px + 2 * gy;
  // Points grow in the same ratio as pixels, which keeps the resolution: 300 pixels with 27 added
  // on each side become 354, and 100 pt becomes 118. This has to happen before the old pixel
  // counts are overwritten.
  if (item.width_px > 0) item.width_pt *= static_cast<double>(new_w) / item.width_px;
  if (item.height_px > 0) item.height_pt *= static_cast<double>(new_h) / item.height_px;
  item.width_px = static_cast<std::uint32_t>(new_w);
  item.height_px = static_cast<std::uint32_t>(new_h);
  item.data = std::move(*grown);
  return item;
}

}  // namespace tunsel::pdf::impose
