// Shading dictionaries and streams (the sh operator's and shading patterns') read into plain
// data: the entries the core converts, the functions and, for mesh shadings, the triangles as
// the reader decodes and subdivides them at one sample per unit of shading space. Render
// workers use the results without the reader.
//
// Reading is split by cost: `read_shading` copies entries only; the functions and the mesh
// decode streams (which may warn), so the core asks for them once it knows it will paint.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/pdf/function.h"
#include "platform/pdf/graphics_state.h"
#include "platform/pdf/object.h"

namespace tunsel::platform::pdf {

struct ShadingDescription {
  Object object;               // the shading as handed over, for its functions and mesh
  bool is_dictionary = false;  // false: not a shading at all (the entries below are empty)
  std::int64_t type = 0;       // ShadingType; 0 when absent
  ColorSpaceRef color_space;   // ColorSpace, device spaces by name
  // Background when it is an array of at most limits::kMaxColorComponents entries.
  std::optional<std::vector<double>> background;
  std::vector<double> domain;    // the first 4 numbers of Domain (t0 t1, or x0 x1 y0 y1)
  std::array<bool, 2> extend{};  // Extend, false where absent
  std::vector<double> coords;    // the first 6 numbers of Coords
  std::vector<double> matrix;    // the first 6 numbers of Matrix
};

ShadingDescription read_shading(const Object& shading);
// The shading of a shading pattern (its Shading entry).
ShadingDescription read_shading_pattern(const Object& pattern);

// The Function entry: one function, or an array of at most limits::kMaxColorComponents (one
// per component). Empty when there is none or when any of them cannot be read.
std::vector<FunctionDescription> read_shading_functions(const ShadingDescription& shading);

struct MeshTriangles {
  std::uint32_t components = 0;          // per vertex: the colour components, or 1 parametric value
  bool parametric = false;               // vertices carry t for the shading's Function
  std::vector<double> points;            // x, y of each distinct vertex
  std::vector<float> values;             // `components` per vertex, in the same order
  std::vector<std::uint32_t> triangles;  // three vertex numbers per triangle, in file order
  bool truncated = false;                // more triangles than `max_triangles`; the rest dropped
};

// None when the shading is not a mesh shading the reader can decode.
std::optional<MeshTriangles> read_shading_mesh(const ShadingDescription& shading,
                                               std::size_t max_triangles);

}  // namespace tunsel::platform::pdf
