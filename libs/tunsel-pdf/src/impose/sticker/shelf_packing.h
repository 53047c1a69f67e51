// Packing a list of sticker copies into one block of a given width, shelf by shelf: each copy
// takes the place after which a greedy fill of the copies still to come ends shortest.
//
// The greedy fills are the whole cost (about the cube of the copies of a block), so they skip
// shelves that none of the copies still to come can enter, run on one scratch list of shelves,
// and stop once they pass the best end found; the places chosen are those of the plain rule.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "impose/sticker/footprint.h"
#include "impose/sticker/part_block.h"

namespace tunsel::pdf::impose {

// A strip across a block or a sheet.
struct Shelf {
  double length = 0;  // set by what opened it
  double used_width = 0;
  double y = 0;
};

// A design's orientations, with its own sizes (which order the copies of a block).
struct PartShape {
  std::uint32_t item = 0;
  double width_mm = 0;
  double height_mm = 0;
  std::array<PartFootprint, 2> footprints;
  std::size_t orientations = 1;
};
PartShape part_shape(std::uint32_t item_index, const StickerItem& item);

enum class ShelfKind : std::uint8_t { Existing, New };

struct ShelfChoice {
  PartFootprint footprint;
  ShelfKind kind = ShelfKind::New;
  std::size_t shelf_index = 0;  // existing shelves, in opening order
  double remaining_width = 0;   // negative only for a forced place
  double x = 0;
  double y = 0;
};

// Shelf tests spent, against a limit; past it every packing stops and answers nothing.
struct ShelfWork {
  std::uint64_t tests = 0;
  std::uint64_t limit = std::numeric_limits<std::uint64_t>::max();
  bool over() const { return tests > limit; }
};

// The places of `part` on `shelves` in a block `width` wide with `spacing`: for each
// orientation, each existing shelf it enters in opening order, then a new shelf. Appends to out.
void shelf_choices(std::span<const Shelf> shelves, const PartShape& part, double width,
                   double spacing, std::vector<ShelfChoice>& out);
void apply_shelf_choice(std::vector<Shelf>& shelves, const ShelfChoice& choice);

// A place with the end of its simulated fill: the shorter end first, then the smaller y, then
// the smaller remaining width (exact comparisons; an infinite end loses to every finite one).
struct RankedChoice {
  ShelfChoice choice;
  double end = 0;
};
std::weak_ordering compare_shelf_choices(const RankedChoice& a, const RankedChoice& b);

// Where a simulation may stop: once its end passes `end`, or reaches it when `stop_at_equal`
// (the place cannot win on y and remaining width). A stopped simulation answers infinity.
struct SimulationCut {
  double end = std::numeric_limits<double>::infinity();
  bool stop_at_equal = false;
};

// The copies of a block in packing order (height, then width, descending) with the smallest
// footprint width and length of every suffix, which tell a shelf no later copy can enter.
class PartRun {
 public:
  PartRun(std::span<const PartShape> shapes, std::span<const std::uint32_t> items);
  std::size_t size() const { return parts_.size(); }
  const PartShape& operator[](std::size_t i) const { return parts_[i]; }
  // Whether no copy from `first` on fits `shelf` (at x `x`) in a block `width` wide.
  bool closed_from(std::size_t first, const Shelf& shelf, double x, double width) const;

 private:
  std::vector<PartShape> parts_;
  std::vector<double> min_width_from_;
  std::vector<double> min_length_from_;
};

// The end (last shelf's y + length) that placing run[first..] greedily reaches after `choice`
// on `shelves`: each copy takes the place of least remaining width, then least y, the first of
// equal ones. Infinity when a copy finds no place, or when `cut` stops it.
double simulate_shelf_fill(const PartRun& run, std::size_t first, std::span<const Shelf> shelves,
                           const ShelfChoice& choice, double width, double spacing,
                           SimulationCut cut, std::vector<Shelf>& scratch, ShelfWork& work);

// Packs one copy of each listed item (`items` index `shapes`; repeats allowed) into a block of
// usable `width`, labelled `label` (every part carries it), with order key `order_key`. A copy
// that fits in no orientation is forced to x 0, y 0 on a new shelf, making the block wider than
// `width`. With `within` set, answers nothing as soon as the block would be wider than `width`
// or longer than `max_length`; also nothing once `work` is over its limit.
struct PackLimits {
  bool within = false;
  double max_length = std::numeric_limits<double>::infinity();
};
std::optional<PartBlock> pack_grouped_parts(const std::string& label,
                                            std::span<const PartShape> shapes,
                                            std::span<const std::uint32_t> items, double width,
                                            double spacing, std::uint64_t order_key,
                                            ShelfWork& work, PackLimits limits = {});

}  // namespace tunsel::pdf::impose
