/*
 * Turns one planned sheet into final positions, marks and sizes in mm. Block and part offsets are
 * added up into placements, and their cut boxes, bleed boxes and labelled part bounds are joined
 * into one content box. The manual cut marks and OPOS marks are then set around that box, so it
 * must be complete before either is made. The preview length covers content and marks and
 * therefore follows them, and the utilization is derived from it. Too many OPOS marks refuse the
 * whole sheet.
 */
#include "impose/sticker/sheet_layout.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <unordered_set>

#include "impose/sticker/footprint.h"
#include "platform/geometry/saturating.h"
#include "tunsel-pdf/limits.h"

namespace tunsel::pdf::impose {

// The refusal text below names this limit, so the two must change together.
static_assert(limits::kMaxOposMarksPerSheet == 10000);
const std::string_view kTooManyOposMarks =
    "Sticker packing: a sheet can carry at most 10,000 OPOS marks. Use a larger "
    "oposMarkSpacingMm, shorter designs or no OPOS marks.";

namespace {

// The first rectangle replaces the box instead of joining it; otherwise the zero box at the start
// would pull a design at x 100 back to 0.
void widen(Rect& box, bool& any, const Rect& r) {
  if (!any) {
    box = r;
    any = true;
    return;
  }
  box = {std::min(box.x0, r.x0), std::min(box.y0, r.y0), std::max(box.x1, r.x1),
         std::max(box.y1, r.y1)};
}

Rect moved(const Rect& r, double dx, double dy) {
  return {r.x0 + dx, r.y0 + dy, r.x1 + dx, r.y1 + dy};
}

StickerPlacement placement_of(const StickerItem& item, const PartBlock& block,
                              const PlacedBlock& at, const PlacedPart& part) {
  // Designated initialisers must follow the order in which the struct declares its fields, so this
  // list cannot be sorted freely.
  StickerPlacement p{
      .source_height_mm = item.source_height_mm,
      .source_crop_bounds_mm = item.source_crop_bounds_mm,
      .source_width_mm = item.source_width_mm,
      .filename = item.filename,
      .item_id = item.id,
      .selected_pdf_cut_line_ids = item.selected_pdf_cut_line_ids,
      .part_label = part.labelled ? std::optional<std::string>(block.label) : std::nullopt,
      .bleed_mm = item.bleed_mm,
      .cut_offset_mm = item.cut_offset_mm,
      .placed_height_mm = part.placed_height,
      .page_number = item.page_number,
      .source_file_index = item.source_file_index,
      .placed_width_mm = part.placed_width,
      .x_mm = at.x + part.x,
      .y_mm = at.y + part.y,
      .rotation_degrees = part.rotation,
      .bleed_fill_mode = item.bleed_fill_mode,
      .mirror_bleed_enabled = item.mirror_bleed_enabled,
      .source_trim_mode = item.source_trim_mode,
      .cut_shape = item.cut_shape,
  };
  return p;
}

// Two marks are the same when their four ends read the same with three decimals.
class MarkTexts {
 public:
  // Ends at 10.0001 and 10.0004 both read 10.000, so the second mark counts as seen and false
  // comes back.
  bool insert(const CutMarkSegment& s) {
    std::string key;
    for (double v : {s.x1_mm, s.x2_mm, s.y1_mm, s.y2_mm}) {
      char buffer[400];  // 309 digits before the point at most, then ".ddd"
      const auto end =
          std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 3);
      key.append(buffer, end.ptr);
      key.push_back(' ');
    }
    return seen_.insert(std::move(key)).second;
  }

 private:
  std::unordered_set<std::string> seen_;
};

std::vector<CutMarkSegment> manual_cut_marks(const std::vector<StickerPlacement>& placements,
                                             std::span<const Rect> cut_boxes, const Rect& content,
                                             double mark_length) {
  const double len = std::max(mark_length, 1.0);
  std::vector<CutMarkSegment> marks;
  MarkTexts texts;
  auto add = [&](CutMarkSegment s) {
    if (texts.insert(s)) marks.push_back(s);
  };
  // `cut_boxes[i]` belongs to `placements[i]`; the caller fills both lists in step. A placement
  // asks for eight marks, which start at the content box and point outwards even when the cut lies
  // further inside. Copies in one column share their x, so their repeated marks are dropped.
  for (std::size_t i = 0; i < placements.size(); ++i) {
    const Rect& cut = cut_boxes[i];
    for (double x : {cut.x0, cut.x1}) {
      add({x, x, content.y0 - len, content.y0});
      add({x, x, content.y1, content.y1 + len});
    }
    for (double y : {cut.y0, cut.y1}) {
      add({content.x0 - len, content.x0, y, y});
      add({content.x1, content.x1 + len, y, y});
    }
  }
  return marks;
}

std::expected<std::vector<OposMark>, std::string> opos_marks(const Rect& content,
                                                             const StickerSettings& settings) {
  const double size = settings.opos_mark_size_mm;
  const double margin = settings.opos_mark_margin_mm;
  // A mark size of 5 needs 15 mm of clearance, whatever smaller value the settings hold.
  const double clearance = std::max(settings.opos_mark_clearance_mm, 3 * size);
  // Content from 0 to 1000 with margin 10 and size 3 gives a span of 1023. At spacing 400 that is
  // 3 intervals of 341, so 4 squares a column and 9 marks with the bar.
  double span = (content.y1 + margin + size / 2) - (content.y0 - margin - size / 2);
  if (span < 0) span = 0;
  const std::uint64_t intervals =
      std::max<std::uint64_t>(1, saturating_count(std::ceil(span / settings.opos_mark_spacing_mm)));
  // Both columns hold intervals + 1 squares; the bar is one more.
  const std::uint64_t count = saturating_add(saturating_mul(saturating_add(intervals, 1), 2), 1);
  // Tested before room is reserved; an infinite margin also ends here, as its count passes the
  // limit.
  if (count > limits::kMaxOposMarksPerSheet) return std::unexpected(std::string(kTooManyOposMarks));

  const double step = span / static_cast<double>(intervals);
  std::vector<OposMark> marks;
  marks.reserve(count);
  for (double column : {content.x0 - margin - size, content.x1 + margin}) {
    for (std::uint64_t j = 0; j <= intervals; ++j) {
      // In the example above the squares run from y 1010 down to -13, and the edge of the last one
      // at -10 lies one margin from the content.
      marks.push_back({clearance, size, size, column,
                       content.y1 + margin - static_cast<double>(j) * step, OposMarkKind::Square});
    }
  }
  // The bar is drawn in by 10 mm at both ends of the content widened by the margin, and is at
  // least 1 mm long.
  marks.push_back({clearance, size, std::max((content.x1 - content.x0) + 2 * margin - 20, 1.0),
                   content.x0 - margin + 10, content.y1 + margin, OposMarkKind::Bar});
  return marks;
}

}  // namespace

