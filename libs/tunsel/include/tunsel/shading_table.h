// The colour table of an axial or radial shading: its ink colours stored compactly, one float
// per colorant an entry lists, with each distinct colorant list kept once.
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

class ShadingTable {
 public:
  // The entries in order, each in its own form: pairs (the colorants in their order, the exact
  // amounts) or one amount for every colorant. Entries may list different colorants.
  explicit ShadingTable(std::span<const InkVector> entries);

  std::size_t size() const;

  // Entry i as it was given: the same form, colorants and amounts.
  InkVector operator[](std::size_t i) const;
  InkVector front() const { return (*this)[0]; }
  InkVector back() const { return (*this)[size() - 1]; }

  // Entry i into `out`, reusing its storage: no allocation once `out` has held a pair list
  // at least as long (lists of up to four pairs never allocate).
  void read(std::size_t i, InkVector& out) const;

  // Bytes of the shared storage, held once however many copies there are.
  std::size_t bytes() const;
  // The shared storage: equal for copies of one table.
  const void* storage() const { return storage_.get(); }

 private:
  struct Storage;
  std::shared_ptr<const Storage> storage_;
};

}  // namespace tunsel
