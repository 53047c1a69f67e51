/*
 * Keeps colorants by index together with a lookup by name, beginning with the four process inks,
 * and turns an ink vector into bytes for a set of colorants. The map holds positions in the
 * vector, so an entry must be added to both and keep its place.
 */
#include <algorithm>

#include "tunsel/colorant.h"
#include "tunsel/limits.h"

namespace tunsel {

ColorantTable::ColorantTable() {
  colorants_ = {
      {"Cyan", {1, 0, 0, 0}, false},
      {"Magenta", {0, 1, 0, 0}, false},
      {"Yellow", {0, 0, 1, 0}, false},
      {"Black", {0, 0, 0, 1}, false},
  };
  for (std::size_t i = 0; i < colorants_.size(); ++i) {
    index_.emplace(colorants_[i].name, static_cast<ColorantIndex>(i));
  }
}

std::optional<ColorantIndex> ColorantTable::find(std::string_view name) const {
  // std::string keys compare byte for byte, so "black" never finds "Black".
  auto it = index_.find(name);
  if (it == index_.end()) return std::nullopt;
  return it->second;
}

std::optional<ColorantIndex> ColorantTable::find_or_add_colorant(std::string_view name,
                                                                 const std::array<float, 4>& cmyk) {
  // A known name is answered before the size check, so it still resolves in a full table; the cmyk
  // passed with it is then ignored.
  if (auto found = find(name)) return found;
  if (colorants_.size() >= kProcessColorantCount + limits::kMaxSpotColorants) {
    return std::nullopt;
  }
  auto index = static_cast<ColorantIndex>(colorants_.size());
  colorants_.push_back({std::string(name), cmyk, true});
  index_.emplace(std::string(name), index);
  return index;
}

void ink_values_u8(const ColorantSet& set, const InkVector& inks, std::span<std::uint8_t> out) {
  if (set.is_none() || out.empty()) return;
  // An every-colorant set has one output byte: the common amount, or the first pair's amount, or 0
  // without pairs.
  if (set.is_every()) {
    float amount = 0;
    if (inks.is_every_colorant()) {
      amount = inks.every_amount();
    } else if (!inks.pairs().empty()) {
      amount = inks.pairs().front().amount;
    }
    out[0] = ink_byte(amount);
    return;
  }
  if (inks.is_every_colorant()) {
    std::fill(out.begin(), out.end(), ink_byte(inks.every_amount()));
    return;
  }
  auto list = set.indices();
  auto pairs = inks.pairs();
  // Bytes of `out` past the set's colorants are left as they were.
  std::size_t n = std::min(list.size(), out.size());
  for (std::size_t i = 0; i < n; ++i) {
    // A colorant without a pair gets 0; with duplicate pairs the first one counts.
    std::uint8_t v = 0;
    for (const InkPair& p : pairs) {
      if (p.colorant == list[i]) {
        v = ink_byte(p.amount);
        break;
      }
    }
    out[i] = v;
  }
}

}  // namespace tunsel
