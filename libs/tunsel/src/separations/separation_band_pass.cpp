#include "separations/separation_band_pass.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include <tbb/parallel_for.h>

#include "coverage/band_counts.h"
#include "tunsel/tiff_write.h"

namespace tunsel::separations {
namespace {

// Appends again the last row of `out`, the bytes from `start` to its end.
void repeat_encoded_row(std::vector<std::uint8_t>& out, std::size_t start) {
  const std::size_t length = out.size() - start;
  out.resize(out.size() + length);
  std::memcpy(out.data() + out.size() - length, out.data() + start, length);
}

}  // namespace

SeparationBandPass::SeparationBandPass(std::size_t files, bool composite, bool packbits,
                                       InkVisibility visibility)
    : files_(files),
      composite_(composite),
      packbits_(packbits),
      visibility_(std::move(visibility)),
      pieces_(files + 1) {}

void SeparationBandPass::run_range(const BandPlanes& band, const CmykSources& sources,
                                   std::uint32_t y0, std::uint32_t y1, std::uint32_t limit,
                                   std::size_t counted, Range& range) {
  const std::uint32_t width = band.width;
  range.counts.reset(counted);
  coverage::count_rows(band.planes, width, y0, y1, limit, range.counts);
  if (range.encoded.size() < files_ + 1) range.encoded.resize(files_ + 1);
  const std::size_t first = std::size_t{y0} * width;
  const std::size_t count = std::size_t{y1 - y0} * width;
  if (!packbits_) {
    if (composite_) interleave_cmyk_run(sources, first, count, cmyk_.data() + first * 4);
    return;
  }
  // Row by row, every plate's strip and then the composite's: the composite reads the row of
  // every plate again, and reads it from the cache that the plates' strips just filled.
  for (std::size_t i = 0; i < strips_; ++i) range.encoded[i].clear();
  range.row_start.resize(strips_);
  if (composite_) {
    range.encoded[files_].clear();
    range.cmyk_row.resize(std::size_t{width} * 4);
  }
  // A row equal to the row above (flat artwork, the empty page around it) encodes to the same
  // bytes: those are copied from the row above's encoding instead of encoded again. Where every
  // plate repeats its row, so does the composite.
  std::size_t composite_row = 0;  // where the row above's encoding starts in the composite
  for (std::uint32_t y = y0; y < y1; ++y) {
    const std::size_t row = std::size_t{y} * width;
    // The composite reads plates only; one that has no strip is not compared.
    bool all_repeat = y > y0 && strips_ == band.planes.size();
    for (std::size_t i = 0; i < strips_; ++i) {
      const bool repeats = y > y0 && std::memcmp(band.planes[i].data() + row,
                                                 band.planes[i].data() + row - width, width) == 0;
      all_repeat = all_repeat && repeats;
      std::vector<std::uint8_t>& out = range.encoded[i];
      const std::size_t at = out.size();
      if (repeats) {
        repeat_encoded_row(out, range.row_start[i]);
      } else {
        packbits_encode({band.planes[i].data() + row, width}, out);
      }
      range.row_start[i] = at;
    }
    if (!composite_) continue;
    std::vector<std::uint8_t>& out = range.encoded[files_];
    const std::size_t at = out.size();
    if (all_repeat) {
      repeat_encoded_row(out, composite_row);
    } else {
      // The row buffer still holds the row above's composite (a repeated row equals it), and
      // its encoding ends `out`: only the pixels that changed are made, and the encoding
      // copies the row above's pieces around them.
      if (y > y0) {
        const RowChange change =
            interleave_cmyk_row_below(sources, row, width, range.cmyk_row.data());
        packbits_encode_changed(range.cmyk_row, composite_row, change.first * 4, change.end * 4,
                                out);
      } else {
        interleave_cmyk_run(sources, row, width, range.cmyk_row.data());
        packbits_encode(range.cmyk_row, out);
      }
    }
    composite_row = at;
  }
}

void SeparationBandPass::run(const BandPlanes& band, CoverageAccumulator& coverage, bool parallel) {
  const std::uint32_t width = band.width;
  const std::uint32_t rows = band.rows;
  strips_ = std::min(band.planes.size(), files_);
  const std::size_t ranges = parallel ? coverage::band_row_ranges(width, rows) : 1;
  if (ranges_.size() < ranges) ranges_.resize(ranges);
  const std::size_t counted = std::min(band.planes.size(), coverage.ink_sums.size());
  const std::uint32_t limit = coverage.total_ink_limit;
  const CmykSources sources = composite_ ? cmyk_sources(visibility_, band.planes) : CmykSources{};
  if (composite_ && !packbits_) cmyk_.resize(std::size_t{width} * rows * 4);

  const auto one = [&](std::size_t r) {
    run_range(band, sources, coverage::range_start(r, ranges, rows),
              coverage::range_start(r + 1, ranges, rows), limit, counted, ranges_[r]);
  };
  if (ranges == 1) {
    one(0);
  } else {
    tbb::parallel_for(std::size_t{0}, ranges, one);
  }

  for (std::size_t r = 0; r < ranges; ++r) coverage.add_counts(ranges_[r].counts, 0);
  coverage.pixel_count += std::uint64_t{width} * rows;

  for (auto& list : pieces_) list.clear();
  for (std::size_t i = 0; i < strips_; ++i) {
    if (!packbits_) {
      pieces_[i].push_back(band.planes[i]);
      continue;
    }
    for (std::size_t r = 0; r < ranges; ++r) pieces_[i].push_back(ranges_[r].encoded[i]);
  }
  if (!composite_) return;
  if (!packbits_) {
    pieces_[files_].push_back(cmyk_);
    return;
  }
  for (std::size_t r = 0; r < ranges; ++r) pieces_[files_].push_back(ranges_[r].encoded[files_]);
}

}  // namespace tunsel::separations
