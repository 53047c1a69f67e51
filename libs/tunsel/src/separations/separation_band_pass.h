// The separation outputs' work for one band in one pass over its rows: coverage and total
// ink counted, each plane's strip and the composite's strip made (interleaved, PackBits row
// by row when asked). The rows are cut into ranges that run on the pool, each with its own
// counts and output bytes; the counts are added and the strips handed out in range order,
// so the result is the same byte for byte and count for count on any number of threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "tunsel/coverage.h"
#include "tunsel/preview_pixels.h"
#include "tunsel/raster/band_sink.h"

namespace tunsel::separations {

class SeparationBandPass {
 public:
  // `files`: how many planes get a file of their own (the first ones); `composite`: whether
  // the composite strip is made, with `visibility` (no hidden inks for the outputs).
  SeparationBandPass(std::size_t files, bool composite, bool packbits, InkVisibility visibility);

  // Counts `band` into `coverage` and makes its strips. `parallel` false keeps the whole
  // band in one range on this thread.
  void run(const BandPlanes& band, CoverageAccumulator& coverage, bool parallel = true);

  // The strip of the last band for file `i` (i < the planes that have a file), or for the
  // composite: the bytes in file form, as pieces to be written back to back. Valid until the
  // next `run`; raw strips point into the band's planes.
  std::span<const std::span<const std::uint8_t>> file_strip(std::size_t i) const {
    return pieces_[i];
  }
  std::span<const std::span<const std::uint8_t>> composite_strip() const { return pieces_[files_]; }
  // Files whose strip the last band made: min(its planes, files).
  std::size_t strips() const { return strips_; }

 private:
  struct Range {
    std::vector<std::uint8_t> cmyk_row;
    std::vector<std::vector<std::uint8_t>> encoded;  // per output, PackBits rows of the range
    std::vector<std::size_t> row_start;              // per plate, where its last encoded row starts
    CoverageCounts counts;
  };
  void run_range(const BandPlanes& band, const CmykSources& sources, std::uint32_t y0,
                 std::uint32_t y1, std::uint32_t limit, std::size_t counted, Range& range);

  std::size_t files_;
  bool composite_;
  bool packbits_;
  InkVisibility visibility_;
  std::size_t strips_ = 0;
  std::vector<Range> ranges_;                                       // grown, never shrunk
  std::vector<std::uint8_t> cmyk_;                                  // the raw composite strip
  std::vector<std::vector<std::span<const std::uint8_t>>> pieces_;  // per output
};

}  // namespace tunsel::separations
