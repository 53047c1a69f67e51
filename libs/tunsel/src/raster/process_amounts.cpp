/*
 * Splits process colour painting into work done once and work done per colour. The constructor
 * builds a selection over the caller's amounts, and update converts the current components
 * straight into them. Both arrays stay the caller's and must outlive the object.
 */
#include "raster/process_amounts.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "tunsel/colorant.h"

namespace tunsel {

ProcessAmounts::ProcessAmounts(const PaintTarget& target, const DisplayItem& item,
                               const ColorConverter& converter, const float* components,
                               std::size_t count, std::span<float> amounts,
                               std::span<std::uint16_t> list)
    : converter_(converter), components_(components), count_(count) {
  if (!converts_to_process(converter) || count > 4) return;
  all_four_ = target.ink_count >= 4;
  inks_ = std::min<std::size_t>(4, target.ink_count);
  // Entries past the count never differ: only the count's are compared.
  for (std::size_t k = count; k < 4; ++k) mask_[k] = 0;
  active_ = true;
  // The zeros only hold places: update must run before the amounts mean anything.
  selection_ = ink_color_selection_in(
      target, item, InkVector(InkPairs{{0, 0}, {1, 0}, {2, 0}, {3, 0}}), amounts, list);
  amounts_ = amounts.data();
}

void ProcessAmounts::update() {
  std::array<std::uint32_t, 4> bits;
  std::memcpy(bits.data(), components_, sizeof bits);
  // Bits are compared, not values: 0.0 and -0.0 differ and cost a conversion, while a repeated NaN
  // matches.
  const std::uint32_t changed =
      ((bits[0] ^ last_[0]) & mask_[0]) | ((bits[1] ^ last_[1]) & mask_[1]) |
      ((bits[2] ^ last_[2]) & mask_[2]) | ((bits[3] ^ last_[3]) & mask_[3]);
  // Without valid_, a first colour of all 0.0 would match the zeroed last_ and be skipped.
  if (valid_ && changed == 0) return;
  const std::array<float, 4> cmyk =
      process_inks(converter_, std::span<const float>(components_, count_));
  if (all_four_) {
    std::memcpy(amounts_, cmyk.data(), sizeof cmyk);
  } else {
    // A target of 2 inks takes only cmyk[0] and cmyk[1].
    for (std::size_t k = 0; k < inks_; ++k) amounts_[k] = cmyk[k];
  }
  last_ = bits;
  valid_ = true;
}

}  // namespace tunsel
