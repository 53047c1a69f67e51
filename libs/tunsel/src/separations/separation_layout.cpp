#include <fmt/format.h>

#include "tunsel/separations.h"

namespace tunsel {

std::string separation_file_name(const Colorant& colorant, std::uint32_t spot_number) {
  if (colorant.spot != 0) return fmt::format("spot-{}.tif", spot_number);
  return fmt::format("{}.tif", colorant.name);
}

bool needs_bigtiff(std::uint32_t width, std::uint32_t height, std::uint32_t samples_per_pixel) {
  // A classic file holds 32-bit offsets; the estimate leaves room for the directory and the
  // strip lists (1/64 of the image) so that no file ever has to be rewritten.
  constexpr std::uint64_t kClassicLimit = std::uint64_t{63} << 26;
  const unsigned __int128 samples =
      static_cast<unsigned __int128>(width) * height * samples_per_pixel;
  return samples + samples / 64 >= kClassicLimit;
}

}  // namespace tunsel
