#include "tunsel/tiff_out.h"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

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

std::uint32_t export_fraction(std::uint64_t pages_done, std::uint64_t band_end_row,
                              std::uint32_t page_height, std::uint64_t page_total) {
  const double page_part =
      std::min(1.0, static_cast<double>(band_end_row) /
                        static_cast<double>(std::max<std::uint32_t>(page_height, 1)));
  const double value = (static_cast<double>(pages_done) + page_part) /
                       static_cast<double>(std::max<std::uint64_t>(page_total, 1)) * 1000000.0;
  if (!(value > 0.0)) return 0;
  if (value >= 4294967295.0) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(value);
}

}  // namespace tunsel
