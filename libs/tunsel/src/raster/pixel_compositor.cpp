/*
 * Picks the functions a PixelCompositor calls, so that blend kind, selection mode and group flags
 * are settled before the first pixel. Templates give one function per combination, and constexpr
 * tables hold them, indexed by blend kind and then by mode. compositor_for looks up a pixel
 * function, a run function and a run-planes function and stores them beside a copy of the view.
 * backdrop_planes prepares a backdrop for the same test-free reading.
 */
#include "raster/pixel_compositor.h"

#include <stdexcept>

#include "raster/blend_kind.h"
#include "raster/composite_pixel.h"

namespace tunsel {
namespace {

using namespace composite_pixel;

// The uniform alphas of the renderer's backdrops, and the amount of a backdrop without ink.
constexpr float kTransparent = 0.0f;
constexpr float kOpaque = 1.0f;
constexpr float kNoInk = 0.0f;

template <typename Blend, InkSelection::Mode kMode>
struct PagePixel {
  static void call(const CompositeView& t, std::size_t p, float, float as,
                   const InkSelection& selection) {
    // The page has no shape or own-alpha plane to update, so the shape goes unused and a source of
    // zero alpha is skipped outright.
    if (as > 0.0f) onto_page<Blend, kMode>(t, p, as, selection);
  }
};

template <typename Blend, InkSelection::Mode kMode>
struct PageRun {
  static void call(const CompositeView& t, const PixelRun& run, const InkSelection& selection) {
    for (std::size_t i = 0; i < run.count; ++i) {
      if (run.alpha[i] > 0.0f) onto_page<Blend, kMode>(t, run.pixel[i], run.alpha[i], selection);
    }
  }
};

// One pixel into a group, with the planes beside its colour and alpha.
template <bool kKnockout, bool kOwnAlpha, bool kShape>
struct GroupPixel {
  template <typename Blend, InkSelection::Mode kMode>
  struct Entry {
    static void call(const CompositeView& t, std::size_t p, float fs, float as,
                     const InkSelection& selection) {
      // Zero alpha is not skipped here as it is on the page: in a knockout group, shape alone can
      // remove what earlier items painted.
      if constexpr (kKnockout) {
        into_knockout<Blend, kMode>(t, p, fs, as, selection);
      } else {
        over_group<Blend, kMode>(t, p, as, selection);
      }
      // Follows the colour and alpha, the order composite_run also keeps by calling its planes
      // function second.
      group_planes<kKnockout, kOwnAlpha, kShape>(t, p, fs, as);
    }
  };
};

template <typename Blend, InkSelection::Mode kMode>
struct OverRun {
  static void call(const CompositeView& t, const PixelRun& run, const InkSelection& selection) {
    for (std::size_t i = 0; i < run.count; ++i) {
      over_group<Blend, kMode>(t, run.pixel[i], run.alpha[i], selection);
    }
  }
};

template <typename Blend, InkSelection::Mode kMode>
struct KnockoutRun {
  static void call(const CompositeView& t, const PixelRun& run, const InkSelection& selection) {
    for (std::size_t i = 0; i < run.count; ++i) {
      into_knockout<Blend, kMode>(t, run.pixel[i], run.shape[i], run.alpha[i], selection);
    }
  }
};

constexpr auto kPagePixel = blend_selection_table<PagePixel, kPageBlendKinds>();
constexpr auto kPageRun = blend_selection_table<PageRun, kPageBlendKinds>();
template <bool kKnockout, bool kOwnAlpha, bool kShape>
constexpr auto kGroupPixel = blend_selection_table<
    GroupPixel<kKnockout, kOwnAlpha, kShape>::template Entry, kGroupBlendKinds>();
constexpr auto kOverRun = blend_selection_table<OverRun, kGroupBlendKinds>();
constexpr auto kKnockoutRun = blend_selection_table<KnockoutRun, kGroupBlendKinds>();

// Lets composite_run call its planes function for a page too, without a null test.
void no_run_planes(const CompositeView&, const PixelRun&) {}

template <bool kKnockout, bool kOwnAlpha, bool kShape>
void run_planes(const CompositeView& t, const PixelRun& run) {
  for (std::size_t i = 0; i < run.count; ++i) {
    group_planes<kKnockout, kOwnAlpha, kShape>(t, run.pixel[i], run.shape[i], run.alpha[i]);
  }
}

}  // namespace

// The result points into `backdrop` or at this file's constants, so it is valid only while the
// backdrop's storage is. With a plane size of 100, amount(2, 5) reads colour[205]; with no colour
// planes both steps stay 0 and it reads the single kNoInk.
BackdropPlanes backdrop_planes(const GroupBackdrop& backdrop, std::size_t plane_size) {
  BackdropPlanes planes;
  if (backdrop.colour.empty()) {
    planes.colour = &kNoInk;
  } else {
    planes.colour = backdrop.colour.data();
    planes.colour_plane = plane_size;
    planes.colour_step = 1;
  }
  if (!backdrop.alpha.empty()) {
    planes.alpha = backdrop.alpha.data();
    planes.alpha_step = 1;
  } else if (backdrop.uniform_alpha == kOpaque) {
    planes.alpha = &kOpaque;
  } else if (backdrop.uniform_alpha == kTransparent) {
    planes.alpha = &kTransparent;
  } else {
    throw std::logic_error("backdrop of uniform alpha other than 0 or 1");
  }
  return planes;
}

PixelCompositor compositor_for(const CompositeView& view, InkSelection::Mode mode,
                               BlendMode blend_mode) {
  PixelCompositor c;
  c.view_ = view;
  c.view_.blend_mode = blend_mode;
  const bool page = !view.group;
  // `page` must agree with the table indexed below, since page and group tables are built from
  // different lists of blend kinds.
  const std::size_t kind = blend_kind_index(blend_mode, view.ink_count, page);
  const std::size_t column = mode;
  if (page) {
    c.pixel_ = kPagePixel[kind][column];
    c.run_ = kPageRun[kind][column];
    c.run_planes_ = &no_run_planes;
    return c;
  }
  c.run_ = view.knockout ? kKnockoutRun[kind][column] : kOverRun[kind][column];
  // Turns the three run-time flags into template arguments, in the order given: a knockout view
  // with a shape plane but no own alpha selects <true, false, true>.
  with_flags(
      [&]<bool kKnockout, bool kOwnAlpha, bool kShape>() {
        c.pixel_ = kGroupPixel<kKnockout, kOwnAlpha, kShape>[kind][column];
        c.run_planes_ = &run_planes<kKnockout, kOwnAlpha, kShape>;
      },
      view.knockout, view.own_alpha != nullptr, view.shape != nullptr);
  return c;
}

}  // namespace tunsel
