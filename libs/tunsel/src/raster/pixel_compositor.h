// A compositor chosen once for a target, a selection mode and a blend mode: it composites
// pixel after pixel (or a run of pixels) with no test of the mode, the selection or the kind
// of target inside, exactly as composite_item (group_composite.h) does pixel by pixel.
//
// Painters that produce one source colour per pixel (images, shadings) pick one compositor
// per item, after the target is known, and call it for every covered pixel with that pixel's
// selection; the selection's mode must be the one the compositor was picked for.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "raster/composite.h"
#include "raster/group_buffer.h"

namespace tunsel {

// A knockout group's initial backdrop, or the backdrop a closed group started from, read
// without a test per pixel: a uniform alpha or an absent colour is a single float read with
// a step of 0.
struct BackdropPlanes {
  const float* colour = nullptr;
  std::size_t colour_plane = 0;  // between inks: plane size, or 0
  std::size_t colour_step = 0;   // between pixels: 1, or 0
  const float* alpha = nullptr;
  std::size_t alpha_step = 0;  // 1, or 0 for a uniform alpha

  float amount(std::size_t k, std::size_t p) const {
    return colour[k * colour_plane + p * colour_step];
  }
  float alpha_at(std::size_t p) const { return alpha[p * alpha_step]; }
};

// The same reads as `backdrop`, whose uniform alpha (when it has no alpha plane) is 0 or 1 as
// every backdrop of the renderer is: the nothing below an isolated knockout group, or the
// opaque page. Another uniform value is a programming error (std::logic_error).
BackdropPlanes backdrop_planes(const GroupBackdrop& backdrop, std::size_t plane_size);

// Where one composite lands: the opaque ink planes or the innermost group's planes, resolved
// from a CompositeTarget. Planes are plane_size floats, ink k at k × plane_size.
struct CompositeView {
  float* colour = nullptr;     // the ink planes, or the group's colour planes
  float* alpha = nullptr;      // the group's alpha plane
  float* own_alpha = nullptr;  // a non-isolated group's own alpha plane, else null
  float* shape = nullptr;      // the group's shape plane, else null
  bool group = false;          // false: the opaque page
  bool knockout = false;       // the group knocks out
  BackdropPlanes backdrop;     // a knockout group's initial backdrop
  std::size_t plane_size = 0;
  std::size_t ink_count = 0;
  BlendMode blend_mode = BlendMode::Normal;  // needed by Hue to Luminosity only
};

// Covered pixels of one source, with their shapes and alphas, gathered to be composited in one
// call with one selection.
struct PixelRun {
  static constexpr std::size_t kCapacity = 64;
  std::size_t count = 0;
  std::array<std::size_t, kCapacity> pixel;
  std::array<float, kCapacity> shape;
  std::array<float, kCapacity> alpha;

  bool full() const { return count == kCapacity; }
  void add(std::size_t p, float fs, float as) {
    pixel[count] = p;
    shape[count] = fs;
    alpha[count] = as;
    ++count;
  }
};

class PixelCompositor {
 public:
  using PixelFn = void (*)(const CompositeView&, std::size_t, float, float, const InkSelection&);
  using RunFn = void (*)(const CompositeView&, const PixelRun&, const InkSelection&);
  using RunPlanesFn = void (*)(const CompositeView&, const PixelRun&);

  // Composites pixel p of shape `shape` and alpha `alpha` in the inks of `selection`, as
  // composite_item does.
  void operator()(std::size_t p, float shape, float alpha, const InkSelection& selection) const {
    pixel_(view_, p, shape, alpha, selection);
  }

  // Composites every pixel of `run`, in order, as operator() would one by one.
  void composite_run(const PixelRun& run, const InkSelection& selection) const {
    run_(view_, run, selection);
    run_planes_(view_, run);
  }

 private:
  friend PixelCompositor compositor_for(const CompositeView&, InkSelection::Mode, BlendMode);

  CompositeView view_;
  PixelFn pixel_ = nullptr;
  // A run's colours and alphas, then the planes beside them (own alpha and shape).
  RunFn run_ = nullptr;
  RunPlanesFn run_planes_ = nullptr;
};

// The compositor of `view` for selections of `mode` and the blend mode `blend_mode`. It
// writes through the view's planes: valid while they are, i.e. until the target's group stack
// changes.
PixelCompositor compositor_for(const CompositeView& view, InkSelection::Mode mode,
                               BlendMode blend_mode);

}  // namespace tunsel
