#include "raster/paint_shading.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "raster/affine_ops.h"
#include "raster/leaf_paint.h"
#include "raster/paint_evaluated_shading.h"
#include "raster/paint_mesh.h"
#include "shading/cached_inks.h"
#include "tunsel/limits.h"
#include "tunsel/shading_eval.h"

namespace tunsel {
namespace {

constexpr float kByteScale = 1.0f / 255.0f;

// The entries of a computed colour table that one paint call has needed, each computed once
// per call; one per thread, its storage kept from call to call. A call numbers itself with a
// new stamp, so starting one clears nothing.
class ComputedEntries {
 public:
  static ComputedEntries& for_this_thread() {
    // On the heap, made on first use: the thread-local block of every new thread is cleared
    // when the thread starts, and this is some 80 KB.
    thread_local const auto entries = std::make_unique<ComputedEntries>();
    return *entries;
  }

  void start_call() {
    if (++stamp_ == 0) {
      stamp_ = 1;
      stamps_.fill(0);
    }
  }

  // Entry i of `table`, computed on its first use in this call; null when it fails.
  const InkVector* entry(const ShadingTable& table, std::size_t i) {
    if (stamps_[i] != stamp_) {
      stamps_[i] = stamp_;
      computed_[i] = table.read(i, entries_[i]);
    }
    return computed_[i] ? &entries_[i] : nullptr;
  }

 private:
  std::array<InkVector, kShadingTableSize> entries_;
  std::array<std::uint32_t, kShadingTableSize> stamps_{};
  std::array<bool, kShadingTableSize> computed_{};
  std::uint32_t stamp_ = 0;
};

// The entries of a paint's colour table during one paint call: a stored table read into one
// entry reused from pixel to pixel, a computed one through this thread's cache.
class TableReader {
 public:
  explicit TableReader(const ShadingTable* table) : table_(table) {
    if (table_ && table_->is_computed()) {
      computed_ = &ComputedEntries::for_this_thread();
      computed_->start_call();
    }
  }

  // Entry i; null only when a computed entry fails. A stored entry is read again only when i
  // changes, so the same i gives the same colour at the same address.
  const InkVector* entry(std::size_t i) {
    if (computed_) return computed_->entry(*table_, i);
    if (i != held_) {
      table_->read(i, scratch_);
      held_ = i;
    }
    return &scratch_;
  }

 private:
  const ShadingTable* table_;
  ComputedEntries* computed_ = nullptr;
  InkVector scratch_;
  std::size_t held_ = kShadingTableSize;  // the stored entry in scratch_; none yet
};

// Ink selections in numbered slots during one paint call, each built into storage of its own,
// so that a slot's selection stays valid while others are built; its storage kept from call
// to call. A call numbers itself with a new stamp, so starting one clears nothing.
class SlotSelections {
 public:
  static constexpr std::size_t kSlots = kShadingTableSize;

  // Starts a call painting `target`'s inks for `item`: no storage moves during the call.
  void start_call(const PaintTarget& target, const DisplayItem& item) {
    target_ = &target;
    item_ = &item;
    inks_ = target.ink_count;
    if (amounts_.size() < kSlots * inks_) {
      amounts_.resize(kSlots * inks_);
      lists_.resize(kSlots * inks_);
    }
    if (++stamp_ == 0) {
      stamp_ = 1;
      stamps_.fill(0);
    }
  }

  std::size_t inks() const { return inks_; }

  // Whether slot i was set in this call.
  bool set_in_call(std::size_t i) const { return stamps_[i] == stamp_; }

  // Sets slot i to the selection of `color`, or to none when it is null; returns it.
  const InkSelection* set(std::size_t i, const InkVector* color) {
    stamps_[i] = stamp_;
    built_[i] = color != nullptr;
    if (color != nullptr) {
      selections_[i] = ink_color_selection_in(*target_, *item_, *color,
                                              std::span(amounts_).subspan(i * inks_, inks_),
                                              std::span(lists_).subspan(i * inks_, inks_));
    }
    return get(i);
  }

  // Slot i's selection, null when it has none.
  const InkSelection* get(std::size_t i) const { return built_[i] ? &selections_[i] : nullptr; }

