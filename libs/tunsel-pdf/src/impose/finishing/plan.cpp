/*
 * Finds the arrangement of equal items that gets the most pieces from a sheet cut first into lanes
 * and blocks and then, if the mode allows, by guillotine. plan_finishing checks the request, tries
 * the sheet and item orientations with different numbers of lanes, columns and rows per block, and
 * keeps the best candidate. That candidate becomes a grid of spacings, and compute_finishing_lanes
 * then derives blocks, cuts and mark position from it, reading the spacings already filled in.
 * Lengths are in millimetres, measured from the top left corner of the sheet.
 * count_filled_positions stands apart and counts used positions on an imposed sheet.
 */
#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "tunsel-pdf/impose/finishing.h"
#include "tunsel-pdf/impose/free_grid.h"
#include "tunsel-pdf/limits.h"

namespace tunsel::pdf::impose {
namespace {

// Slack in millimetres for comparing sums of doubles, so a size that equals a limit on paper is
// not refused for a rounding error.
constexpr double kTolerance = 1e-7;
constexpr double kMinSheetWidth = 210, kMaxSheetWidth = 370;
constexpr double kMinSheetHeight = 210, kMaxSheetHeight = 750;
constexpr std::uint64_t kMaxLanes = 3;
constexpr double kSlitterGap = 7.0;
constexpr double kMinLaneWidth = 55;
constexpr double kMinBlockHeight = 45;
constexpr std::uint64_t kMaxBlocksPerLane = 12;
constexpr double kMinSideTrim = 3.175;
// The slack is already part of this limit, so the check compares against it directly, while the
// check of the lower limit adds kTolerance.
constexpr double kMaxSideTrim = 57.1500001;
constexpr double kMarkWidth = 20.32, kMarkHeight = 5.08;
// Distance from the right sheet edge to the left side of the mark: on a sheet 320 mm wide the mark
// starts at 269.2.
constexpr double kMarkFromRightEdge = 50.8;

// One arrangement under test. lanes and lane_widths run in parallel, one entry for each lane.
struct Candidate {
  double sheet_w = 0, sheet_h = 0, item_w = 0, item_h = 0;
  std::vector<std::uint64_t> lanes;  // item columns per lane
  std::vector<double> lane_widths;
  std::uint64_t columns = 0;          // n
  std::uint64_t rows_per_block = 0;   // r
  std::uint64_t blocks_per_lane = 0;  // N
  std::uint64_t capacity = 0;
  std::uint64_t extra = 0;
  double side_trim = 0;     // s
  double top_offset = 0;    // Y
  double block_height = 0;  // B
};

// More pieces win, then fewer guillotine positions, then more blocks. A full tie keeps the earlier
// candidate, so the order of the search loops decides which orientation is preferred.
bool replaces(const Candidate& next, const std::optional<Candidate>& kept) {
  if (!kept) return true;
  if (next.capacity != kept->capacity) return next.capacity > kept->capacity;
  if (next.extra != kept->extra) return next.extra < kept->extra;
  return next.lanes.size() * next.blocks_per_lane > kept->lanes.size() * kept->blocks_per_lane;
}

// Two neighbours share a gap, so each can have at most half of it as bleed. With a bleed of 3 and
// gaps of 6 and 2 the result is 1; without gaps the whole bleed is left.
double half_smallest_or(const std::vector<double>& gaps, double fallback) {
  if (gaps.empty()) return fallback;
  return std::min(fallback, *std::min_element(gaps.begin(), gaps.end()) / 2);
}

// Cut positions inside a block along one axis: after each of the first count - 1 items, and
// the far edge of the gutter strip when there is one.
std::vector<double> block_cuts(std::uint64_t count, double item, double internal_gap) {
  std::vector<double> cuts;
  // Three items of 50 with gutters of 6 give 50, 56, 106 and 112. Without a gutter the second cut
  // would repeat the first, so one cut separates the items.
  for (std::uint64_t a = 1; a < count; ++a) {
    const double position =
        static_cast<double>(a) * item + static_cast<double>(a - 1) * internal_gap;
    cuts.push_back(position);
    if (internal_gap > kTolerance) cuts.push_back(position + internal_gap);
  }
  return cuts;
}

// Expects the fit's spacings to be filled already, since the smallest bleed between items is taken
// from them.
Plan compute_finishing_lanes(const Candidate& c, const Options& options, double bleed,
                             double crosscut_gap, double internal_gap, bool rotated,
                             const GridFit& fit) {
  Plan plan;
  plan.mode = options.mode;
  plan.feed_edge = "TOP";
  plan.sheet_mm = {c.sheet_w, c.sheet_h};
  plan.item_mm = {c.item_w, c.item_h};
  plan.item_rotated = rotated;
  plan.origin_mm = {c.side_trim, c.top_offset};
  plan.lane_items = c.lanes;
  plan.items_per_block_row = c.rows_per_block;
  plan.block_rows = c.blocks_per_lane;
  plan.slitter_gap_mm = kSlitterGap;
  plan.crosscut_gap_mm = crosscut_gap;
  plan.internal_gap_mm = internal_gap;
  plan.minimum_bleed_between_items_mm = {half_smallest_or(fit.column_spacings_mm, bleed),
                                         half_smallest_or(fit.row_spacings_mm, bleed)};
  plan.capacity = c.capacity;
  const double item_area = static_cast<double>(c.capacity) * c.item_w * c.item_h;
  plan.utilization_percent = 100 * item_area / (c.sheet_w * c.sheet_h);
  plan.waste_mm2 = c.sheet_w * c.sheet_h - item_area;

  const std::uint64_t total_rows = c.rows_per_block * c.blocks_per_lane;  // Q
  // Distance from the top of one block row to the top of the next.
  const double pitch = c.block_height + crosscut_gap;
  double lane_x = c.side_trim;
  std::uint64_t first_column = 0;
  std::set<std::uint64_t> guillotine_columns;
  // lane_x and first_column move on together at the end of each lane, so the lane's place on the
  // sheet and its item columns stay in step.
  for (std::size_t j = 0; j < c.lanes.size(); ++j) {
    const std::uint64_t lane_columns = c.lanes[j];
    const double lane_w = c.lane_widths[j];
    plan.slitter_trims_mm.push_back({lane_x, lane_x + lane_w});
    for (std::uint64_t q = 0; q < c.blocks_per_lane; ++q) {
      Block block;
      block.lane = j;
      block.row = q;
      block.x_mm = lane_x;
      block.y_mm = c.top_offset + static_cast<double>(q) * pitch;
      block.width_mm = lane_w;
      block.height_mm = c.block_height;
      block.columns = lane_columns;
      block.rows = c.rows_per_block;
      for (std::uint64_t a = 0; a < lane_columns; ++a) {
        const std::uint64_t column = first_column + a;
        for (std::uint64_t t = q * c.rows_per_block; t < (q + 1) * c.rows_per_block; ++t) {
          // Slot numbers run column by column and from the bottom row upwards. With 4 rows in all,
          // the top item of column 1 is 4 + 3 = 7.
          block.slots.push_back(column * total_rows + (total_rows - 1 - t));
        }
      }
      plan.blocks.push_back(std::move(block));
    }
    // Block types differ just in their column count, because the rows per block are the same
    // across the sheet. The set lets the first lane of each type add its cuts; blocks of one item
    // need none.
    if ((lane_columns > 1 || c.rows_per_block > 1) &&
        guillotine_columns.insert(lane_columns).second) {
      GuillotineCuts cuts;
      cuts.block_width_mm = lane_w;
      cuts.block_height_mm = c.block_height;
      cuts.columns = lane_columns;
      cuts.rows = c.rows_per_block;
      cuts.x_cuts_mm = block_cuts(lane_columns, c.item_w, internal_gap);
      cuts.y_cuts_mm = block_cuts(c.rows_per_block, c.item_h, internal_gap);
      plan.guillotine.push_back(std::move(cuts));
    }
    first_column += lane_columns;
    lane_x += lane_w + kSlitterGap;
  }

  for (std::uint64_t q = 0; q < c.blocks_per_lane; ++q) {
    const double top = c.top_offset + static_cast<double>(q) * pitch;
    for (const double y : {top, top + c.block_height}) {
      // With a gap of 4, blocks of 50 from 20 on give 20, 70, 74, 124. With no gap the bottom of
      // one block is the top of the next, and the repeated position is left out.
      if (plan.crosscuts_mm.empty() || std::fabs(plan.crosscuts_mm.back() - y) > kTolerance) {
        plan.crosscuts_mm.push_back(y);
      }
    }
  }

  // A given position is the distance from the mark's top to the first cut. Otherwise the mark ends
  // at least one bleed above that cut and starts no lower than 10 mm: offset 20 and bleed 3 allow
  // 11.92, so 10 is used.
  const double mark_top = options.cut_mark_position_mm
                              ? c.top_offset - *options.cut_mark_position_mm
                              : std::min(c.top_offset - bleed - kMarkHeight, 10.0);
  plan.cut_mark_enabled = options.cut_mark;
  plan.cut_mark_mm = Box{c.sheet_w - kMarkFromRightEdge, mark_top, kMarkWidth, kMarkHeight};
  // Mark box and distance are filled in even when the mark is off, so readers have to check
  // cut_mark_enabled.
  plan.first_cut_from_mark_mm = c.top_offset - mark_top;
  plan.extra_cut_positions = c.extra;
  return plan;
}

}  // namespace

// Sides are sorted first, so 85 by 55 finds the same row as 55 by 85. Sizes outside the table get
// twice the bleed but at least 2 mm: bleed 3 gives 6, bleed 0.5 gives 2.
double default_crosscut_gap(double finished_width_mm, double finished_height_mm, double bleed_mm) {
  struct Row {
    double shorter, longer, gap;
  };
  static constexpr Row kGaps[] = {{50, 90, 11},  {55, 85, 5},    {55, 90, 5},
                                  {105, 148, 4}, {127, 178, 20}, {210, 297, 5}};
  const double a = std::min(finished_width_mm, finished_height_mm);
  const double c = std::max(finished_width_mm, finished_height_mm);
  for (const Row& row : kGaps) {
    if (std::fabs(a - row.shorter) <= kTolerance && std::fabs(c - row.longer) <= kTolerance) {
      return row.gap;
    }
  }
  // std::max would hand back a NaN first argument, so it is caught before.
  if (std::isnan(bleed_mm)) return 2.0;
  return std::max(2 * bleed_mm, 2.0);
}

// Spreads the columns as evenly as possible with the fuller lanes first: 7 columns over 3 lanes
// give 3, 2, 2.
std::vector<std::uint64_t> lane_item_counts(std::uint64_t columns, std::uint64_t lanes) {
  std::vector<std::uint64_t> counts;
  if (lanes == 0) return counts;
  counts.reserve(lanes);
  for (std::uint64_t j = 0; j < lanes; ++j) {
    counts.push_back(columns / lanes + (j < columns % lanes ? 1 : 0));
  }
  return counts;
}

// Gaps between item rows from the top. Four rows in blocks of two give internal, crosscut,
// internal. Zero rows per block is refused because the modulo would divide by zero.
std::vector<double> feed_row_gaps(std::uint64_t rows_per_block, double crosscut_gap_mm,
                                  double internal_gap_mm, std::uint64_t rows) {
  std::vector<double> gaps;
  if (rows < 2 || rows_per_block == 0) return gaps;
  gaps.reserve(rows - 1);
  for (std::uint64_t t = 1; t < rows; ++t) {
    gaps.push_back(t % rows_per_block == 0 ? crosscut_gap_mm : internal_gap_mm);
  }
  return gaps;
}

// Failures come back as code strings. The sizes are validated before the search, which divides by
// them.
std::expected<FinishingFit, std::string> plan_finishing(const ImpositionDataInput& request,
                                                        const Options& options) {
  auto fail = [](const char* code) { return std::unexpected(std::string(code)); };
  if (request.aero_cut || request.layout == LayoutMode::Booklet ||
      request.layout == LayoutMode::Shuffle || request.layout == LayoutMode::DutchCut) {
    return fail("FINISHING_LAYOUT_CONFLICT");
  }
  const double W0 = request.custom_sheet_size_width, H0 = request.custom_sheet_size_height;
  const double w0 = request.custom_item_size_width, h0 = request.custom_item_size_height;
  if (!is_valid_size_mm(w0) || !is_valid_size_mm(h0) || !is_valid_size_mm(W0) ||
      !is_valid_size_mm(H0)) {
    return fail("IMPOSITION_INVALID_DIMENSIONS");
  }
  if (!is_valid_bleed_mm(request.bleed)) return fail("IMPOSITION_INVALID_BLEED");
  const double b = resolve_bleed_mm(request.bleed_type, request.bleed);
  // The mark and the bleed both have to fit between the mark's top and the first cut, so with a
  // bleed of 3 the position must be at least 8.08.
  if (options.cut_mark_position_mm &&
      (!std::isfinite(*options.cut_mark_position_mm) ||
       b + kMarkHeight > *options.cut_mark_position_mm + kTolerance)) {
    return fail("FINISHING_INVALID_CUT_MARK_POSITION");
  }
  // A gap is either zero, where one cut serves both blocks, or at least 2 mm; values between are
  // refused.
  if (options.crosscut_gap_mm &&
      (!std::isfinite(*options.crosscut_gap_mm) || *options.crosscut_gap_mm < 0 ||
       (*options.crosscut_gap_mm > kTolerance && *options.crosscut_gap_mm < 2.0))) {
    return fail("FINISHING_INVALID_GAP");
  }

  const double g =
      options.crosscut_gap_mm ? *options.crosscut_gap_mm : default_crosscut_gap(w0, h0, b);
  // Each of two neighbouring items brings its own bleed, so the gutter inside a block is twice the
  // bleed.
  const double i = 2 * b;
  // Least margin at the sheet edge: the bleed, or the room for crop marks if that is larger.
  const double m = request.crop_marks ? std::max(b, kCropMarkAllowanceMm) : b;
  const double s_min = std::max(m, kMinSideTrim);
  // Least distance from the top edge to the first cut. The 8.08 is the 5.08 mark height plus 3, so
  // above the bleed and the mark 3 mm of sheet remain. A given mark position keeps the same 3 mm
  // in the next line.
  double T = std::max({m, b + 8.08, 10.0});
  if (options.cut_mark_position_mm) T = std::max(T, *options.cut_mark_position_mm + 3);
  const bool guillotine = options.mode == Mode::AerocutGuillotine;

  std::vector<std::pair<double, double>> sheets{{W0, H0}};
  // The size as requested comes first and so wins ties against the turned sheet; the items below
  // follow the same order.
  if (request.automatic_sheet_orientation && W0 != H0) sheets.emplace_back(H0, W0);
  std::vector<std::pair<double, double>> items{{w0, h0}};
  if (options.allow_rotation && w0 != h0) items.emplace_back(h0, w0);

  bool sheet_in_range = false;
  std::optional<Candidate> kept;
  for (const auto& [W, H] : sheets) {
    if (!(W >= kMinSheetWidth && W <= kMaxSheetWidth && H >= kMinSheetHeight &&
          H <= kMaxSheetHeight)) {
      continue;
    }
    sheet_in_range = true;
    for (const auto& [w, h] : items) {
      // Compared as doubles first: a tiny item gives quotients far beyond any integer type.
      const double across = std::floor(W / w), along = std::floor(H / h);
      if (across < 1 || along < 1) continue;
      // Ends the whole search with an error instead of skipping this orientation, and keeps the
      // casts and the loops below within bounds.
      if (across * along > static_cast<double>(limits::kMaxFinishingPositions)) {
        return fail("FINISHING_TOO_MANY_ITEMS");
      }
      const auto S = static_cast<std::uint64_t>(across);
      const auto U = static_cast<std::uint64_t>(along);
      // Height left for blocks after the top distance and the bottom margin.
      const double L = H - T - m;
      for (std::uint64_t k = 1; k <= kMaxLanes; ++k) {
        // Without the guillotine a lane is one item wide, so the columns equal the lanes, and a
        // sheet with room for fewer columns than lanes gives an empty loop.
        const std::uint64_t n_last = guillotine ? S : std::min(S, k);
        for (std::uint64_t n = k; n <= n_last; ++n) {
          // Lanes and widths are set once for a column count and kept for all the row counts
          // below, which overwrite the other fields before each comparison.
          Candidate c;
          c.lanes = lane_item_counts(n, k);
          double lanes_width = 0;
          bool narrow = false;
          for (const std::uint64_t count : c.lanes) {
            const double lane_w =
                static_cast<double>(count) * w + static_cast<double>(count - 1) * i;
            narrow = narrow || lane_w + kTolerance < kMinLaneWidth;
            c.lane_widths.push_back(lane_w);
            lanes_width += lane_w;
          }
          if (narrow) continue;
          // The lanes are centred. On a 320 mm sheet, three lanes of 90 take 270 plus 14 of
          // slitter gaps, which leaves 18 on each side.
          const double s = (W - (lanes_width + static_cast<double>(k - 1) * kSlitterGap)) / 2;
          // No side trim means no slitter cut at the sheet edge, which works just when neither
          // bleed nor crop marks need a margin. Lanes wider than the sheet make s negative and
          // fail the range check.
          if (std::fabs(s) < kTolerance) {
            if (m != 0) continue;
          } else if (s > kMaxSideTrim || s + kTolerance < s_min) {
            continue;
          }
          const std::uint64_t r_last = guillotine ? U : 1;
          for (std::uint64_t r = 1; r <= r_last; ++r) {
            const double B = static_cast<double>(r) * h + static_cast<double>(r - 1) * i;
            if (B + kTolerance < kMinBlockHeight) continue;
            // N blocks need N * B + (N - 1) * g, so adding one gap to both sides gives the count
            // by division. With L = 400, B = 50 and g = 5, 405 / 55 is 7.36, so 7 blocks fit and
            // take 380.
            const double quotient = (L + g) / (B + g);
            std::uint64_t N = 0;
            // L drops below zero when a mark position far from the first cut uses up the sheet
            // height, and a negative number must not reach the unsigned cast.
            if (quotient >= 0) {
              const double blocks = std::floor(quotient + 1e-7);
              N = blocks >= static_cast<double>(kMaxBlocksPerLane)
                      ? kMaxBlocksPerLane
                      : static_cast<std::uint64_t>(blocks);
            }
            if (N == 0) continue;
            const std::uint64_t capacity = n * r * N;  // n, r <= 10,000, N <= 12
            if (capacity > limits::kMaxFinishingPositions) continue;
            // Each gutter takes a cut on both of its sides, a shared edge just one.
            const std::uint64_t p = i > kTolerance ? 2 : 1;
            std::set<std::uint64_t> distinct(c.lanes.begin(), c.lanes.end());
            std::uint64_t extra = p * (r - 1);
            // Lanes of equal column count share a program, so each count is added once. Lanes 3,
            // 2, 2 with two rows per block and a gutter give 2 + 4 + 2 = 8.
            for (const std::uint64_t count : distinct) extra += p * (count - 1);
            const double Nd = static_cast<double>(N);
            const double E = H - (Nd * B + (Nd - 1) * g);
            // Aims to leave 15 mm below the last block, or to start at 20 mm if that is lower
            // down, without entering the bottom margin or rising above T. With E = 50 and m = 3
            // the blocks start at 35; with E = 30 they start at 20.
            const double Y = std::max(T, std::min(E - m, std::max(E - 15, 20.0)));

            c.sheet_w = W;
            c.sheet_h = H;
            c.item_w = w;
            c.item_h = h;
            c.columns = n;
            c.rows_per_block = r;
            c.blocks_per_lane = N;
            c.capacity = capacity;
            c.extra = extra;
            c.side_trim = s;
            c.top_offset = Y;
            c.block_height = B;
            if (replaces(c, kept)) kept = c;
          }
        }
      }
    }
  }
  // Tells a sheet the cutter cannot take in either tried orientation from one where no arrangement
  // fits.
  if (!kept) return fail(sheet_in_range ? "FINISHING_DOES_NOT_FIT" : "FINISHING_UNSUPPORTED_SHEET");

  const Candidate& c = *kept;
  FinishingFit out;
  GridFit& fit = out.fit;
  for (std::size_t j = 0; j < c.lanes.size(); ++j) {
    // Gives one spacing between each pair of neighbouring columns: lanes of 2 and 2 yield
    // internal, slitter, internal.
    for (std::uint64_t a = 1; a < c.lanes[j]; ++a) fit.column_spacings_mm.push_back(i);
    if (j + 1 < c.lanes.size()) fit.column_spacings_mm.push_back(kSlitterGap);
  }
  const std::uint64_t total_rows = c.rows_per_block * c.blocks_per_lane;
  fit.row_spacings_mm = feed_row_gaps(c.rows_per_block, g, i, total_rows);
  fit.sheet_width_mm = c.sheet_w;
  fit.sheet_height_mm = c.sheet_h;
  fit.item_width_mm = c.item_w;
  fit.item_height_mm = c.item_h;
  fit.columns = c.columns;
  fit.rows = total_rows;
  fit.bleed_mm = b;
  // The candidate's sizes are plain copies of the requested ones, so an exact comparison is
  // enough.
  fit.items_rotated = c.item_w != w0 || c.item_h != h0;
  out.plan = compute_finishing_lanes(c, options, b, g, i, fit.items_rotated, fit);
  return out;
}

// A position counts once if it is filled on at least one chosen side, so a piece printed on front
// and back is one piece. No chosen side at all gives nullopt, which differs from a chosen but
// blank sheet with 0.
std::optional<std::uint64_t> count_filled_positions(std::span<const SheetSide> sides,
                                                    std::uint64_t sheet_index,
                                                    std::uint64_t sides_per_sheet,
                                                    std::uint64_t slots_per_side,
                                                    const std::vector<std::uint64_t>* selected) {
  std::vector<const SheetSide*> counted;
  for (std::size_t k = 0; k < sides.size(); ++k) {
    // Page numbers count from 1 over all sheets: with two sides per sheet, the front of sheet
    // index 2 is page 5. A null selection takes every side.
    const std::uint64_t page_number = sides_per_sheet * sheet_index + k + 1;
    if (!selected ||
        std::find(selected->begin(), selected->end(), page_number) != selected->end()) {
      counted.push_back(&sides[k]);
    }
  }
  if (counted.empty()) return std::nullopt;
  std::uint64_t filled = 0;
  for (std::uint64_t slot = 0; slot < slots_per_side; ++slot) {
    const bool holds = std::any_of(counted.begin(), counted.end(), [&](const SheetSide* side) {
      // A side may list fewer slots than the sheet has; the rest count as empty.
      return slot < side->size() && (*side)[slot].has_value();
    });
    if (holds) ++filled;
  }
  return filled;
}

}  // namespace tunsel::pdf::impose
