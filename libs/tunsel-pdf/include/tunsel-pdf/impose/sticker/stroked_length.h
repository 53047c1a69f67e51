// The stroked length of a die-line source: how far a contour cutter travels over the stroked
// paths of a PDF or an EPS file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/geometry/geometry.h"

namespace tunsel::pdf::impose {

// The length of the cubic Bézier curve from p0 to p3, measured as 32 straight steps.
double bezier_length(Point p0, Point p1, Point p2, Point p3);
// The stroked length in mm (not rounded) of a source of kind "pdf" or "eps" (and their media
// types), or an error text.
std::expected<double, std::string> read_cut_line_source(std::span<const std::uint8_t> bytes,
                                                        std::string_view kind);

// Fills `data` with at most `size` of a source's next bytes; how many, 0 at its end.
using ByteSource = std::function<std::size_t(std::uint8_t* data, std::size_t size)>;
// The stroked length in mm of an EPS source read a piece at a time as it is scanned (a
// source that fails is the caller's to tell, as one that ends), or an error text.
std::expected<double, std::string> read_eps_cut_line_source(const ByteSource& source);

}  // namespace tunsel::pdf::impose
