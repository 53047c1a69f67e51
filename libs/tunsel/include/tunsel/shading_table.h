// The colour table of an axial or radial shading: its ink colours stored compactly, one float
// per colorant an entry lists, with each distinct colorant list kept once; or, for a page past
// its budget of stored tables, no entries at all and each one computed when it is asked for.
//
// A table is a handle to immutable storage: copies share it, so every item that paints the same
// shading through the same converter holds one table. Render workers read it concurrently.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "tunsel/colorant.h"

namespace tunsel {

class ColorConverter;
struct PreparedShading;

class ShadingTable {
 public:
  // The entries in order, each in its own form: pairs (the colorants in their order, the exact
  // amounts) or one amount for every colorant. Entries may list different colorants.
  explicit ShadingTable(std::span<const InkVector> entries);

  // A table of 1024 entries that stores none: entry i is computed from the axial or radial
  // `shading` through `converter` each time it is read, by the same code that samples a
  // stored table, so both give the same entries. Only for shadings whose every entry computes.
  static ShadingTable computed(std::shared_ptr<const PreparedShading> shading,
                               std::shared_ptr<const ColorConverter> converter);

  // True when the entries are computed on reading rather than stored.
  bool is_computed() const { return storage_ == nullptr; }

  std::size_t size() const;

  // Entry i as it was given: the same form, colorants and amounts (a computed entry that
  // fails reads as no inks).
  InkVector operator[](std::size_t i) const;
  InkVector front() const { return (*this)[0]; }
  InkVector back() const { return (*this)[size() - 1]; }

  // Entry i into `out`. A stored entry reuses the storage of `out`: no allocation once `out`
  // has held a pair list at least as long (lists of up to four pairs never allocate). A
  // computed entry costs a function evaluation and a colour conversion; false (and `out`
  // unchanged) only if that evaluation fails, which recording ruled out.
  bool read(std::size_t i, InkVector& out) const;

  // Bytes of the stored entries, held once however many copies there are; 0 when computed.
  std::size_t bytes() const;
  // The shared storage, or the shading a computed table reads: equal for copies of one table.
  const void* storage() const;

 private:
  ShadingTable() = default;

  struct Storage;
  std::shared_ptr<const Storage> storage_;           // null when computed
  std::shared_ptr<const PreparedShading> shading_;   // computed tables only
  std::shared_ptr<const ColorConverter> converter_;  // computed tables only
};

}  // namespace tunsel