std::expected<PackedSheet, std::string> layout_sticker_sheet(const SheetPlan& plan,
                                                             std::span<const PartBlock> blocks,
                                                             std::span<const StickerItem> items,
                                                             std::uint64_t sheet_index,
                                                             const StickerSettings& settings) {
  PackedSheet sheet;
  std::vector<Rect> cut_boxes;
  Rect content{};
  bool any = false;
  for (const PlacedBlock& at : plan.blocks) {
    const PartBlock& block = blocks[at.block];
    // A block without parts still gets its bounds; otherwise one labelled part is enough.
    bool labelled = block.parts.empty();
    for (const PlacedPart& part : block.parts) {
      const StickerItem& item = items[part.item];
      StickerPlacement& p = sheet.placements.emplace_back(placement_of(item, block, at, part));
      const DesignBoxes boxes = design_boxes(item, p.placed_width_mm, p.placed_height_mm);
      cut_boxes.push_back(moved(boxes.cut, p.x_mm, p.y_mm));
      widen(content, any, cut_boxes.back());
      widen(content, any, moved(boxes.bleed, p.x_mm, p.y_mm));
      labelled = labelled || part.labelled;
    }
    if (labelled) {
      const Rect bounds{at.x, at.y, at.x + block.width, at.y + block.length};
      sheet.part_bounds.push_back({block.label, bounds, sheet_index});
    }
  }
  for (const PartBounds& bounds : sheet.part_bounds) widen(content, any, bounds.bounds);
  // An empty sheet gets a 1 by 1 box, so the steps below have a size to work with.
  if (!any) content = {0, 0, 1, 1};

  if (settings.manual_cut_marks_enabled) {
    sheet.manual_cut_marks =
        manual_cut_marks(sheet.placements, cut_boxes, content, settings.manual_cut_mark_length_mm);
  }
  if (settings.opos_marks_enabled) {
    auto marks = opos_marks(content, settings);
    if (!marks) return std::unexpected(std::move(marks.error()));
    sheet.opos_marks = std::move(*marks);
  }

  double low = content.y0, high = content.y1;
  for (const OposMark& mark : sheet.opos_marks) {
    // Clearance counts towards the length: in the example, with clearance 10, the marks reach from
    // -23 to 1023, and a preview margin of 20 makes 1066 unless the preferred length is greater.
    low = std::min(low, mark.y_mm - mark.clearance_mm);
    high = std::max(high, mark.y_mm + mark.height_mm + mark.clearance_mm);
  }
  for (const CutMarkSegment& mark : sheet.manual_cut_marks) {
    low = std::min({low, mark.y1_mm, mark.y2_mm});
    high = std::max({high, mark.y1_mm, mark.y2_mm});
  }
  const double media = settings.media_width_mm;
  sheet.preview_length_mm =
      std::max((high - low) + settings.preview_margin_mm, settings.preferred_sheet_length_mm);

  // At least 1 mm each way; a box that is wide enough keeps its own far edge exactly.
  sheet.export_box = {content.x0, content.y0,
                      content.x1 - content.x0 >= 1 ? content.x1 : content.x0 + 1,
                      content.y1 - content.y0 >= 1 ? content.y1 : content.y0 + 1};
  sheet.sheet_index = sheet_index;
  sheet.media_width_mm = media;

  double used = 0;
  for (const StickerPlacement& p : sheet.placements) used += p.placed_width_mm * p.placed_height_mm;
  const double area = sheet.preview_length_mm * media;
  // Rounded to one decimal: a share of 0.4567 becomes 457 and then 45.7 percent.
  sheet.utilization_percent = area > 0 ? std::round(used / area * 1000) / 10 : 0;
  return sheet;
}

}  // namespace tunsel::pdf::impose
