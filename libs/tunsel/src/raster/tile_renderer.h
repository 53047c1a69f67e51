// The tile renderer: paints the display-list items of one square tile into floating-point
// ink planes (one per colorant, 0 no ink, 1 full ink) and hands the tile back as bytes.
//
// One renderer belongs to one pool job at a time and is reused for the tiles of that job; it
// keeps its scratch memory (planes, group planes, coverage buffers, rasteriser buffers, clip
// and soft masks) from tile to tile, so that warm tiles allocate nothing. Between tiles its
// ink planes are zero and no group is open.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "raster/clip_mask.h"
#include "raster/composite.h"
#include "raster/group_buffer.h"
#include "raster/group_composite.h"
#include "raster/item_bbox.h"
#include "raster/pixel_rect.h"
#include "raster/shape_coverage.h"
#include "raster/soft_mask_render.h"
#include "tunsel/display_list.h"
#include "tunsel/raster/band_sink.h"

namespace tunsel {

// Where one tile's bytes go: ink count planes of side² bytes (plane k at k × side²). Only the
// dirty rectangle is written; every byte outside it is 0 by definition and never written.
struct TileOutputView {
  std::uint8_t* bytes = nullptr;
  PixelRect dirty;  // set by render_tile
};

class TileRenderer {
 public:
  TileRenderer(std::uint32_t side, std::size_t ink_count, CoverageSettings coverage,
               bool simulate_overprint, SharedBboxCache bbox_cache);

  std::uint32_t side() const { return side_; }
  std::size_t ink_count() const { return ink_count_; }

  // Renders the tile whose top-left page pixel is (x0, y0): the items `indices` (top-level
  // indices into `list`, painting order) under `page` (page space → page pixels). Writes the
  // dirty rectangle of `out` and sets it. An index outside the list is a programming error.
  void render_tile(const DisplayList& list, std::span<const std::uint32_t> indices,
                   const Affine& page, std::uint32_t x0, std::uint32_t y0,
                   std::atomic<bool>& pattern_limit, TileOutputView& out);

  // The same into a new vector of ink count × side² bytes (zero outside the dirty rectangle).
  std::vector<std::uint8_t> render_tile(const DisplayList& list,
                                        std::span<const std::uint32_t> indices, const Affine& page,
                                        std::uint32_t x0, std::uint32_t y0,
                                        std::atomic<bool>& pattern_limit);

  // Paints one item into the current target (the innermost open group, else the ink planes)
  // under `device` (page space → tile pixels). `outer_mask` (side² bytes or null) is
  // multiplied into the item's coverage; `alpha` scales its opacity; `use_caches` allows the
  // box, clip-mask and soft-mask caches. A group item opens a group buffer, paints its
  // children into it and composites it into the target.
  void draw_item(const DisplayList& list, const DisplayItem& item, const Affine& device,
                 const std::uint8_t* outer_mask, float alpha, bool use_caches,
                 std::atomic<bool>& pattern_limit);

  // The tile pixels the item may touch: its device box grown by one pixel on every side and
  // clamped to the tile; none when the box is not finite or misses the tile.
  std::optional<PixelRect> item_pixel_rect(const DisplayItem& item, const Affine& device,
                                           bool use_cache) const;

  // Scratch shared with clip masks and leaf painting.
  RasterScratch& raster_scratch() { return raster_; }
  const CoverageSettings& coverage() const { return coverage_; }
  ClipMaskCache& clip_cache() { return clip_cache_; }
  std::vector<std::uint8_t> take_coverage_buffer();
  void return_coverage_buffer(std::vector<std::uint8_t> buffer);
  std::span<float> ink_planes() { return planes_; }
  bool simulate_overprint() const { return simulate_overprint_; }
  std::vector<float>& ink_amounts() { return ink_amounts_; }
  std::vector<std::uint16_t>& ink_list() { return ink_list_; }
  // Tiling pattern cells this tile may still draw (paint_pattern.cpp); reset per tile.
  std::uint64_t& pattern_cells_left() { return pattern_cells_left_; }
  // Charges `edges` rasterised outline edges of a pattern cell item to that budget; when
  // it is spent, sets `pattern_limit` and leaves the budget at 0, so the cells stop.
  void charge_pattern_edges(std::uint64_t edges, std::atomic<bool>& pattern_limit);

