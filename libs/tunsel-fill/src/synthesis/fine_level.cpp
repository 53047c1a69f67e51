#include "synthesis/fine_level.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <optional>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_group.h>

#include "synthesis/patch_search.h"

namespace tunsel::fill::synthesis {
namespace {

struct Offset {
  int dx;
  int dy;
};

constexpr Offset kUpsampledOffsets[] = {{0, 0}, {-1, 0}, {1, 0}, {0, -1}, {0, 1}};
constexpr Offset kDoneOffsets[] = {{-1, 0}, {-1, 1}, {0, 1}, {1, 1}};
constexpr Offset kRefineOffsets[] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};

const PatchAssignment* neighbour(const Assignments& assignments, const FillLevel& level,
                                 std::uint32_t j, std::uint32_t i, Offset o) {
  const std::int64_t x = std::int64_t{j} + o.dx;
  const std::int64_t y = std::int64_t{i} + o.dy;
  if (x < 0 || y < 0 || x >= level.width || y >= level.band_rows) return nullptr;
  const PatchAssignment& a = assignments[static_cast<std::size_t>(y) * level.width + x];
  if (!a.is_set() || a.straight) return nullptr;
  return &a;
}

// The same for the upsampled entry of a neighbour.
std::optional<PatchAssignment> upsampled_neighbour(const UpsampledAssignments& upsampled,
                                                   const FillLevel& level, std::uint32_t j,
                                                   std::uint32_t i, Offset o) {
  const std::int64_t x = std::int64_t{j} + o.dx;
  const std::int64_t y = std::int64_t{i} + o.dy;
  if (x < 0 || y < 0 || x >= level.width || y >= level.band_rows) return std::nullopt;
  const PatchAssignment a =
      upsampled.at(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
  if (!a.is_set() || a.straight) return std::nullopt;
  return a;
}

// The neighbours' proposals for one pixel, each costed once. Neighbours that agree propose the
// same source again and again, and a source tried before cannot win a second time: the best
// it lost to, or the best it became, only gets cheaper.
class Proposals {
 public:
  explicit Proposals(CandidateSearch& search) : search_(search) {}

  void try_if_valid(std::int64_t x, std::int64_t y, bool mirrored) {
    for (std::uint32_t k = 0; k < count_; ++k) {
      if (tried_[k].x == x && tried_[k].y == y && tried_[k].mirrored == mirrored) return;
    }
    if (count_ < kCapacity) tried_[count_++] = {x, y, mirrored};
    search_.try_if_valid(x, y, mirrored);
  }

 private:
  // Nine neighbours (five upsampled, four finished) in both orientations.
  static constexpr std::uint32_t kCapacity = 18;
  struct Position {
    std::int64_t x;
    std::int64_t y;
    bool mirrored;
  };
  CandidateSearch& search_;
  Position tried_[kCapacity];
  std::uint32_t count_ = 0;
};

// A neighbour's source shifted back by the neighbour's offset, in its orientation and, where
// mirroring is allowed, in the other one too.
void propose_shifted(Proposals& proposals, const FillLevel& level, std::uint32_t j,
                     const PatchAssignment& n, Offset o, bool both_orientations) {
  const std::int64_t x = std::int64_t{n.x} - o.dx;
  const std::int64_t y = n.mirrored ? std::int64_t{n.y} + o.dy : std::int64_t{n.y} - o.dy;
  proposals.try_if_valid(x, y, n.mirrored != 0);
  if (both_orientations && level.mirrored_at(j)) proposals.try_if_valid(x, y, n.mirrored == 0);
}

// The eight positions around the best found so far, the centre held fixed.
void try_around_best(CandidateSearch& search, const FillLevel& level, std::uint32_t j) {
  const PatchAssignment centre = search.best();
  if (centre.straight) return;
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      if (dx == 0 && dy == 0) continue;
      const std::int64_t x = std::int64_t{centre.x} + dx;
      const std::int64_t y = std::int64_t{centre.y} + dy;
      search.try_if_valid(x, y, false);
      if (level.mirrored_at(j)) search.try_if_valid(x, y, true);
    }
  }
}

PatchAssignment initial_pixel(const FillLevel& level, const UpsampledAssignments& upsampled,
                              const Assignments& done, std::uint32_t j, std::uint32_t i,
                              std::uint32_t line_range, std::uint32_t offset_penalty) {
  CandidateSearch search(level, j, i, true, offset_penalty);
  search.start_straight();
  Proposals proposals(search);
  for (const Offset o : kUpsampledOffsets) {
    if (const auto u = upsampled_neighbour(upsampled, level, j, i, o))
      propose_shifted(proposals, level, j, *u, o, true);
  }
  for (const Offset o : kDoneOffsets) {
    if (const PatchAssignment* n = neighbour(done, level, j, i, o))
      propose_shifted(proposals, level, j, *n, o, true);
  }
  try_around_best(search, level, j);
  const PatchAssignment own = upsampled.at(j, i);
  if (line_range > 0 && search.best().straight && own.is_set() && !own.straight &&
      level.near_flow[j] == 0) {
    const std::int64_t first = std::max<std::int64_t>(std::int64_t{own.x} - line_range, 0);
    const std::int64_t last =
        std::min<std::int64_t>(std::int64_t{own.x} + line_range, level.width - 1);
    for (std::int64_t x = first; x <= last; ++x) {
      search.try_if_valid(x, own.y, own.mirrored != 0);
      if (level.mirrored_at(j)) search.try_if_valid(x, own.y, own.mirrored == 0);
    }
  }
  return search.best();
}