 private:
  const PaintTarget* target_ = nullptr;
  const DisplayItem* item_ = nullptr;
  std::size_t inks_ = 0;
  std::vector<float> amounts_;        // kSlots × inks
  std::vector<std::uint16_t> lists_;  // likewise
  std::array<InkSelection, kSlots> selections_;
  std::array<std::uint32_t, kSlots> stamps_{};
  std::array<bool, kSlots> built_{};
  std::uint32_t stamp_ = 0;
};

// The ink selections of the colour table entries that one paint call has used, each built
// once per call (a radial shading changes entry every pixel or two); one per thread.
class EntrySelections {
 public:
  static EntrySelections& for_this_thread() {
    // On the heap, made on first use, as ComputedEntries.
    thread_local const auto selections = std::make_unique<EntrySelections>();
    return *selections;
  }

  void start_call(const PaintTarget& target, const DisplayItem& item, TableReader& table) {
    table_ = &table;
    slots_.start_call(target, item);
  }

  // The selection of entry i, built on its first use in this call; null when the entry has no
  // colour.
  const InkSelection* of(std::size_t i) {
    return slots_.set_in_call(i) ? slots_.get(i) : slots_.set(i, table_->entry(i));
  }

 private:
  TableReader* table_ = nullptr;
  SlotSelections slots_;
};

// The ink selections of the points of a function-based shading whose functions ignore one of
// their two inputs (a shading that varies along one axis of its domain), keyed by the exact
// bits of the input that is used: the functions run and the colour is converted once per key
// and call, not once per pixel. A direct-mapped table; one per thread.
class PointSelections {
 public:
  static PointSelections& for_this_thread() {
    // On the heap, made on first use, as ComputedEntries.
    thread_local const auto selections = std::make_unique<PointSelections>();
    return *selections;
  }

  void start_call(const PaintTarget& target, const DisplayItem& item) {
    slots_.start_call(target, item);
  }

  // The slot of `key`, and whether it holds this call's result for the key already.
  std::pair<std::size_t, bool> find(std::uint64_t key) const {
    static_assert(std::has_single_bit(SlotSelections::kSlots));
    constexpr int kBits = std::countr_zero(SlotSelections::kSlots);
    const auto i = static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - kBits));
    return {i, slots_.set_in_call(i) && keys_[i] == key};
  }

  // Stores the result for `key` in slot i: no colour (`inks` null) or the selection of `inks`.
  // False, storing nothing, when the inks name more pairs than a slot's list holds.
  bool store(std::size_t i, std::uint64_t key, const InkVector* inks) {
    if (inks != nullptr && inks->pairs().size() > slots_.inks()) return false;
    keys_[i] = key;
    slots_.set(i, inks);
    return true;
  }

  const InkSelection* get(std::size_t i) const { return slots_.get(i); }

 private:
  SlotSelections slots_;
  std::array<std::uint64_t, SlotSelections::kSlots> keys_{};
};

// The inputs (bit 0 x, bit 1 y) that the functions of a function-based shading can read; both
// when one is missing, which fails every point anyway.
std::uint64_t function_inputs_used(const PreparedShading& s) {
  if (s.functions.empty()) return 3;
  std::uint64_t used = 0;
  for (const SharedFunction& f : s.functions) used |= f ? f->inputs_used() & 3 : 3;
  return used;
}

// Axial and radial shadings with a table of the full size are painted from it.
bool painted_from_table(const ShadingPaint& paint) {
  const PreparedShading& s = *paint.shading;
  return paint.table && paint.table->size() == kShadingTableSize &&
         (s.kind == ShadingKind::AxialRadialSingle ||
          s.kind == ShadingKind::AxialRadialPerComponent);
}

}  // namespace

bool shading_spreads_rows(const ShadingPaint& paint) {
  if (!paint.shading || painted_from_table(paint)) return false;
  const PreparedShading& s = *paint.shading;
  return s.geometry != ShadingGeometry::FunctionBased || function_inputs_used(s) == 3;
}

