#include "shading_conversion.h"

#include <cmath>

#include "record/color_space_reader.h"
#include "platform/pdf/shading_mesh.h"
#include "raster/affine_ops.h"
#include "tunsel/limits.h"

namespace tunsel::record {
namespace {

using platform::pdf::Object;

std::vector<double> numbers(const Object& array, std::size_t max) {
  std::vector<double> out;
  const std::size_t n = std::min(array.size(), max);
  for (std::size_t i = 0; i < n; ++i) out.push_back(array.at(i).as_number().value_or(0));
  return out;
}

std::vector<SharedFunction> read_functions(const Object& f) {
  std::vector<SharedFunction> out;
  Object fn = f.resolve();
  if (fn.is_array()) {
    const std::size_t n = std::min(fn.size(), limits::kMaxColorComponents);
    for (std::size_t i = 0; i < n; ++i) {
      SharedFunction one = read_function(fn.at(i));
      if (!one) return {};
      out.push_back(std::move(one));
    }
  } else if (!fn.is_null()) {
    if (SharedFunction one = read_function(f)) out.push_back(std::move(one));
  }
  return out;
}

platform::pdf::ColorSpaceRef space_ref(const Object& space) {
  platform::pdf::ColorSpaceRef ref;
  if (auto name = space.as_name()) {
    if (*name == "DeviceGray" || *name == "G") return ref;
    if (*name == "DeviceRGB" || *name == "RGB") {
      ref.device = platform::pdf::ColorSpaceRef::Device::Rgb;
      return ref;
    }
    if (*name == "DeviceCMYK" || *name == "CMYK") {
      ref.device = platform::pdf::ColorSpaceRef::Device::Cmyk;
      return ref;
    }
  }
  ref.device = platform::pdf::ColorSpaceRef::Device::None;
  ref.object = space.resolve();
  return ref;
}

}  // namespace

std::shared_ptr<const PreparedShading> prepare_shading(const Object& shading_ref,
                                                       const Affine& shading_to_page,
                                                       SharedColorSpace space, float opacity) {
  Object shading = shading_ref.resolve();
  if (!shading.is_dict() || !space) return nullptr;
  const auto to_shading = invert(shading_to_page);
  if (!to_shading) return nullptr;
  auto s = std::make_shared<PreparedShading>();
  s->color_space = space;
  s->opacity = opacity;
  s->page_to_shading = *to_shading;
  const std::size_t ncomp = component_count(*space);
  Object background = shading.get("Background");
  if (background.is_array() && background.size() == ncomp) {
    SmallVector<float, 4> comps;
    for (double v : numbers(background, ncomp)) comps.push_back(static_cast<float>(v));
    s->background = std::move(comps);
  }
  s->functions = read_functions(shading.get("Function"));
  const std::int64_t type = shading.get("ShadingType").as_int().value_or(0);
  if (type == 2 || type == 3) {
    if (s->functions.empty()) return nullptr;
    s->kind = s->functions.size() == 1 ? ShadingKind::AxialRadialSingle
                                       : ShadingKind::AxialRadialPerComponent;
    const auto domain = numbers(shading.get("Domain"), 2);
    if (domain.size() == 2) {
      s->t0 = static_cast<float>(domain[0]);
      s->t1 = static_cast<float>(domain[1]);
    }
    Object extend = shading.get("Extend");
    s->extend_start = extend.at(0).as_bool().value_or(false);
    s->extend_end = extend.at(1).as_bool().value_or(false);
    const auto coords = numbers(shading.get("Coords"), type == 2 ? 4 : 6);
    if (coords.size() != (type == 2 ? 4u : 6u)) return nullptr;
    std::copy(coords.begin(), coords.end(), s->coords.begin());
    if (type == 2) {
      // Shading space onto the axis: x = the parameter along it, y across it.
      s->geometry = ShadingGeometry::Axial;
      const double dx = coords[2] - coords[0], dy = coords[3] - coords[1];
      const double l2 = dx * dx + dy * dy;
      if (!(l2 > 0) || !std::isfinite(l2)) return nullptr;
      const Affine axis{dx / l2, -dy / l2, dy / l2, dx / l2,
                        -(dx * coords[0] + dy * coords[1]) / l2,
                        (dy * coords[0] - dx * coords[1]) / l2};
      s->page_to_shading = compose(*to_shading, axis);
    } else {
      s->geometry = ShadingGeometry::Radial;
      if (coords[2] < 0 || coords[5] < 0) return nullptr;
    }
    return s;
  }
  if (type == 1) {
    if (s->functions.empty()) return nullptr;
    s->kind = ShadingKind::FunctionBased;
    s->geometry = ShadingGeometry::FunctionBased;
    const auto domain = numbers(shading.get("Domain"), 4);
    if (domain.size() == 4) std::copy(domain.begin(), domain.end(), s->function_domain.begin());
    const auto m = numbers(shading.get("Matrix"), 6);
    if (m.size() == 6) s->function_matrix = Affine{m[0], m[1], m[2], m[3], m[4], m[5]};
    const auto to_domain = invert(s->function_matrix);
    if (!to_domain) return nullptr;
    s->page_to_shading = compose(*to_shading, *to_domain);
    return s;
  }
  if (type >= 4 && type <= 7) {
    s->kind = ShadingKind::Mesh;
    s->geometry = ShadingGeometry::Mesh;
    auto mesh = platform::pdf::shading_mesh_triangles(shading_ref, limits::kMaxMeshTriangles);
    if (!mesh) return nullptr;
    if (mesh->parametric && s->functions.empty()) return nullptr;
    if (!mesh->parametric) s->functions.clear();
    const std::size_t n = mesh->components;
    const std::size_t count = mesh->points.size() / 6;
    s->triangles.reserve(count);
    for (std::size_t t = 0; t < count; ++t) {
      MeshTriangle tri;
      for (std::size_t i = 0; i < 3; ++i) {
        const std::size_t v = t * 3 + i;
        tri.v[i].p = Point{mesh->points[v * 2], mesh->points[v * 2 + 1]};
        for (std::size_t k = 0; k < n; ++k) tri.v[i].components.push_back(mesh->values[v * n + k]);
      }
      s->triangles.push_back(std::move(tri));
    }
    return s;
  }
  return nullptr;
}

std::optional<ConvertedPaint> convert_shading(RecordingContext& context, bool luminosity,
                                              const Object& shading_ref,
                                              const Affine& shading_to_page, float opacity,
                                              bool use_background) {
  Object shading = shading_ref.resolve();
  const std::int64_t type = shading.get("ShadingType").as_int().value_or(0);
  if (type >= 4 && type <= 7) context.warnings.insert(RecordWarning::MeshShadingLowResolution);
  const ResolvedSpace& resolved = context.resolve(space_ref(shading.get("ColorSpace")), luminosity);
  if (!resolved.space || resolved.converter->is_nothing()) return std::nullopt;
  auto prepared = prepare_shading(shading_ref, shading_to_page, resolved.space, opacity);
  if (!prepared) return std::nullopt;
  auto paint = std::make_shared<ShadingPaint>();
  paint->shading = prepared;
  paint->converter = *resolved.converter;
  if (use_background && prepared->background) {
    paint->background = color_to_inks(paint->converter, prepared->background->span());
  }
  if (prepared->kind == ShadingKind::AxialRadialSingle ||
      prepared->kind == ShadingKind::AxialRadialPerComponent) {
    std::vector<InkVector> table;
    if (sample_function_inks(*prepared, paint->converter, table)) paint->table = std::move(table);
  }
  return ConvertedPaint{ItemPaint(std::shared_ptr<const ShadingPaint>(paint)), opacity,
                        colorspace_family(*resolved.space)};
}

}  // namespace tunsel::record