void refine_pixel(const FillLevel& level, Assignments& assignments, std::uint32_t j,
                  std::uint32_t i, std::uint32_t offset_penalty) {
  PatchAssignment& current = assignments[std::size_t{i} * level.width + j];
  CandidateSearch search(level, j, i, false, offset_penalty);
  search.start_from(current);
  Proposals proposals(search);
  for (const Offset o : kRefineOffsets) {
    if (const PatchAssignment* n = neighbour(assignments, level, j, i, o))
      propose_shifted(proposals, level, j, *n, o, false);
  }
  try_around_best(search, level, j);
  current = search.best();
}

}  // namespace

PatchAssignment UpsampledAssignments::at(std::uint32_t j, std::uint32_t i) const {
  const std::uint32_t pj = std::min(j / 2, coarse_width_ - 1);
  const std::uint32_t pi = std::min(i / 2, coarse_band_rows_ - 1);
  const PatchAssignment& parent = parents_[std::size_t{pi} * coarse_width_ + pj];
  if (parent.straight) return PatchAssignment{0, 0, kUnknownCost, 1, 0};
  const std::int64_t r = level_.radius;
  const std::int64_t x = std::clamp<std::int64_t>(2 * std::int64_t{parent.x} + (j % 2), r,
                                                  std::int64_t{level_.width} - 1 - r);
  const std::int64_t y = std::clamp<std::int64_t>(
      2 * std::int64_t{parent.y} + ((i % 2) ^ parent.mirrored), std::int64_t{level_.band_rows} + r,
      std::int64_t{level_.height} - 1 - r);
  return PatchAssignment{static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), kUnknownCost,
                         0, parent.mirrored};
}

Assignments synthesize_finer(FillLevel& level, const UpsampledAssignments& upsampled,
                             std::uint32_t line_range, const FillOptions& options) {
  const std::uint32_t w = level.width;
  const std::uint32_t b = level.band_rows;
  const std::uint32_t r = level.radius;
  Assignments done(std::size_t{w} * b);

  // In row order the pass runs rows b − 1 … 0, each left to right. Pixel (j, i) reads its
  // left neighbour and rows i + 1 … i + r up to column j + r (and, comparing 16 bytes at a
  // time, up to five pixels further), so blocks of K > r + 5 columns form a wavefront: block
  // (c, i) needs (c − 1, i) and (min(c + 1, last block), i + 1) only, and every block runs
  // as soon as those two are done, beside the others, with the same bytes. Nothing waits for
  // a whole diagonal, so one slow block holds up only the blocks that need it.
  const std::uint32_t block = std::max<std::uint32_t>(32, r + 6);
  const std::uint32_t blocks = (w + block - 1) / block;
  std::vector<std::atomic<std::uint8_t>> pending(std::size_t{blocks} * b);
  for (std::uint32_t i = 0; i < b; ++i) {
    for (std::uint32_t c = 0; c < blocks; ++c) {
      pending[std::size_t{i} * blocks + c].store(
          static_cast<std::uint8_t>((c > 0 ? 1 : 0) + (i + 1 < b ? 1 : 0)),
          std::memory_order_relaxed);
    }
  }
  tbb::task_group group;
  std::function<void(std::uint32_t, std::uint32_t)> run_from = [&](std::uint32_t c,
                                                                   std::uint32_t i) {
    for (;;) {
      const std::uint32_t last = std::min(w, (c + 1) * block);
      for (std::uint32_t j = c * block; j < last; ++j) {
        const PatchAssignment a =
            initial_pixel(level, upsampled, done, j, i, line_range, options.offset_penalty);
        done[std::size_t{i} * w + j] = a;
        copy_pixel(level, source_of(level, a, j, i), j, i);
      }
      // The blocks that were waiting for this one: its right neighbour, and above it the
      // block to its left (and the one above it when it is the row's last).
      std::uint32_t ready[3][2];
      std::uint32_t count = 0;
      const auto release = [&](std::uint32_t bc, std::uint32_t bi) {
        if (pending[std::size_t{bi} * blocks + bc].fetch_sub(1, std::memory_order_acq_rel) == 1) {
          ready[count][0] = bc;
          ready[count][1] = bi;
          ++count;
        }
      };
      if (c + 1 < blocks) release(c + 1, i);
      if (i > 0 && c > 0) release(c - 1, i - 1);
      if (i > 0 && c + 1 == blocks) release(c, i - 1);
      if (count == 0) return;
      for (std::uint32_t k = 1; k < count; ++k) {
        const std::uint32_t bc = ready[k][0], bi = ready[k][1];
        group.run([&run_from, bc, bi] { run_from(bc, bi); });
      }
      c = ready[0][0];
      i = ready[0][1];
    }
  };
  if (b > 0 && blocks > 0) {
    group.run([&run_from, b] { run_from(0, b - 1); });
    group.wait();
  }

  for (std::uint32_t pass = 0; pass < options.refine_passes; ++pass) {
    for (std::uint32_t i = 0; i < b; ++i) {
      for (std::uint32_t j = 0; j < w; ++j) {
        PatchAssignment& a = done[std::size_t{i} * w + j];
        CandidateSearch search(level, j, i, false, options.offset_penalty);
        search.start_from(a);
        a = search.best();
      }
    }
    for (std::uint32_t i = 0; i < b; ++i)
      for (std::uint32_t j = 0; j < w; ++j) refine_pixel(level, done, j, i, options.offset_penalty);
    for (std::uint32_t i = b; i-- > 0;)
      for (std::uint32_t j = w; j-- > 0;) refine_pixel(level, done, j, i, options.offset_penalty);
    copy_patch_into_band(level, done);
  }
  return done;
}

}  // namespace tunsel::fill::synthesis
