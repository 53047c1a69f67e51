#include "pattern_conversion.h"

#include "fixed_paint_device.h"
#include "platform/geometry/path_ops.h"
#include "platform/pdf/interpreter.h"
#include "record/page_recorder/page_recorder.h"
#include "tunsel/limits.h"

namespace tunsel::record {
namespace {

platform::pdf::ColorSpaceRef underlying_space(const platform::pdf::ColorSpaceRef& pattern_space) {
  platform::pdf::ColorSpaceRef ref;
  platform::pdf::Object base = pattern_space.object.resolve().at(1);
  if (auto name = base.as_name()) {
    if (*name == "DeviceRGB" || *name == "RGB")
      ref.device = platform::pdf::ColorSpaceRef::Device::Rgb;
    else if (*name == "DeviceCMYK" || *name == "CMYK")
      ref.device = platform::pdf::ColorSpaceRef::Device::Cmyk;
    else if (*name == "DeviceGray" || *name == "G")
      ref.device = platform::pdf::ColorSpaceRef::Device::Gray;
    else
      ref.device = platform::pdf::ColorSpaceRef::Device::None;
    return ref;
  }
  ref.device = platform::pdf::ColorSpaceRef::Device::None;
  ref.object = base.resolve();
  return ref;
}

// A cell item that lies inside the BBox loses nothing to the BBox clip (clip 0, the first of
// the cell's clip table), yet painted as a mask the clip multiplies into the item's own
// coverage where their edges meet: a cell filled to its BBox would keep a × a instead of a
// of every edge pixel and show a light line along every cell boundary. Such items drop it.
void drop_bbox_clip_inside(DisplayList& cell) {
  if (cell.clips.empty()) return;
  const Rect& clip = cell.clips[0].bbox;
  for (DisplayItem& item : cell.items) {
    const Rect& b = item.bbox;
    if (item.clip == 0u && b.x0 >= clip.x0 && b.y0 >= clip.y0 && b.x1 <= clip.x1 &&
        b.y1 <= clip.y1) {
      item.clip.reset();
    }
  }
}

}  // namespace

std::optional<ConvertedPaint> convert_tiling(RecordingContext& context, std::uint32_t depth,
                                             bool luminosity,
                                             const platform::pdf::PaintRecord& record) {
  if (record.paint == nullptr || context.document == nullptr) return std::nullopt;
  const platform::pdf::ColorState& color = *record.paint;
  if (depth >= limits::kMaxPatternNesting) {
    context.warnings.insert(RecordWarning::NestingTooDeep);
    return std::nullopt;
  }
  platform::pdf::Object pattern = color.pattern.resolve();
  if (!pattern.is_stream()) return std::nullopt;
  platform::pdf::Object bbox_obj = pattern.get("BBox");
  if (!bbox_obj.is_array() || bbox_obj.size() != 4) return std::nullopt;
  double b[4];
  for (std::size_t i = 0; i < 4; ++i) b[i] = bbox_obj.at(i).as_number().value_or(0);
  const Rect bbox{std::min(b[0], b[2]), std::min(b[1], b[3]), std::max(b[0], b[2]),
                  std::max(b[1], b[3])};
  const auto x_step = static_cast<float>(pattern.get("XStep").as_number().value_or(0));
  const auto y_step = static_cast<float>(pattern.get("YStep").as_number().value_or(0));
  const bool uncoloured = pattern.get("PaintType").as_int().value_or(1) == 2;

  PageRecorder nested(context, depth + 1, luminosity);
  auto clip = std::make_shared<const Path>(rectangle_path(bbox));
  nested.add_clip_path(clip, FillRule::NonZero);
  {
    // An uncoloured cell paints its paths and stencils in the pattern's colour; raster
    // images and shadings are dropped, forms' groups not recorded, glyphs keep their paint.
    platform::pdf::ColorState one;
    std::optional<FixedPaintDevice> wrapper;
    if (uncoloured) {
      one.space = underlying_space(color.space);
      one.kind = platform::pdf::PaintKind::Color;
      one.components = color.components;
      one.count = color.count;
      wrapper.emplace(nested, one, record.alpha);
    }
    platform::pdf::ContentDevice& device =
        wrapper ? static_cast<platform::pdf::ContentDevice&>(*wrapper) : nested;
    platform::pdf::Interpreter cell(*context.document, device, Affine{},
                                    Rect{bbox.x0, bbox.y0, bbox.x1, bbox.y1},
                                    context.content_settings);
    (void)cell.run_contents(pattern, pattern.get("Resources"));
  }
  nested.pop_clip();
  DisplayList list = nested.close_all_groups();
  if (list.items.empty()) return std::nullopt;
  drop_bbox_clip_inside(list);
  auto paint = std::make_shared<TilingPaint>();
  paint->cell = std::move(list);
  paint->bbox = bbox;
  const auto& m = color.pattern_matrix;
  paint->matrix = Affine{m.a, m.b, m.c, m.d, m.e, m.f};
  paint->x_step = x_step;
  paint->y_step = y_step;
  return ConvertedPaint{ItemPaint(std::shared_ptr<const TilingPaint>(paint)), 1.0f,
                        ColorFamily::Other};
}

}  // namespace tunsel::record
