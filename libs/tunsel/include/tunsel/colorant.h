// The page's inks: the colorant table, ink vectors and colorant sets.
//
// Every recorded page owns one `ColorantTable` in plane order: "Cyan", "Magenta", "Yellow",
// "Black" (indices 0-3, always), then the spot colours in the order recording first met them.
// Colours are `InkVector`s over the table; ink amounts are 32-bit floats from 0 (no ink) to
// 1 (full ink). Names are byte strings compared byte for byte (no case folding).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "tunsel/small_vector.h"

namespace tunsel {

using ColorantIndex = std::uint16_t;

// Marks a component that writes to no colorant (a DeviceN component named "None").
inline constexpr ColorantIndex kNoColorant = 0xFFFF;
inline constexpr std::size_t kProcessColorantCount = 4;

struct Colorant {
  std::string name;             // exactly as the PDF gives it
  std::array<float, 4> cmyk{};  // CMYK equivalent of full ink, each 0..1
  bool spot = false;            // a spot colour, not a process ink
};

// Only the recording thread changes a table, and only by appending; afterwards it is shared
// read-only by every consumer of the recorded page.
class ColorantTable {
  // Lets the name index be searched with a string_view, without making a string per lookup.
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };

 public:
  // The four process inks and nothing else (`new_colorant_table`).
  ColorantTable();

  // Index of `name`, appending a spot {name, cmyk, 1} when the name is new; an existing name
  // keeps its first CMYK equivalent. Returns nothing, and leaves the table unchanged, when
  // the name is new and the table already holds limits::kMaxSpotColorants spots: indices
  // must never reach the reserved 0xFFFF nor wrap onto the process inks.
  std::optional<ColorantIndex> find_or_add_colorant(std::string_view name,
                                                    const std::array<float, 4>& cmyk);

  // Index of `name`, or nothing.
  std::optional<ColorantIndex> find(std::string_view name) const;

  const std::vector<Colorant>& colorants() const { return colorants_; }
  std::size_t size() const { return colorants_.size(); }
  const Colorant& operator[](std::size_t i) const { return colorants_[i]; }

 private:
  std::vector<Colorant> colorants_;
  std::unordered_map<std::string, ColorantIndex, NameHash, std::equal_to<>> index_;
};

inline ColorantTable new_colorant_table() { return ColorantTable(); }

struct InkPair {
  ColorantIndex colorant = 0;
  float amount = 0;
  friend bool operator==(const InkPair&, const InkPair&) = default;
};

// One amount for every colorant of the page (a Separation named "All").
struct EveryColorant {
  float amount = 0;
  friend bool operator==(const EveryColorant&, const EveryColorant&) = default;
};

using InkPairs = SmallVector<InkPair, 4>;

// The inks of one colour: pairs of (colorant, amount) in the converter's order, or one amount
// for every colorant. Colorants that are not listed are not painted by the colour.
class InkVector {
 public:
  InkVector() = default;
  InkVector(InkPairs pairs) : value_(std::move(pairs)) {}
  InkVector(EveryColorant every) : value_(every) {}

  bool is_every_colorant() const { return std::holds_alternative<EveryColorant>(value_); }
  // The single amount of the every-colorant form; 0 for pairs.
  float every_amount() const {
    auto* e = std::get_if<EveryColorant>(&value_);
    return e ? e->amount : 0.0f;
  }
  // The pairs; empty for the every-colorant form.
  std::span<const InkPair> pairs() const {
    auto* p = std::get_if<InkPairs>(&value_);
    return p ? p->span() : std::span<const InkPair>{};
  }
  InkPairs* mutable_pairs() { return std::get_if<InkPairs>(&value_); }

  friend bool operator==(const InkVector&, const InkVector&) = default;

 private:
  std::variant<InkPairs, EveryColorant> value_;
};

using ColorantList = SmallVector<ColorantIndex, 4>;

// The colorants that a colour space's samples write to, in sample order.
class ColorantSet {
 public:
  struct Every {
    friend bool operator==(const Every&, const Every&) = default;
  };
  struct None {
    friend bool operator==(const None&, const None&) = default;
  };

  ColorantSet() : value_(None{}) {}
  // A list never holds kNoColorant (the caller leaves those entries out).
  static ColorantSet list(ColorantList indices) { return ColorantSet(std::move(indices)); }
  static ColorantSet every() { return ColorantSet(Every{}); }
  static ColorantSet none() { return ColorantSet(None{}); }

  bool is_list() const { return std::holds_alternative<ColorantList>(value_); }
  bool is_every() const { return std::holds_alternative<Every>(value_); }
  bool is_none() const { return std::holds_alternative<None>(value_); }
  // The indices of the list form; empty otherwise.
  std::span<const ColorantIndex> indices() const {
    auto* l = std::get_if<ColorantList>(&value_);
    return l ? l->span() : std::span<const ColorantIndex>{};
  }
  // Bytes per pixel of ink samples: the list length, 1 for every colorant, 0 for none.
  std::size_t bytes_per_pixel() const {
    if (is_every()) return 1;
    return indices().size();
  }

  friend bool operator==(const ColorantSet&, const ColorantSet&) = default;

 private:
  template <typename V>
  explicit ColorantSet(V v) : value_(std::move(v)) {}
  std::variant<ColorantList, Every, None> value_;
};

// truncate(min(1, max(0, v)) × 255 + 0.5); NaN gives 0.
inline std::uint8_t ink_byte(float amount) {
  if (!(amount > 0.0f)) return 0;  // NaN and non-positive
  if (amount >= 1.0f) return 255;
  return static_cast<std::uint8_t>(amount * 255.0f + 0.5f);
}

// Writes the bytes of one colour for the colorants of `set` into `out` (one byte for the
// every-colorant set, otherwise one per listed colorant; bytes past the list stay as they
// were). `out` must hold at least one byte for the every-colorant set.
void ink_values_u8(const ColorantSet& set, const InkVector& inks, std::span<std::uint8_t> out);

}  // namespace tunsel
