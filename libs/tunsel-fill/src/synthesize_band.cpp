/*
 * Fills the band either by mirroring, when the plan rules synthesis out, or by a coarse-to-fine
 * search for a source pixel for each band pixel. The search runs in full on the coarsest level;
 * its choices are then upsampled and refined level by level. Only the finest level's choices reach
 * the result, where they select the ink samples to copy. An empty band returns early with just the
 * plan filled in.
 */
#include "tunsel-fill/synthesize_band.h"

#include <cstring>

#include <tbb/parallel_for.h>

#include "synthesis/coarse_level.h"
#include "synthesis/fine_level.h"
#include "synthesis/patch_search.h"
#include "synthesis/pyramid.h"
#include "tunsel-fill/mirror_band.h"
#include "view_checks.h"

namespace tunsel::fill {

using synthesis::Assignments;
using synthesis::FillLevel;
using synthesis::kFeatureChannels;
using synthesis::PatchAssignment;

SynthesisResult synthesize_band(const PixelView& ink, const PixelView& features,
                                std::uint32_t band_rows, const FillOptions& options) {
  check_fill_views(ink, features);
  SynthesisResult result;
  result.plan = plan_search(ink.width, ink.rows, band_rows, options);
  if (band_rows == 0) return result;
  const std::size_t band_pixels = std::size_t{ink.width} * band_rows;
  if (!result.plan.synthesizes) {
    // Too little image for a patch, or a search that would not fit its budget.
    result.ink = mirror_band(ink, band_rows);
    result.features = mirror_band(features, band_rows);
    result.straight.assign(band_pixels, 0);
    return result;
  }

  const SearchPlan& plan = result.plan;
  std::vector<FillLevel> levels =
      synthesis::build_pyramid(features, band_rows, plan.levels, options);
  Assignments assignments = synthesis::synthesize_coarsest(levels.back(), plan.search_range,
                                                           options, result.candidates_tried);
  // Counts down from the second coarsest level: three levels give k = 1, then 0, and a single
  // level skips the loop. The coarser level's width and band rows are read before pop_back
  // destroys it, and parents stays alive as long as upsampled, which is built from it.
  for (std::uint32_t k = plan.levels - 1; k-- > 0;) {
    const Assignments parents = std::move(assignments);
    const std::uint32_t coarse_width = levels[k + 1].width;
    const std::uint32_t coarse_band_rows = levels[k + 1].band_rows;
    levels.pop_back();  // the coarser level is no longer needed
    const synthesis::UpsampledAssignments upsampled(levels[k], coarse_width, coarse_band_rows,
                                                    parents);
    const std::uint32_t line_range = k == 0 ? options.fine_search_range : 0;
    assignments = synthesis::synthesize_finer(levels[k], upsampled, line_range, options);
  }

  // Every source lies in the known rows, so the band's ink is the known image's own samples
  // at the finest level's sources, and its features are copied the same way.
  FillLevel& finest = levels[0];
  // Must run before the features are copied out and the straight flags are set, since both read
  // the finest level's band rows, which are zero until now.
  synthesis::copy_patch_into_band(finest, assignments);
  const std::size_t channels = ink.channels;
  const std::uint32_t w = finest.width;
  result.ink.resize(band_pixels * channels);
  result.features.assign(finest.features.begin(),
                         finest.features.begin() + band_pixels * kFeatureChannels);
  result.straight.resize(band_pixels);
  tbb::parallel_for(std::uint32_t{0}, band_rows, [&](std::uint32_t i) {
    for (std::uint32_t j = 0; j < w; ++j) {
      const std::size_t pixel = std::size_t{i} * w + j;
      const synthesis::SourcePixel from = synthesis::source_of(finest, assignments[pixel], j, i);
      // Sources are in level rows, which start with the band, while ink starts at the first known
      // row. With w = 100 and a band of 10, source (7, 12) is known pixel 2 × 100 + 7 = 207.
      const std::size_t known = std::size_t{from.y - band_rows} * w + from.x;
      std::memcpy(result.ink.data() + pixel * channels, ink.samples.data() + known * channels,
                  channels);
      const std::uint8_t* own = finest.feature(j, i);
      const std::uint8_t* source = finest.feature(finest.straight_column(j, i), band_rows);
      // Compares features, not positions: a pixel copied from elsewhere also counts as straight
      // when its features equal those of the first known row at its straight column.
      result.straight[pixel] = std::memcmp(own, source, kFeatureChannels) == 0 ? 1 : 0;
    }
  });
  return result;
}

}  // namespace tunsel::fill
