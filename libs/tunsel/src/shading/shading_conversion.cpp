/*
 * Turns a PDF shading object into a paint that display items can draw. convert_shading drives the
 * path: read_shading_once supplies the description and functions, the context resolves the colour
 * space, prepare_shading folds the geometry into one page-to-shading transform, and a trial
 * evaluation decides whether to warn. The recording context is the shared state, holding the
 * shadings already read, the warnings and the colour tables. Preparation has to come before the
 * trial and the table, since both work on the prepared shading.
 */
#include "shading_conversion.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "raster/affine_ops.h"
#include "record/color_space_conversion.h"
#include "tunsel/limits.h"
#include "tunsel/mesh_index.h"

namespace tunsel::record {
namespace {

using platform::pdf::ShadingDescription;

// Every function of the shading built; none at all when one of them fails validation, as when
// one cannot be read (then `failed` is set).
std::vector<SharedFunction> built_functions(const ShadingDescription& shading, bool& failed) {
  std::vector<SharedFunction> out;
  for (const auto& description : platform::pdf::read_shading_functions(shading)) {
    SharedFunction one = function_from_description(description);
    if (!one) {
      // The functions built so far are dropped too: were one of three kept, prepare_shading would
      // take it for a single function that yields all the components.
      failed = true;
      return {};
    }
    out.push_back(std::move(one));
  }
  return out;
}

// A shading whose functions read but fail where they are evaluated paints nothing there. The
// corners and the middle of a function-based shading's domain, and the parameters of the
// first vertices of a parametric mesh, are tried once at recording so that the page can say
// so; axial and radial shadings find out when their colour table is sampled.
constexpr std::size_t kProbedMeshVertices = 16;

bool evaluation_fails(const PreparedShading& s) {
  std::array<float, limits::kMaxFunctionOutputs> out{};
  if (s.kind == ShadingKind::FunctionBased) {
    const auto& d = s.function_domain;
    // The 3 by 3 grid takes in the edge midpoints as well: a domain of 0 to 2 by 0 to 4 is tried
    // at x = 0, 1, 2 and y = 0, 2, 4.
    for (double fy : {0.0, 0.5, 1.0}) {
      for (double fx : {0.0, 0.5, 1.0}) {
        if (!s.components_at(d[0] + fx * (d[1] - d[0]), d[2] + fy * (d[3] - d[2]), out))
          return true;
      }
    }
    return false;
  }
  if (s.kind == ShadingKind::Mesh && !s.functions.empty()) {
    const std::size_t vertices = std::min(s.mesh.size() * 3, kProbedMeshVertices);
    for (std::size_t v = 0; v < vertices; ++v) {
      // Vertices are numbered straight through the triangles: v = 7 is vertex 1 of triangle 2, and
      // the cap of 16 ends on the first vertex of the sixth triangle. Without components there is
      // no value to read, so 0 stands in, as in mesh_sample.
      const float t = s.mesh.components == 0 ? 0.0f : *s.mesh.values_of(v / 3, v % 3);
      if (!s.components_at_t(t, out)) return true;
    }
  }
  return false;
}

}  // namespace

std::shared_ptr<const ReadShading> read_shading_once(RecordingContext& context,
                                                     const platform::pdf::Object& object) {
  const void* key = object.identity();
  if (key != nullptr) {
    const auto found = context.read_shadings.find(key);
    if (found != context.read_shadings.end()) return found->second;
  }
  auto read = std::make_shared<ReadShading>();
  read->description = platform::pdf::read_shading(object);
  read->functions = built_functions(read->description, read->functions_failed);
  // Failed reads are kept as well, so a later use sees the same functions_failed flag without
  // another attempt. An object with no identity is read anew each time; a null key would make
  // unrelated objects share one entry.
  if (key != nullptr) context.read_shadings.emplace(key, read);
  return read;
}

std::shared_ptr<const PreparedShading> prepare_shading(const ReadShading& read,
                                                       const Affine& shading_to_page,
                                                       SharedColorSpace space, float opacity) {
  const ShadingDescription& shading = read.description;
  if (!shading.is_dictionary || !space) return nullptr;
  const auto to_shading = invert(shading_to_page);
  if (!to_shading) return nullptr;
  auto s = std::make_shared<PreparedShading>();
  s->color_space = space;
  s->opacity = opacity;
  s->page_to_shading = *to_shading;
  const std::size_t ncomp = component_count(*space);
  // A background whose component count does not match the colour space is dropped, and the rest of
  // the shading stays usable.
  if (shading.background && shading.background->size() == ncomp) {
    SmallVector<float, 4> comps;
    for (double v : *shading.background) comps.push_back(static_cast<float>(v));
    s->background = std::move(comps);
  }
  s->functions = read.functions;
  const std::int64_t type = shading.type;
  if (type == 2 || type == 3) {
    // A failure in built_functions ends here too, because it leaves the list empty.
    if (s->functions.empty()) return nullptr;
    s->kind = s->functions.size() == 1 ? ShadingKind::AxialRadialSingle
                                       : ShadingKind::AxialRadialPerComponent;
    const auto& domain = shading.domain;
    if (domain.size() >= 2) {
      s->t0 = static_cast<float>(domain[0]);
      s->t1 = static_cast<float>(domain[1]);
    }
    s->extend_start = shading.extend[0];
    s->extend_end = shading.extend[1];
    const std::size_t ncoords = type == 2 ? 4 : 6;
    // The copy below reads this many numbers, so a shorter list has to be refused first.
    if (shading.coords.size() < ncoords) return nullptr;
    const auto& coords = shading.coords;
    std::copy(coords.begin(), coords.begin() + ncoords, s->coords.begin());
    if (type == 2) {
      // Shading space onto the axis: x = the parameter along it, y across it.
      s->geometry = ShadingGeometry::Axial;
      const double dx = coords[2] - coords[0], dy = coords[3] - coords[1];
      const double l2 = dx * dx + dy * dy;
      // Everything below divides by l2. The negated test refuses NaN along with a zero-length
      // axis, and the finite test refuses one so long that its square overflows.
      if (!(l2 > 0) || !std::isfinite(l2)) return nullptr;
      // For an axis from (10, 20) to (30, 20), dx = 20, dy = 0 and l2 = 400, so x becomes 0.05x -
      // 0.5: 10 gives 0, 20 gives 0.5 and 30 gives 1.
      const Affine axis{dx / l2,
                        -dy / l2,
                        dy / l2,
                        dx / l2,
                        -(dx * coords[0] + dy * coords[1]) / l2,
                        (dy * coords[0] - dx * coords[1]) / l2};
      s->page_to_shading = compose(*to_shading, axis);
    } else {
      s->geometry = ShadingGeometry::Radial;
      // These two are the radii of the start and end circles; zero is allowed, as a circle shrunk
      // to a point.
      if (coords[2] < 0 || coords[5] < 0) return nullptr;
    }
    return s;
  }
  if (type == 1) {
    if (s->functions.empty()) return nullptr;
    s->kind = ShadingKind::FunctionBased;
    s->geometry = ShadingGeometry::FunctionBased;
    const auto& domain = shading.domain;
    if (domain.size() == 4) std::copy(domain.begin(), domain.end(), s->function_domain.begin());
    const auto& m = shading.matrix;
    if (m.size() == 6) s->function_matrix = Affine{m[0], m[1], m[2], m[3], m[4], m[5]};
    // The matrix leads from the domain to shading space, while evaluation goes the other way, so a
    // matrix without an inverse makes the shading unusable.
    const auto to_domain = invert(s->function_matrix);
    if (!to_domain) return nullptr;
    s->page_to_shading = compose(*to_shading, *to_domain);
    return s;
  }
  if (type >= 4 && type <= 7) {
    s->kind = ShadingKind::Mesh;
    s->geometry = ShadingGeometry::Mesh;
    auto mesh = platform::pdf::read_shading_mesh(shading, limits::kMaxMeshTriangles);
    if (!mesh) return nullptr;
    if (mesh->parametric && s->functions.empty()) return nullptr;
    // mesh_sample tells parametric values from colours by whether functions is empty; leftovers
    // here would send a colour component through them as a parameter.
    if (!mesh->parametric) s->functions.clear();
    // The reader's arrays become the mesh as they are: no triangle is copied.
    s->mesh.components = mesh->components;
    s->mesh.points = std::move(mesh->points);
    s->mesh.values = std::move(mesh->values);
    s->mesh.triangles = std::move(mesh->triangles);
    // The index is built from the mesh, so this has to follow the moves that fill it.
    s->mesh_index = MeshIndex::build(s->mesh);
    return s;
  }
  return nullptr;
}

std::optional<ConvertedPaint> convert_shading(RecordingContext& context, bool luminosity,
                                              const platform::pdf::Object& object,
                                              const Affine& shading_to_page, float opacity,
                                              bool use_background) {
  const std::shared_ptr<const ReadShading> read = read_shading_once(context, object);
  const ShadingDescription& shading = read->description;
  if (shading.type >= 4 && shading.type <= 7) {
    context.warnings.insert(RecordWarning::MeshShadingLowResolution);
  }
  const ResolvedSpace& resolved = context.resolve(shading.color_space, luminosity);
  if (!resolved.space || resolved.converter->is_nothing()) return std::nullopt;
  // May be null; that is acted on only after the warning below, so that a shading dropped for want
  // of its functions is still reported.
  auto prepared = prepare_shading(*read, shading_to_page, resolved.space, opacity);
  // A shading left out, or painted only where its functions work, for want of a function.
  if (read->functions_failed || (prepared && evaluation_fails(*prepared))) {
    context.warnings.insert(RecordWarning::UnsupportedColorSpace);
  }
  if (!prepared) return std::nullopt;
  auto paint = std::make_shared<ShadingPaint>();
  paint->shading = prepared;
  paint->converter = *resolved.converter;
  if (use_background && prepared->background) {
    paint->background = color_to_inks(paint->converter, prepared->background->span());
  }
  // Other kinds get no table, and shading_inks_at evaluates them point by point.
  if (prepared->kind == ShadingKind::AxialRadialSingle ||
      prepared->kind == ShadingKind::AxialRadialPerComponent) {
    paint->table = context.shading_table(shading.object, resolved, prepared);
  }
  return ConvertedPaint{ItemPaint(std::shared_ptr<const ShadingPaint>(paint)), opacity,
                        colorspace_family(*resolved.space)};
}

}  // namespace tunsel::record