void paint_shading_item(const PaintTarget& target, const LeafPaint& leaf,
                        const ShadingPaint& paint) {
  const auto& [item_ptr, coverage, soft_mask, rect, device, alpha] = leaf;
  const DisplayItem& item = *item_ptr;
  if (!paint.shading) return;
  const PreparedShading& s = *paint.shading;
  const auto pixel_to_page = invert(device);
  if (!pixel_to_page) return;
  const Affine to_shading = compose(*pixel_to_page, s.page_to_shading);
  if (shading_spreads_rows(paint)) {
    if (s.geometry == ShadingGeometry::Mesh && paint_mesh_item(target, leaf, paint, to_shading)) {
      return;
    }
    paint_evaluated_shading(target, leaf, paint, to_shading);
    return;
  }
  // What is left: a tabled axial or radial shading, or a function-based shading that ignores
  // one input, evaluated once per value of the other; the point's key is the float the
  // functions receive, as they receive it.
  const bool tabled = painted_from_table(paint);
  const std::uint64_t inputs_used =
      s.geometry == ShadingGeometry::FunctionBased ? function_inputs_used(s) : 3;
  const std::size_t ncomp = s.color_space ? component_count(*s.color_space) : 0;
  const std::size_t used_count = std::min<std::size_t>(ncomp, limits::kMaxFunctionOutputs);
  CachedInks evaluated(paint.converter);
  const std::uint32_t side = target.side;
  const bool ais = item.alpha_is_shape;
  TableReader table(tabled ? &*paint.table : nullptr);
  EntrySelections* entries = nullptr;
  if (tabled) {
    entries = &EntrySelections::for_this_thread();
    entries->start_call(target, item, table);
  }
  PointSelections* points = nullptr;
  if (!tabled) {
    points = &PointSelections::for_this_thread();
    points->start_call(target, item);
  }
  const auto point_key = [&](Point q) {
    const std::uint64_t x = std::bit_cast<std::uint32_t>(static_cast<float>(q.x));
    const std::uint64_t y = std::bit_cast<std::uint32_t>(static_cast<float>(q.y));
    return ((inputs_used & 1) != 0 ? x : 0) | ((inputs_used & 2) != 0 ? y << 32 : 0);
  };
  const TableParameter table_parameter_of(s);
  // Whether `selection` holds the background's (table entries and points keep selections of
  // their own).
  constexpr std::size_t kNone = SIZE_MAX, kBackground = SIZE_MAX - 1;
  std::size_t selected = kNone;
  InkSelection selection;
  LeafCompositor composite(target, item.blend_mode);
  const auto paint_pixel = [&](std::size_t p, const InkSelection& chosen) {
    composite.select(chosen);
    const float c = coverage[p] * kByteScale;
    const float a = soft_mask ? (soft_mask[p] * kByteScale) * (c * alpha) : c * alpha;
    composite(p, ais ? a : c, a, chosen);
  };

  for (std::uint32_t y = rect.y0; y < rect.y1; ++y) {
    for (std::uint32_t x = rect.x0; x < rect.x1; ++x) {
      const std::size_t p = std::size_t{y} * side + x;
      if (coverage[p] == 0) continue;
      const Point q = to_shading.apply({x + 0.5, y + 0.5});
      if (points != nullptr) {
        // The domain test of evaluate_shading_at, on the point itself.
        const auto& d = s.function_domain;
        if (!(q.x >= d[0] && q.x <= d[1] && q.y >= d[2] && q.y <= d[3])) continue;
        const std::uint64_t at = point_key(q);
        const auto [slot, held] = points->find(at);
        if (!held) {
          std::array<float, limits::kMaxFunctionOutputs> values{};
          const InkVector* inks = nullptr;
          if (s.components_at(q.x, q.y, values)) {
            bool converted = false;
            inks = &evaluated.inks(std::span(values.data(), used_count), converted);
          }
          if (!points->store(slot, at, inks)) {
            // More pairs than a slot holds: this pixel is painted from its own selection.
            selection = ink_color_selection(target, item, *inks);
            selected = kNone;
            paint_pixel(p, selection);
            continue;
          }
        }
        if (const InkSelection* chosen = points->get(slot)) paint_pixel(p, *chosen);
        continue;
      }
      // A tabled axial or radial shading.
      if (const double t = table_parameter_of.value(q); !std::isnan(t)) {
        if (const InkSelection* entry = entries->of(table_index(t))) paint_pixel(p, *entry);
        continue;
      }
      if (!paint.background) continue;
      if (selected != kBackground) {
        selection = ink_color_selection(target, item, *paint.background);
        selected = kBackground;
      }
      paint_pixel(p, selection);
    }
  }
}

}  // namespace tunsel
