// The sizes JBIG2 segments declare, checked before MuPDF's decoder trusts them.
#include "jbig2_sizes.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tunsel::platform::pdf::detail {
namespace {

using Bytes = std::vector<std::uint8_t>;

void put32(Bytes& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// One segment: number, type, no referred-to segments, page 1, its data.
Bytes segment(std::uint32_t number, std::uint8_t type, const Bytes& data) {
  Bytes out;
  put32(out, number);
  out.push_back(type);
  out.push_back(0);
  out.push_back(1);
  put32(out, static_cast<std::uint32_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// Page information or region information: width, height, then `rest` zero bytes.
Bytes sized(std::uint32_t w, std::uint32_t h, std::size_t rest) {
  Bytes out;
  put32(out, w);
  put32(out, h);
  out.resize(out.size() + rest, 0);
  return out;
}

// A symbol dictionary with arithmetic coding, template 2 (two AT bytes), and `padding` bytes
// of coded data.
Bytes symbols(std::uint32_t exported, std::uint32_t fresh, std::size_t padding) {
  Bytes out = {0x08, 0x00, 0x02, 0xff};
  put32(out, exported);
  put32(out, fresh);
  out.resize(out.size() + padding, 0);
  return out;
}

// A text region without Huffman or refinement: region information, flags, instances.
Bytes text_region(std::uint32_t w, std::uint32_t h, std::uint32_t instances, std::size_t pad) {
  Bytes out = sized(w, h, 9);
  out.push_back(0);
  out.push_back(0);
  put32(out, instances);
  out.resize(out.size() + pad, 0);
  return out;
}

TEST(Jbig2Sizes, DeclaredSizesAgainstTheCaps) {
  struct Case {
    const char* name;
    Bytes stream;
    bool acceptable;
  };
  const Case cases[] = {
      {"a small page", segment(0, 48, sized(132, 14, 11)), true},
      {"a striped page of unknown height", segment(0, 48, sized(5000, 0xffffffffu, 11)), true},
      {"a page of 2^31 rows", segment(0, 48, sized(5000, 0x7fffffffu, 11)), false},
      {"a generic region of 100000 x 100000", segment(1, 38, sized(100000, 100000, 20)), false},
      {"a 600 dpi A0 generic region", segment(1, 38, sized(19866, 28087, 20)), true},
      {"a sane symbol dictionary", segment(1, 0, symbols(8, 8, 90)), true},
      {"a dictionary of 2^31 new symbols", segment(1, 0, symbols(8, 0x7fffffffu, 90)), false},
      {"more symbols than its bytes code", segment(1, 0, symbols(100000, 100000, 90)), false},
      {"a sane text region", segment(2, 7, text_region(132, 14, 10, 40)), true},
      {"a text region of 2^30 instances", segment(2, 7, text_region(132, 14, 1u << 30, 40)), false},
      {"a text region too large", segment(2, 6, text_region(1u << 20, 1u << 20, 10, 40)), false},
      {"cut short", Bytes{0, 0, 0, 1, 0}, true},
      {"empty", Bytes{}, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(jbig2_sizes_acceptable(c.stream), c.acceptable) << c.name;
  }
}

TEST(Jbig2Sizes, LaterSegmentsAreChecked) {
  Bytes stream = segment(0, 48, sized(132, 14, 11));
  const Bytes bad = segment(1, 0, symbols(8, 0x7fffffffu, 90));
  stream.insert(stream.end(), bad.begin(), bad.end());
  EXPECT_FALSE(jbig2_sizes_acceptable(stream));
}

}  // namespace
}  // namespace tunsel::platform::pdf::detail
