// Transparency group buffers of the tile renderer and the pool their planes come from.
//
// A group buffer holds what the elements of one open transparency group painted inside one
// tile: ink amounts (not premultiplied), the accumulated alpha and, where the compositing
// needs them, the alpha of the group's own elements and the union of their shapes. Planes are
// tile side² floats (the colour planes ink count × tile side², plane k at k × side²) and hold
// meaningful values only inside the buffer's rectangle; outside it they keep whatever an
// earlier group left there and are never read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "raster/pixel_rect.h"

namespace tunsel {

struct GroupBuffer {
  std::vector<float> colour;     // ink count × side²
  std::vector<float> alpha;      // side²; a non-isolated group's includes its backdrop's
  std::vector<float> own_alpha;  // side² for a non-isolated group (its elements only), else empty
  std::vector<float> shape;      // side² when the enclosing group knocks out, else empty
  PixelRect rect;                // the pixels the group may touch
  bool isolated = false;
  bool knockout = false;
};

// Spare planes by length, at most limits::kMaxSpareGroupPlanes of them.
class PlanePool {
 public:
  // A plane of exactly `length` floats: a pooled one (contents unspecified) or a new zeroed
  // one. Length 0 gives an empty vector and touches nothing.
  std::vector<float> take(std::size_t length);
  // Keeps `plane` while the pool has room; an empty plane is dropped, a plane past the limit
  // is freed.
  void give(std::vector<float> plane);
  std::size_t size() const { return spares_.size(); }

 private:
  std::vector<std::vector<float>> spares_;
};

// What a new non-isolated group starts from: colour planes (ink count × side², empty for no
// ink anywhere) and an alpha plane (side², or empty for `uniform_alpha` everywhere): an
// enclosing group's planes, the opaque page (its ink planes at alpha 1), or nothing at all
// (the transparent start of an isolated knockout group).
struct GroupBackdrop {
  std::span<const float> colour;
  std::span<const float> alpha;
  float uniform_alpha = 1;

  float alpha_at(std::size_t p) const { return alpha.empty() ? uniform_alpha : alpha[p]; }
  const float* colour_data() const { return colour.empty() ? nullptr : colour.data(); }
};

// Opens a buffer over `rect` for a group with the given flags, its planes from `pool`; only the
// rectangle is initialised: an isolated group starts transparent and inkless, a non-isolated
// one from `backdrop` with no alpha of its own; the shape plane (present when `with_shape`,
// i.e. the enclosing group knocks out) starts at 0.
GroupBuffer open_group_buffer(PlanePool& pool, std::size_t side, std::size_t ink_count,
                              const PixelRect& rect, bool isolated, bool knockout, bool with_shape,
                              const GroupBackdrop& backdrop);

// Returns the planes of a closed buffer to `pool`, in the order colour, alpha, own alpha,
// shape.
void recycle_group_buffer(PlanePool& pool, GroupBuffer&& buffer);

}  // namespace tunsel
