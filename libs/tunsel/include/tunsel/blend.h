// The sixteen blend modes of the PDF transparency model.
//
// The formulas are defined on additive values (1 = full light) while the planes hold ink
// amounts (1 = full ink), so the compositing calls them on complements:
//   ink = 1 − blend_separable(mode, 1 − backdrop ink, 1 − source ink).
// `blend_nonseparable` takes and returns ink amounts itself. A value past the sixteen modes
// acts as Normal.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "platform/pdf/paint_modes.h"

namespace tunsel {

// A display item's blend mode and soft-mask kind are the reader's own.
using platform::pdf::BlendMode;
using platform::pdf::SoftMaskKind;

// B(cb, cs) of a separable mode on additive values; Normal, the non-separable modes and
// unknown values return cs. Results are not clamped. Inline: the compositing runs it per pixel.
inline float blend_separable(BlendMode mode, float cb, float cs) {
  auto screen = [](float a, float b) { return a + b - a * b; };
  switch (mode) {
    case BlendMode::Multiply: return cb * cs;
    case BlendMode::Screen: return screen(cb, cs);
    case BlendMode::Overlay: return cb <= 0.5f ? 2 * cb * cs : screen(cs, 2 * cb - 1);
    case BlendMode::Darken: {
      float r = std::fmin(cb, cs);
      return std::isnan(r) ? cb : r;
    }
    case BlendMode::Lighten: {
      float r = std::fmax(cb, cs);
      return std::isnan(r) ? cb : r;
    }
    case BlendMode::ColorDodge:
      if (cb <= 0) return 0;
      if (cs >= 1) return 1;
      return std::min(1.0f, cb / (1 - cs));
    case BlendMode::ColorBurn:
      if (cb >= 1) return 1;
      if (cs <= 0) return 0;
      return 1 - std::min(1.0f, (1 - cb) / cs);
    case BlendMode::HardLight: return cs <= 0.5f ? cb * 2 * cs : screen(cb, 2 * cs - 1);
    case BlendMode::SoftLight: {
      if (cs <= 0.5f) return cb - (1 - 2 * cs) * cb * (1 - cb);
      float d = cb <= 0.25f ? ((16 * cb - 12) * cb + 4) * cb : std::sqrt(cb);
      return cb + (2 * cs - 1) * (d - cb);
    }
    case BlendMode::Difference: return std::fabs(cb - cs);
    case BlendMode::Exclusion: return cb + cs - 2 * cb * cs;
    default: return cs;  // Normal and the rest
  }
}

// Hue, Saturation, Color and Luminosity on the process inks (C, M, Y, K amounts) of backdrop
// and source; other modes return the source. Spot planes never come here: the
// compositing blends them with Normal under these modes.
std::array<float, 4> blend_nonseparable(BlendMode mode, const std::array<float, 4>& backdrop,
                                        const std::array<float, 4>& source);

// SetLum with ClipColor, on additive RGB; every channel of the result lies in 0..1.
std::array<float, 3> blend_set_luminosity(const std::array<float, 3>& c, float l);

// SetSat on additive RGB.
std::array<float, 3> blend_set_saturation(const std::array<float, 3>& c, float s);

// The channel indices ordered by value, ascending, by a total order on floats; equal values
// keep index order.
std::array<int, 3> sort_three_components(const std::array<float, 3>& c);

}  // namespace tunsel
