// Compositing into transparency groups: a leaf source into the innermost open group, and a
// closed group into whatever encloses it (another group, or the opaque page).
//
// Amounts are ink amounts (0 no ink, 1 full ink), not premultiplied; alphas and shapes are
// 0..1. Isolated groups start transparent; non-isolated groups start from their backdrop and
// have it taken out again when they close. In a knockout group every element composites
// against the group's initial backdrop, so a later element replaces an earlier one by its
// shape, even where its alpha is 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "raster/composite.h"
#include "raster/group_buffer.h"
#include "raster/pixel_compositor.h"
#include "raster/pixel_rect.h"

namespace tunsel {

// Where compositing lands: the innermost of `groups` (innermost last), or the opaque ink
// planes when no group is open. Planes are plane_size floats; ink k at k × plane_size.
struct CompositeTarget {
  std::span<float> ink_planes;
  std::span<GroupBuffer> groups;
  std::size_t plane_size = 0;
  std::size_t ink_count = 0;
};

// The backdrop of whatever is composited into the target next: the innermost group as it is
// (or the opaque page), except in a knockout group, every element of which composites with
// the group's initial backdrop instead: nothing for an isolated one, else what lies below it.
// A non-isolated group opened on the target starts from it and has it taken out at the end.
GroupBackdrop element_backdrop(const CompositeTarget& target);

// Composites one source pixel p of shape `shape` and alpha `alpha` in the inks of
// `selection` with `blend_mode` into the target. With no group open a source of alpha 0
// changes nothing; inside a knockout group it still resets the pixel by its shape. Picks a
// compositor for the one pixel: a painter of many pixels picks one itself, below.
void composite_item(const CompositeTarget& target, std::size_t p, float shape, float alpha,
                    const InkSelection& selection, BlendMode blend_mode);

// The compositor of the target as it is now (the page, a plain, non-isolated or knockout
// group, with the planes it has), for selections of `mode` and the blend mode
// `blend_mode`: its call compositor(p, shape, alpha, selection) does what
// composite_item(target, p, shape, alpha, selection, blend_mode) does, with the mode, the
// blend and the kind of target settled once. Valid until the target's group stack changes.
//
//   const PixelCompositor composite = pick_pixel_compositor(target, selection.mode, blend);
//   for (each covered pixel p) { ...set selection's amounts...; composite(p, fs, as, selection); }
PixelCompositor pick_pixel_compositor(const CompositeTarget& target, InkSelection::Mode mode,
                                      BlendMode blend_mode);

// One leaf colour through a coverage mask, as composite_item would take it pixel by pixel:
// for every pixel of `rect` with coverage byte c ≠ 0, shape c/255 and alpha
// soft/255 × (c/255 × alpha) (without a soft mask c/255 × alpha); an alpha-is-shape source
// has its alpha as its shape. Masks are side² bytes, row-major.
struct CoverageSource {
  const std::uint8_t* coverage = nullptr;
  const std::uint8_t* soft_mask = nullptr;
  PixelRect rect;
  std::size_t side = 0;
  float alpha = 1;
  bool alpha_is_shape = false;
};

// composite_item for every covered pixel of the source, the loop chosen once for the target
// and the blend mode.
void composite_coverage(const CompositeTarget& target, const CoverageSource& source,
                        const InkSelection& selection, BlendMode blend_mode);

// A closed group's source factors.
struct ClosedGroup {
  const GroupBuffer* buffer = nullptr;
  const std::uint8_t* soft_mask = nullptr;  // side² bytes, or null
  float alpha = 1;                          // the alpha given to the group × its opacity
  bool alpha_is_shape = false;
  BlendMode blend_mode = BlendMode::Normal;
};

// Composites the closed group over its rectangle into the target (the group is no longer in
// `target.groups`). Every ink is painted: an ink no element touched is 0 in an isolated group
// and the backdrop's own in a non-isolated one. `amounts` is scratch of ink count floats.
void composite_group(const CompositeTarget& target, const ClosedGroup& group, std::size_t side,
                     std::span<float> amounts);

}  // namespace tunsel
