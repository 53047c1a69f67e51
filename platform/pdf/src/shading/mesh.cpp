#include <algorithm>
#include <vector>

#include <mupdf/pdf.h>

#include "guard.h"
#include "platform/pdf/shading.h"
#include "shading/vertex_table.h"

namespace tunsel::platform::pdf {
namespace {

using detail::guarded;
using detail::guarded_quiet;

struct Collect {
  std::uint32_t n = 0;
  std::size_t max = 0;
  std::size_t count = 0;
  bool truncated = false;
  std::vector<std::uint32_t>* triangles = nullptr;  // grown as they arrive, never beyond `max`
  detail::VertexTable* vertices = nullptr;
};

void prepare(fz_context*, void* arg, fz_vertex* v, const float* c) {
  const Collect* k = static_cast<const Collect*>(arg);
  for (std::uint32_t i = 0; i < k->n; ++i) v->c[i] = c[i];
}

// Room for `more` elements past the end, growing four-fold up to the `most` the mesh can
// need: a mesh arrives a triangle at a time, and the copies and first touches of doubling
// cost about as much as storing it. Capacity never written is never touched.
template <typename T>
void make_room(std::vector<T>& v, std::size_t more, std::size_t most) {
  if (v.size() + more <= v.capacity()) return;
  constexpr std::size_t kFirst = 4096;
  v.reserve(std::max(v.size() + more, std::min(most, std::max(kFirst, v.capacity() * 4))));
}

void process(fz_context*, void* arg, fz_vertex* a, fz_vertex* b, fz_vertex* c) {
  Collect* k = static_cast<Collect*>(arg);
  if (k->count >= k->max) {
    k->truncated = true;
    return;
  }
  make_room(*k->triangles, 3, 3 * k->max);
  const fz_vertex* v[3] = {a, b, c};
  for (const fz_vertex* corner : v) {
    k->triangles->push_back(k->vertices->number(corner->p.x, corner->p.y, corner->c));
  }
  ++k->count;
}

}  // namespace

std::optional<MeshTriangles> read_shading_mesh(const ShadingDescription& shading,
                                               std::size_t max_triangles) {
  pdf_obj* obj = static_cast<pdf_obj*>(shading.object.raw());
  if (obj == nullptr) return std::nullopt;
  fz_shade* shade = nullptr;
  int n = 0;
  bool parametric = false;
  auto loaded = guarded([&](fz_context* ctx) {
    pdf_document* doc = pdf_get_bound_document(ctx, obj);
    if (doc == nullptr) fz_throw(ctx, FZ_ERROR_GENERIC, "shading without document");
    shade = pdf_load_shading(ctx, doc, obj);
    if (shade->type < FZ_MESH_TYPE4) return;
    parametric = shade->use_function != 0;
    n = parametric ? 1 : fz_colorspace_n(ctx, shade->colorspace);
  });
  if (!loaded || shade == nullptr) return std::nullopt;
  std::optional<MeshTriangles> result;
  if (n > 0 && n <= FZ_MAX_COLORS) {
    MeshTriangles mesh;
    mesh.components = static_cast<std::uint32_t>(n);
    mesh.parametric = parametric;
    detail::VertexTable vertices(mesh.components, mesh.points, mesh.values);
    Collect collect;
    collect.n = mesh.components;
    collect.max = max_triangles;
    collect.triangles = &mesh.triangles;
    collect.vertices = &vertices;
    auto status = guarded([&](fz_context* ctx) {
      fz_process_shade(ctx, shade, fz_identity, fz_infinite_rect, prepare, process, &collect);
    });
    if (status) {
      mesh.truncated = collect.truncated;
      // The mesh lives as long as the page: it keeps what it holds, not what it grew by.
      mesh.points.shrink_to_fit();
      mesh.values.shrink_to_fit();
      mesh.triangles.shrink_to_fit();
      result = std::move(mesh);
    }
  }
  guarded_quiet([&](fz_context* ctx) { fz_drop_shade(ctx, shade); });
  return result;
}

}  // namespace tunsel::platform::pdf
