// The triangles of a mesh shading (free-form, lattice-form, Coons and tensor-product patch
// meshes), as the reader decodes and subdivides them at one sample per unit of shading
// space. Plain data of our own: render workers use it without the reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/pdf/object.h"

namespace tunsel::platform::pdf {

struct MeshTriangles {
  std::uint32_t components = 0;  // per vertex: the colour components, or 1 parametric value
  bool parametric = false;       // vertices carry t for the shading's Function
  std::vector<double> points;    // x, y of each vertex, three vertices per triangle
  std::vector<float> values;     // `components` per vertex, in the same order
  bool truncated = false;        // more triangles than `max_triangles`; the rest dropped
};

// None when the object is not a mesh shading the reader can decode.
std::optional<MeshTriangles> shading_mesh_triangles(const Object& shading,
                                                    std::size_t max_triangles);

}  // namespace tunsel::platform::pdf
