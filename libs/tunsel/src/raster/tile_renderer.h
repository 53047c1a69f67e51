// The tile renderer: paints the display-list items of one square tile into floating-point
// ink planes (one per colorant, 0 no ink, 1 full ink) and hands the tile back as bytes.
//
// One renderer belongs to one pool job at a time and is reused for the tiles of that job; it
// keeps its scratch memory (planes, group planes, coverage buffers, rasteriser buffers, clip
// and soft masks) from tile to tile, so that warm tiles allocate nothing. Between tiles its
// ink planes are zero and no group is open.
//
// The renderer only dispatches: it finds each item's pixels, clip, soft mask and coverage,
// opens and closes group buffers, and hands leaves to the painters (leaf_paint.h and the
// paint_*.h beside it) with its PaintTarget, through which they reach everything they touch.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "raster/group_buffer.h"
#include "raster/item_bbox.h"
#include "raster/item_drawer.h"
#include "raster/mask_cache.h"
#include "raster/paint_records.h"
#include "raster/paint_scratch.h"
#include "raster/pattern_budget.h"
#include "raster/pixel_rect.h"
#include "raster/shape_coverage.h"
#include "tunsel/display_list.h"
#include "tunsel/raster/band_sink.h"

namespace tunsel {

namespace testing {
struct TileRendererAccess;
}

// Where one tile's bytes go: for each ink, the tile's top-left byte in that ink's plane, rows
// `row_stride` bytes apart (the tile's own side² buffer, or the band plane it lands in). Only
// the dirty rectangle within `width` × `height` (the part of the tile inside the output) is
// written; every byte outside it is 0 by definition and never written. Every byte of the view
// is 0 when render_tile starts: rows that nothing painted are not written at all.
struct TileOutputView {
  std::span<std::uint8_t* const> planes;
  std::size_t row_stride = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  PixelRect dirty;  // set by render_tile: the rectangle written, within width × height
};

class TileRenderer final : private ItemDrawer {
 public:
  TileRenderer(std::uint32_t side, std::size_t ink_count, CoverageSettings coverage,
               bool simulate_overprint, SharedBboxCache bbox_cache);
  // Its paint target points into it.
  TileRenderer(const TileRenderer&) = delete;
  TileRenderer& operator=(const TileRenderer&) = delete;

  std::uint32_t side() const { return side_; }
  std::size_t ink_count() const { return ink_count_; }
  // True when it was made with these arguments (a kept renderer serves only such a render).
  bool made_for(std::uint32_t side, std::size_t ink_count, CoverageSettings coverage,
                bool simulate_overprint) const;
  // An output place of its own, ink count × side² bytes and zero between tiles, for renders
  // that count a tile's pixels rather than keep them: a view of `width` × `height` (at most
  // the side) of it. Made on first use.
  TileOutputView own_output(std::uint32_t width, std::uint32_t height);
  // Zeroes `written` (a tile's dirty rectangle) of the own output place again.
  void clear_own_output(const PixelRect& written);
  // The item boxes of the render it now serves (none: every box is computed).
  void set_bbox_cache(SharedBboxCache bbox_cache) { bbox_cache_ = std::move(bbox_cache); }
  // Makes it serve render `render` (a number no other render has): the first call for a
  // render empties its glyph outline caches, whose font keys hold within one document only.
  void serve_render(std::uint64_t render);

  // Renders the tile whose top-left page pixel is (x0, y0): the items `indices` (top-level
  // indices into `list`, painting order) under `page` (page space → page pixels). Writes the
  // dirty rectangle of `out` and sets it. A tiling pattern painted only in part sets
  // `pattern_limit`. An index outside the list is a programming error.
  void render_tile(const DisplayList& list, std::span<const std::uint32_t> indices,
                   const Affine& page, std::uint32_t x0, std::uint32_t y0,
                   std::atomic<bool>& pattern_limit, TileOutputView& out);

  // The same into a new vector of ink count × side² bytes (zero outside the dirty rectangle).
  std::vector<std::uint8_t> render_tile(const DisplayList& list,
                                        std::span<const std::uint32_t> indices, const Affine& page,
                                        std::uint32_t x0, std::uint32_t y0,
                                        std::atomic<bool>& pattern_limit);

  // The tile pixels the item may touch: its device box grown by one pixel on every side and
  // clamped to the tile; none when the box is not finite or misses the tile.
  std::optional<PixelRect> item_pixel_rect(const DisplayItem& item, const Affine& device,
                                           bool use_cache) const;

  // Transparency groups open in this tile.
  bool group_open() const { return !groups_.empty(); }
  // True when the innermost open group knocks out: its elements replace each other by shape.
  bool in_knockout_group() const { return target_.in_knockout_group(); }
  void push_group_buffer(const PixelRect& rect, bool isolated, bool knockout) override;
  GroupBuffer pop_group_buffer(std::size_t depth) override;
  // Returns a closed buffer's planes to the plane pool (at most 16 kept; the rest are freed).
  void recycle_buffers(GroupBuffer&& buffer) override;

  // What the renderer keeps from item to item, for looking at.
  const PlanePool& plane_pool() const { return plane_pool_; }
  const ClipMaskCache& clip_cache() const { return scratch_.clip_masks; }
  const SoftMaskCache& soft_mask_cache() const { return scratch_.soft_masks; }
  const RasterScratch& raster_scratch() const { return scratch_.raster; }
  // Tiling pattern cells this tile may still draw; reset per tile.
  std::uint64_t pattern_cells_left() const { return patterns_.cells_left; }

 private:
  // Tests hand a renderer's target to single painters.
  friend struct testing::TileRendererAccess;

  void draw_item(const DisplayList& list, const DisplayItem& item, const Affine& device,
                 const std::uint8_t* outer_mask, float alpha, bool use_caches) override;
  const PaintTarget& soft_mask_target() override;
  void draw_group(const DisplayList& list, const DisplayItem& item, const GroupPaint& group,
                  const Affine& device, const std::uint8_t* outer_mask, float alpha,
                  bool use_caches);
  void draw_leaf(const DisplayList& list, const DisplayItem& item, const Affine& device,
                 const std::uint8_t* outer_mask, float alpha, bool use_caches);

  std::uint32_t side_;
  std::size_t ink_count_;
  std::size_t plane_size_;
  CoverageSettings coverage_;
  SharedBboxCache bbox_cache_;
  Affine tile_transform_;
  // Ink count × side², zero between tiles. Taken zeroed from the system (calloc) rather than
  // filled: the pages of a plane no tile paints are never touched.
  struct FreeFloats {
    void operator()(float* p) const { std::free(p); }
  };
  std::unique_ptr<float[], FreeFloats> planes_;
  std::vector<std::uint8_t> own_bytes_;    // the own output place; empty until first used
  std::vector<std::uint8_t*> own_planes_;  // its planes
  std::vector<GroupBuffer> groups_;        // open groups, innermost last
  // While a tile renders: per plane, where it may hold values other than zero
  // (PaintTarget::ink_written).
  std::vector<PixelRect> ink_written_;
  PlanePool plane_pool_;
  PaintScratch scratch_;
  PatternBudget patterns_;
  std::unique_ptr<TileRenderer> soft_mask_renderer_;  // one ink; created on first use
  PaintTarget target_;                                // over the members above
  std::uint64_t render_ = 0;                          // the render it serves; 0: not yet
};

}  // namespace tunsel
