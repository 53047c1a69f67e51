/*
 * Checks each buffer's size before comparing the two views, so a wrongly sized buffer is reported
 * as such even when the dimensions differ too.
 */
#include "view_checks.h"

#include <cstdio>
#include <cstdlib>

namespace tunsel::fill {
namespace {

[[noreturn]] void stop(const char* message) {
  std::fprintf(stderr, "%s\n", message);
  std::abort();
}

bool well_sized(const PixelView& view) {
  // A product of three factors can exceed 64 bits; a wrapped value might match the buffer's size
  // by chance.
  const unsigned __int128 bytes =
      static_cast<unsigned __int128>(view.channels) * view.width * view.rows;
  return view.channels != 0 && bytes == view.samples.size();
}

}  // namespace

void check_fill_views(const PixelView& ink, const PixelView& features) {
  if (!well_sized(ink) || !well_sized(features) || features.channels != 3)
    stop("bad pixel buffer size");
  if (ink.width != features.width || ink.rows != features.rows)
    stop("ink and features must have the same size");
}

}  // namespace tunsel::fill
