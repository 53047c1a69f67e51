/*
 * Draws the cut lines of one packed sheet as vector strokes and writes them as a one-page PDF.
 * Sheet positions are millimetres measured down from the top, while PDF points run up from the
 * bottom, so each conversion takes off the sheet's minimum, scales, and subtracts from the page
 * height. Each placement gives either the lines selected from its source PDF or a shape made from
 * its size and cut offset; part outlines, filled marks and manual marks follow. The first error
 * ends the run, and no bytes are returned.
 */
#include <algorithm>
#include <cmath>
#include <map>

#include <fmt/format.h>

#include "impose/sticker/die_line_pages.h"
#include "impose/sticker/export/sheet_frame.h"
#include "impose/sticker/export/single_page_pdf.h"
#include "impose/writer/pdf_objects.h"
#include "tunsel-pdf/content/content_encoder.h"
#include "tunsel-pdf/edit/page_tree.h"
#include "tunsel-pdf/impose/sticker/cut_line_removal.h"
#include "tunsel-pdf/impose/sticker/sheet_pdfs.h"

namespace tunsel::pdf::impose {

using namespace detail;

namespace {

constexpr double k = kStickerPointsPerMm;
constexpr double kEpsilon = kStickerEpsilon;
// Length of a Bézier control arm, as a fraction of the radius, that makes one cubic curve follow a
// quarter circle closely.
constexpr double kKappa = 0.5522847498;
using Ops = std::vector<ContentOperation>;

void push_point_op(Ops& ops, std::string_view name, Point p) {
  ops.push_back(op(name, {p.x, p.y}));
}

// Takes millimetres from the sheet's minimum corner, with `top` measured downwards. The `re`
// operator starts at the lower left corner, which is why top + height is subtracted from the page
// height.
void push_rectangle_cut_path(Ops& ops, double left, double top, double width, double height,
                             double page_height) {
  ops.push_back(op("q"));
  ops.push_back(op("re", {left * k, page_height - (top + height) * k, width * k, height * k}));
  ops.push_back(op("S"));
  ops.push_back(op("Q"));
}

// Takes points on the page, with the centre at (cx, cy) and radius t. Four curves run
// counterclockwise from the lowest point back to it, and the closing `h` joins the seam instead of
// leaving two line ends there.
void push_circle(Ops& ops, double cx, double cy, double t) {
  const double kk = t * kKappa;
  ops.push_back(op("q"));
  ops.push_back(op("m", {cx, cy - t}));
  ops.push_back(op("c", {cx + kk, cy - t, cx + t, cy - kk, cx + t, cy}));
  ops.push_back(op("c", {cx + t, cy + kk, cx + kk, cy + t, cx, cy + t}));
  ops.push_back(op("c", {cx - kk, cy + t, cx - t, cy + kk, cx - t, cy}));
  ops.push_back(op("c", {cx - t, cy - kk, cx - kk, cy - t, cx, cy - t}));
  ops.push_back(op("h"));
  ops.push_back(op("S"));
  ops.push_back(op("Q"));
}

// Takes points, with yb as the lower edge. The radius must not exceed half the shorter side, or
// the straight edges would run backwards; draw_shape limits it before calling.
void push_rounded_rectangle(Ops& ops, double l, double yb, double w, double h, double r) {
  const double rt = l + w, yt = yb + h, kk = r * kKappa;
  ops.push_back(op("q"));
  ops.push_back(op("m", {l + r, yb}));
  ops.push_back(op("l", {rt - r, yb}));
  ops.push_back(op("c", {rt - r + kk, yb, rt, yb + r - kk, rt, yb + r}));
  ops.push_back(op("l", {rt, yt - r}));
  ops.push_back(op("c", {rt, yt - r + kk, rt - r + kk, yt, rt - r, yt}));
  ops.push_back(op("l", {l + r, yt}));
  ops.push_back(op("c", {l + r - kk, yt, l, yt - r + kk, l, yt - r}));
  ops.push_back(op("l", {l, yb + r}));
  ops.push_back(op("c", {l, yb + r - kk, l + r - kk, yb, l + r, yb}));
  ops.push_back(op("h"));
  ops.push_back(op("S"));
  ops.push_back(op("Q"));
}

// The file a placement came from wins over artwork stored for its item. The pointer is borrowed
// from the map it was found in, and null means neither has an entry.
const DecodedAsset* placement_source(const StickerPlacement& p, const ArtworkAssets& artwork,
                                     const SourceAssets& sources) {
  if (auto it = sources.find(p.source_file_index); it != sources.end()) return &it->second;
  if (auto it = artwork.find(p.item_id); it != artwork.end()) return &it->second;
  return nullptr;
}

// Carries the selected lines from the source page to the sheet in two steps: `frame` tells the
// reader how to place the page box in a cell, and `map` then fits that cell to the placement's
// bleed box.
std::expected<void, std::string> draw_die_lines(Ops& ops, const StickerPlacement& p,
                                                const DecodedAsset& asset, double min_x,
                                                double min_y, double hp) {
  auto doc = open_die_line_source(asset.bytes);
  if (!doc) return std::unexpected(std::move(doc.error()));
  const auto pages = collect_page_ids(*doc);
  // Page 0 is read as page 1. The range check comes before pages[n - 1], and it also catches a
  // document without pages, since 1 > 0.
  const std::uint64_t n = p.page_number == 0 ? 1 : p.page_number;
  if (n > pages.size()) {
    return std::unexpected(fmt::format("Cut-line source page {} is out of range.", p.page_number));
  }
  auto choice = choose_sticker_source_box(*doc, pages[n - 1], p);
  if (!choice) return std::unexpected(std::move(choice.error()));
  const Box& r = choice->rect;
  CutLinePlacement frame;
  frame.origin = {r.x, r.y};
  // Without mirrored bleed the cell is the chosen page box itself.
  frame.box_width = frame.cell_width = r.width;
  frame.box_height = frame.cell_height = r.height;
  // With mirrored bleed the cell is the artwork at its placed size plus the bleed on each side,
  // still unturned. A box 100 points wide placed at 200 points with 6 points of bleed gets scale
  // 2, offset 6 and a cell width of 212.
  if (choice->mirror_bleed) {
    const double b = std::max(p.bleed_mm, 0.0) * k;
    const auto [tw, th] = sticker_source_size_mm(p);
    frame.scale_x = tw * k / std::max(r.width, kEpsilon);
    frame.scale_y = th * k / std::max(r.height, kEpsilon);
    frame.offset_x = frame.offset_y = b;
    frame.cell_width = tw * k + 2 * b;
    frame.cell_height = th * k + 2 * b;
  }
  auto paths = read_cut_line_page(
      asset.bytes, p.selected_pdf_cut_line_ids,
      static_cast<std::uint32_t>(std::min<std::uint64_t>(n, 0xFFFFFFFFu)), frame);
  if (!paths) return std::unexpected(std::move(paths.error()));
  // Finding none of the selected lines is an error, so a cut file is never written with that
  // sticker's cut silently left out.
  if (paths->empty()) {
    return std::unexpected(fmt::format("Selected PDF cut lines were not found in {}.", p.filename));
  }
  StickerPlacement target = p;
  if (p.cut_shape == CutShape::ReadySheet) target.bleed_mm = 0;
  const Rect box = sticker_bleed_box(target);
  const double left = (box.x0 - min_x) * k, width = (box.x1 - box.x0) * k;
  const double height = (box.y1 - box.y0) * k;
  // box.y0 is the upper edge on the sheet, so the height is subtracted as well to reach the lower
  // edge on the page.
  const double bottom = hp - (box.y0 - min_y) * k - height, top = bottom + height;
  const double fw = std::max(frame.cell_width, kEpsilon),
               fh = std::max(frame.cell_height, kEpsilon);
  const bool turned = p.rotation_degrees == 90;
  // Maps cell points to page points. For a turned placement the cell's x runs down the page and
  // its y runs to the right, a clockwise quarter turn: (0, 0) lands at the top left, (fw, 0) at
  // the bottom left and (0, fh) at the top right. That is also why the width is divided by fh and
  // the height by fw.
  auto map = [&](Point q) -> Point {
    if (turned) return {left + q.y * width / fh, top - q.x * height / fw};
    return {left + q.x * width / fw, bottom + q.y * height / fh};
  };
  // One stroke covers all the segments of a path, so its subpaths stay together as one painted
  // object.
  for (const CutLinePath& path : *paths) {
    ops.push_back(op("q"));
    for (const PathSegment& s : path.segments) {
      switch (s.kind) {
        case PathSegmentKind::Move: push_point_op(ops, "m", map(s.p[0])); break;
        case PathSegmentKind::Line: push_point_op(ops, "l", map(s.p[0])); break;
        case PathSegmentKind::Curve: {
          const Point a = map(s.p[0]), b = map(s.p[1]), c = map(s.p[2]);
          ops.push_back(op("c", {a.x, a.y, b.x, b.y, c.x, c.y}));
          break;
        }
        case PathSegmentKind::Close: ops.push_back(op("h")); break;
      }
    }
    ops.push_back(op("S"));
    ops.push_back(op("Q"));
  }
  return {};
}

void draw_shape(Ops& ops, const StickerPlacement& p, double min_x, double min_y, double hp) {
  const double x = p.x_mm, y = p.y_mm, w = p.placed_width_mm, h = p.placed_height_mm;
  if (p.cut_shape == CutShape::Circle) {
    // A negative offset shrinks the circle, at most down to radius 0. A 40 by 30 mm placement with
    // offset -1 gives a radius of 19 mm.
    const double r = std::max(0.0, p.cut_offset_mm + std::max(w, h) / 2);
    push_circle(ops, (x - min_x + w / 2) * k, hp - (y - min_y + h / 2) * k, r * k);
    return;
  }
  const double e = p.cut_shape == CutShape::ReadySheet ? 0.0 : p.cut_offset_mm;
  double left = x - e, top = y - e, cw = w + 2 * e, ch = h + 2 * e;
  // An inward offset is limited so that it leaves at least 1 mm of each side that had it, and a
  // side of 1 mm or less stops the inset altogether. For 10 by 4 mm and offset -3 the candidates
  // are 3, 4.5 and 1.5, so i is 1.5 and the cut is 7 by 1 mm.
  if (e < 0) {
    const double i = std::min({-e, std::max(w - 1, 0.0) / 2, std::max(h - 1, 0.0) / 2});
    left = x + i;
    top = y + i;
    cw = w - 2 * i;
    ch = h - 2 * i;
  }
  if (p.cut_shape == CutShape::DieCut) {
    // The corner radius is 16% of the shorter cut side, so a 50 by 30 mm cut gets 4.8 mm. It is
    // converted to points before the test, and a radius of 0.01 points or less falls through to
    // the plain rectangle.
    const double rho = std::min({std::max(std::min(cw, ch) * 0.16, 0.0), cw / 2, ch / 2}) * k;
    if (rho > 0.01) {
      push_rounded_rectangle(ops, (left - min_x) * k, hp - (top - min_y + ch) * k, cw * k, ch * k,
                             rho);
      return;
    }
  }
  push_rectangle_cut_path(ops, left - min_x, top - min_y, cw, ch, hp);
}

}  // namespace

// Selected cut lines replace the placement's shape rather than adding to it. On an error `ops` may
// already hold the drawing of earlier placements, so the caller must discard it.
std::expected<void, std::string> draw_selected_pdf_cut_lines(Ops& ops, const PackedSheet& sheet,
                                                             const ArtworkAssets& artwork,
                                                             const SourceAssets& sources,
                                                             double min_x, double min_y,
                                                             double page_height) {
  for (const StickerPlacement& p : sheet.placements) {
    if (!p.selected_pdf_cut_line_ids.empty()) {
      const DecodedAsset* asset = placement_source(p, artwork, sources);
      if (!asset) {
        return std::unexpected(
            fmt::format("Missing PDF source for selected cut lines in {}.", p.filename));
      }
      if (auto drawn = draw_die_lines(ops, p, *asset, min_x, min_y, page_height); !drawn) {
        return drawn;
      }
      continue;
    }
    draw_shape(ops, p, min_x, min_y, page_height);
  }
  // Part outlines are drawn as well as the cuts of the stickers, not in their place.
  for (const PartBounds& part : sheet.part_bounds) {
    const Rect& b = part.bounds;
    push_rectangle_cut_path(ops, b.x0 - min_x, b.y0 - min_y, b.x1 - b.x0, b.y1 - b.y0, page_height);
  }
  return {};
}

std::expected<std::vector<std::uint8_t>, std::string> write_sticker_cut_pdf(
    const PackedSheet& sheet, const ArtworkAssets& artwork, const SourceAssets& sources) {
  auto frame = sheet_frame(sheet);
  if (!frame) return std::unexpected(std::move(frame.error()));
  const double hp = frame->height;
  // Black stroke and fill, a 0.25 point line, and round joins and caps. They are set outside any
  // saved state, so each `Q` below returns to them.
  Ops ops{op("G", {0}),
          op("g", {0}),
          op("w", {0.25}),
          {"j", {content_int(1)}},
          {"J", {content_int(1)}}};
  if (auto drawn =
          draw_selected_pdf_cut_lines(ops, sheet, artwork, sources, frame->min_x, frame->min_y, hp);
      !drawn) {
    return std::unexpected(std::move(drawn.error()));
  }
  // These marks are filled, not stroked, so their printed size is exactly the given width and
  // height without half a line width added around them.
  for (const OposMark& m : sheet.opos_marks) {
    ops.push_back(op("q"));
    ops.push_back(
        op("re", {(m.x_mm - frame->min_x) * k, hp - (m.y_mm - frame->min_y + m.height_mm) * k,
                  m.width_mm * k, m.height_mm * k}));
    ops.push_back(op("f"));
    ops.push_back(op("Q"));
  }
  for (const CutMarkSegment& s : sheet.manual_cut_marks) {
    ops.push_back(op("q"));
    push_point_op(ops, "m", frame->at(s.x1_mm, s.y1_mm));
    push_point_op(ops, "l", frame->at(s.x2_mm, s.y2_mm));
    ops.push_back(op("S"));
    ops.push_back(op("Q"));
  }
  auto encoded = encode_content_operations(ops);
  if (!encoded) {
    return std::unexpected("Failed to encode sticker cut PDF content: " + encoded.error().message);
  }
  auto fail = [](std::string_view message) {
    return std::unexpected(fmt::format("Failed to serialize sticker cut PDF: {}", message));
  };
  // The document is created only once drawing and encoding have succeeded, so their errors are
  // returned without the serialization prefix that `fail` adds.
  auto created = new_reserved_document();
  if (!created) return fail(created.error());
  EditDocument doc = std::move(*created);
  auto bytes = write_single_page_document(doc, *frame, *encoded, doc.new_dict(), {});
  if (!bytes) return fail(bytes.error());
  return std::move(*bytes);
}

}  // namespace tunsel::pdf::impose
