// Warnings raised while recording a page and by the renders that follow it.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace tunsel {

enum class RecordWarning : std::uint8_t {
  NaiveRgbConversion = 0,
  UnsupportedColorSpace = 1,
  TilingPatternLimit = 2,
  PatternStencilSkipped = 3,
  MeshShadingLowResolution = 4,
  NestingTooDeep = 5,
  ProfileUnusable = 6,
  ImageUndecodable = 7,
  ContentLimit = 8,
  ContentDamaged = 9,
};

inline constexpr std::uint8_t kRecordWarningCount = 10;

// "naive-rgb-conversion", "unsupported-color-space", ...; "" for a code outside the table.
std::string_view code_string(RecordWarning warning);
// The user-facing sentence of the warning; "" for a code outside the table.
std::string_view message(RecordWarning warning);

// An ordered set of warning codes: each code at most once, iterated in ascending order.
class RecordWarningSet {
 public:
  void insert(RecordWarning w) { bits_ |= bit(w); }
  bool contains(RecordWarning w) const { return (bits_ & bit(w)) != 0; }
  bool empty() const { return bits_ == 0; }
  std::size_t size() const { return static_cast<std::size_t>(__builtin_popcount(bits_)); }
  void merge(const RecordWarningSet& other) { bits_ |= other.bits_; }
  // The codes in ascending order.
  std::vector<RecordWarning> codes() const {
    std::vector<RecordWarning> out;
    for (std::uint8_t c = 0; c < kRecordWarningCount; ++c) {
      if (bits_ & (1u << c)) out.push_back(static_cast<RecordWarning>(c));
    }
    return out;
  }
  friend bool operator==(const RecordWarningSet&, const RecordWarningSet&) = default;

 private:
  static std::uint32_t bit(RecordWarning w) {
    auto c = static_cast<std::uint8_t>(w);
    return c < kRecordWarningCount ? (1u << c) : 0u;
  }
  std::uint32_t bits_ = 0;
};

}  // namespace tunsel
