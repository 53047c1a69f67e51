// Generated mesh pages for the mesh benchmarks: a Letter page filled with one Coons patch
// mesh (ShadingType 6, DeviceCMYK) or one tensor-product patch mesh (ShadingType 7,
// DeviceRGB), a grid of curved patches whose colours vary across the page.
//
// When the environment variable TUNSEL_MESH_PAGES_DIR names a folder, each page is also
// written there (coons.pdf, tensor.pdf) as it is made, so that bench/mesh_vs_gs.sh can hand
// the same files to other renderers.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

// The PDF assembler of the core's tests.
#include "../libs/tunsel/tests/support/pdf_bytes.h"

namespace tunsel::bench {

inline constexpr int kPatchColumns = 24;
inline constexpr int kPatchRows = 32;
inline constexpr double kPageWidth = 612;
inline constexpr double kPageHeight = 792;

// A point of the warped patch lattice: u, v from 0 to 1 over the page.
inline void warp(double u, double v, double& x, double& y) {
  x = u * kPageWidth + 9 * std::sin(7 * v + 2 * u);
  y = v * kPageHeight + 9 * std::cos(5 * u - 3 * v);
}

inline void put_u32(std::string& out, double value, double max) {
  const double scaled = std::round(std::fmin(std::fmax(value / max, 0.0), 1.0) * 4294967295.0);
  const auto v = static_cast<std::uint32_t>(scaled);
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}

inline void put_u16(std::string& out, double value01) {
  const auto v =
      static_cast<std::uint16_t>(std::round(std::fmin(std::fmax(value01, 0.0), 1.0) * 65535.0));
  out += static_cast<char>(v >> 8);
  out += static_cast<char>(v & 0xFF);
}

// The page's patch mesh: `tensor` selects type 7 (16 control points, RGB) over type 6 (12
// control points, CMYK).
inline std::shared_ptr<const std::vector<std::uint8_t>> mesh_page(bool tensor) {
  const int channels = tensor ? 3 : 4;
  std::string data;
  // Control point (i, j) of a patch on its 4 × 4 lattice, in the order the type lists them.
  const int coons_order[12][2] = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 3}, {2, 3},
                                  {3, 3}, {3, 2}, {3, 1}, {3, 0}, {2, 0}, {1, 0}};
  const int tensor_inner[4][2] = {{1, 1}, {1, 2}, {2, 2}, {2, 1}};
  const int corners[4][2] = {{0, 0}, {0, 3}, {3, 3}, {3, 0}};
  for (int r = 0; r < kPatchRows; ++r) {
    for (int c = 0; c < kPatchColumns; ++c) {
      data += '\0';  // every patch stands alone
      auto point = [&](int i, int j) {
        const double u = (c + i / 3.0) / kPatchColumns, v = (r + j / 3.0) / kPatchRows;
        double x, y;
        warp(u, v, x, y);
        put_u32(data, x + 20, kPageWidth + 40);
        put_u32(data, y + 20, kPageHeight + 40);
      };
      for (const auto& ij : coons_order) point(ij[0], ij[1]);
      if (tensor) {
        for (const auto& ij : tensor_inner) point(ij[0], ij[1]);
      }
      for (const auto& ij : corners) {
        const double u = (c + ij[0] / 3.0) / kPatchColumns, v = (r + ij[1] / 3.0) / kPatchRows;
        for (int k = 0; k < channels; ++k) {
          put_u16(data, 0.5 + 0.5 * std::sin(3 * u + 5 * v + 2.1 * k));
        }
      }
    }
  }
  std::string decode =
      "[-20 " + std::to_string(kPageWidth + 20) + " -20 " + std::to_string(kPageHeight + 20);
  for (int k = 0; k < channels; ++k) decode += " 0 1";
  decode += "]";
  auto objs = testing::one_page_objects(kPageWidth, kPageHeight, "<< /Shading << /Sh0 5 0 R >> >>",
                                        "/Sh0 sh\n");
  objs.push_back(testing::stream_object(
      std::string("/ShadingType ") +
          (tensor ? "7 /ColorSpace /DeviceRGB" : "6 /ColorSpace /DeviceCMYK") +
          " /BitsPerCoordinate 32 /BitsPerComponent 16 /BitsPerFlag 8 /Decode " + decode,
      data));
  auto bytes = testing::pdf_bytes(objs);
  if (const char* dir = std::getenv("TUNSEL_MESH_PAGES_DIR")) {
    std::ofstream out(std::string(dir) + (tensor ? "/tensor.pdf" : "/coons.pdf"), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes->data()),
              static_cast<std::streamsize>(bytes->size()));
  }
  return bytes;
}

}  // namespace tunsel::bench
