#include "tunsel/shading_table.h"

#include <map>
#include <utility>
#include <vector>

#include "tunsel/shading_paint.h"

namespace tunsel {

// Entries share a few shapes (the form and the colorant list); each shape is kept once and an
// entry keeps only its amounts. With a single shape, the entry's place alone finds its
// amounts and no per-entry index is stored.
struct ShadingTable::Storage {
  struct Shape {
    bool every = false;       // one amount for every colorant
    std::uint32_t first = 0;  // pairs: first index into `colorants`
    std::uint32_t count = 0;  // pairs: the number of colorants (and amounts)
    std::uint32_t amounts() const { return every ? 1 : count; }
  };

  std::uint32_t entries = 0;
  std::vector<float> amounts;              // every entry's amounts, in entry order
  std::vector<ColorantIndex> colorants;    // the shapes' colorant lists, one after another
  std::vector<Shape> shapes;               // distinct shapes in order of first use
  std::vector<std::uint32_t> entry_shape;  // per entry; empty with a single shape
  std::vector<std::uint32_t> entry_first;  // per entry, into `amounts`; empty likewise

  std::pair<const Shape*, const float*> entry(std::size_t i) const {
    if (entry_shape.empty()) {
      const Shape& s = shapes.front();
      return {&s, amounts.data() + i * s.amounts()};
    }
    return {&shapes[entry_shape[i]], amounts.data() + entry_first[i]};
  }
};

namespace {

// The shape of an entry, for finding it among the shapes met so far.
struct ShapeKey {
  bool every = false;
  std::vector<ColorantIndex> colorants;
  auto operator<=>(const ShapeKey&) const = default;
};

ShapeKey shape_key(const InkVector& inks) {
  ShapeKey key;
  key.every = inks.is_every_colorant();
  for (const InkPair& p : inks.pairs()) key.colorants.push_back(p.colorant);
  return key;
}

// True when `inks` has the form and the colorant list of `shape`.
bool has_shape(const InkVector& inks, bool every, std::span<const ColorantIndex> colorants) {
  if (inks.is_every_colorant() != every) return false;
  const auto pairs = inks.pairs();
  if (pairs.size() != colorants.size()) return false;
  for (std::size_t k = 0; k < pairs.size(); ++k) {
    if (pairs[k].colorant != colorants[k]) return false;
  }
  return true;
}

}  // namespace

ShadingTable::ShadingTable(std::span<const InkVector> entries) {
  auto s = std::make_shared<Storage>();
  s->entries = static_cast<std::uint32_t>(entries.size());
  std::size_t total = 0;
  for (const InkVector& e : entries) total += e.is_every_colorant() ? 1 : e.pairs().size();
  s->amounts.reserve(total);
  std::vector<std::uint32_t> entry_shape;
  std::vector<std::uint32_t> entry_first;
  entry_shape.reserve(entries.size());
  entry_first.reserve(entries.size());

  std::map<ShapeKey, std::uint32_t> known;
  std::uint32_t last = 0;  // neighbouring entries nearly always share their shape
  for (const InkVector& e : entries) {
    const bool same_as_last =
        !s->shapes.empty() &&
        has_shape(e, s->shapes[last].every,
                  std::span(s->colorants).subspan(s->shapes[last].first, s->shapes[last].count));
    if (!same_as_last) {
      ShapeKey key = shape_key(e);
      auto found = known.find(key);
      if (found == known.end()) {
        Storage::Shape shape;
        shape.every = key.every;
        shape.first = static_cast<std::uint32_t>(s->colorants.size());
        shape.count = static_cast<std::uint32_t>(key.colorants.size());
        s->colorants.insert(s->colorants.end(), key.colorants.begin(), key.colorants.end());
        found = known.emplace(std::move(key), static_cast<std::uint32_t>(s->shapes.size())).first;
        s->shapes.push_back(shape);
      }
      last = found->second;
    }
    entry_shape.push_back(last);
    entry_first.push_back(static_cast<std::uint32_t>(s->amounts.size()));
    if (e.is_every_colorant()) {
      s->amounts.push_back(e.every_amount());
    } else {
      for (const InkPair& p : e.pairs()) s->amounts.push_back(p.amount);
    }
  }
  if (s->shapes.size() > 1) {
    s->entry_shape = std::move(entry_shape);
    s->entry_first = std::move(entry_first);
  }
  if (s->shapes.empty()) s->shapes.push_back({});
  s->colorants.shrink_to_fit();
  s->shapes.shrink_to_fit();
  storage_ = std::move(s);
}

ShadingTable ShadingTable::computed(std::shared_ptr<const PreparedShading> shading,
                                    std::shared_ptr<const ColorConverter> converter) {
  ShadingTable table;
  table.shading_ = std::move(shading);
  table.converter_ = std::move(converter);
  return table;
}

std::size_t ShadingTable::size() const { return storage_ ? storage_->entries : kShadingTableSize; }

InkVector ShadingTable::operator[](std::size_t i) const {
  InkVector out;
  read(i, out);
  return out;
}

bool ShadingTable::read(std::size_t i, InkVector& out) const {
  if (!storage_) return shading_table_entry(*shading_, *converter_, i, out);
  const auto [shape, amounts] = storage_->entry(i);
  if (shape->every) {
    out = EveryColorant{amounts[0]};
    return true;
  }
  InkPairs* pairs = out.mutable_pairs();
  if (pairs == nullptr) {
    out = InkPairs{};
    pairs = out.mutable_pairs();
  }
  pairs->clear();
  const ColorantIndex* colorants = storage_->colorants.data() + shape->first;
  for (std::uint32_t k = 0; k < shape->count; ++k) pairs->push_back({colorants[k], amounts[k]});
  return true;
}

const void* ShadingTable::storage() const {
  return storage_ ? static_cast<const void*>(storage_.get()) : shading_.get();
}

std::size_t ShadingTable::bytes() const {
  if (!storage_) return 0;
  const Storage& s = *storage_;
  return sizeof(Storage) + s.amounts.capacity() * sizeof(float) +
         s.colorants.capacity() * sizeof(ColorantIndex) +
         s.shapes.capacity() * sizeof(Storage::Shape) +
         s.entry_shape.capacity() * sizeof(std::uint32_t) +
         s.entry_first.capacity() * sizeof(std::uint32_t);
}

}  // namespace tunsel