  // Transparency groups open in this tile.
  bool group_open() const { return !groups_.empty(); }
  std::size_t group_depth() const { return groups_.size(); }
  // True when the innermost open group knocks out: its elements replace each other by shape.
  bool in_knockout_group() const { return !groups_.empty() && groups_.back().knockout; }
  // Opens a group buffer over `rect` on top of the group stack: planes from the pool, only
  // the rectangle initialised (from the current target when the group is not isolated).
  void push_group_buffer(const PixelRect& rect, bool isolated, bool knockout);
  // Takes the innermost buffer off the stack, which must then have held `depth` buffers: a
  // group's buffer is on top again when its children are done, or a child pushed above it and
  // never popped — a programming error (std::logic_error "pushed above").
  GroupBuffer pop_group_buffer(std::size_t depth);
  // Returns a closed buffer's planes to the plane pool (at most 16 kept; the rest are freed).
  void recycle_buffers(GroupBuffer&& buffer);
  const PlanePool& plane_pool() const { return plane_pool_; }

  // Soft masks: the tile's cache, and the nested one-ink renderer that paints mask content
  // (created on first use, kept for every later mask and tile). The top-level renderer has
  // depth 0, its soft-mask renderer 1, and so on.
  SoftMaskCache& soft_mask_cache() { return soft_cache_; }
  TileRenderer& soft_mask_renderer();
  std::uint32_t soft_mask_depth() const { return soft_mask_depth_; }

  // One covered pixel p of a leaf source into the current target: coverage c, alpha αs;
  // the shape is αs for an alpha-is-shape item and c otherwise.
  void composite_item(std::size_t p, float coverage, float alpha, const InkSelection& selection,
                      std::uint8_t blend_mode, bool alpha_is_shape) {
    tunsel::composite_item(composite_target(), p, alpha_is_shape ? alpha : coverage, alpha,
                           selection, blend_mode);
  }
  // The current target of compositing: the open groups over the ink planes.
  CompositeTarget composite_target() { return {planes_, groups_, plane_size_, ink_count_}; }

 private:
  void draw_group(const DisplayList& list, const DisplayItem& item, const GroupPaint& group,
                  const Affine& device, const std::uint8_t* outer_mask, float alpha,
                  bool use_caches, std::atomic<bool>& pattern_limit);
  void draw_leaf(const DisplayList& list, const DisplayItem& item, const Affine& device,
                 const std::uint8_t* outer_mask, float alpha, bool use_caches,
                 std::atomic<bool>& pattern_limit);

  std::uint32_t side_;
  std::size_t ink_count_;
  std::size_t plane_size_;
  CoverageSettings coverage_;
  bool simulate_overprint_;
  SharedBboxCache bbox_cache_;
  Affine tile_transform_;
  std::vector<float> planes_;  // ink count × side², zero between tiles
  std::vector<std::vector<std::uint8_t>> coverage_pool_;
  RasterScratch raster_;
  ClipMaskCache clip_cache_;
  std::vector<float> ink_amounts_;  // one per ink, per item
  std::uint64_t pattern_cells_left_ = 0;
  std::vector<std::uint16_t> ink_list_;  // the colorants a paint names
  std::vector<GroupBuffer> groups_;      // open groups, innermost last
  PlanePool plane_pool_;
  SoftMaskCache soft_cache_;
  std::unique_ptr<TileRenderer> soft_mask_renderer_;
  std::uint32_t soft_mask_depth_ = 0;
};

}  // namespace tunsel
