// Mesh shadings found through their grid and painted triangle by triangle: both must give
// exactly what testing every triangle, newest first, gives, for meshes of every shape the
// mesh types produce, and cost only the triangles near the points.
#include "tunsel/mesh_index.h"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include "raster/paint_mesh.h"
#include "support/fixture_pages.h"
#include "support/pdf_bytes.h"
#include "support/raster_pages.h"
#include "tunsel/limits.h"
#include "tunsel/record.h"
#include "tunsel/shading_eval.h"
#include "tunsel/source_document.h"

namespace tunsel {
namespace {

using Rng = std::mt19937;

double uniform(Rng& rng, double lo, double hi) {
  return std::uniform_real_distribution<double>(lo, hi)(rng);
}

// Meshes are built here triangle by triangle, each vertex with its own values, and handed
// to the library as the flat store the mesh reader fills.
struct MeshVertex {
  Point p;
  std::vector<float> components;
};

struct MeshTriangle {
  std::array<MeshVertex, 3> v;
};

MeshStore store_of(const std::vector<MeshTriangle>& triangles) {
  MeshStore store;
  store.components =
      triangles.empty() ? 0 : static_cast<std::uint32_t>(triangles[0].v[0].components.size());
  for (const MeshTriangle& t : triangles) {
    for (const MeshVertex& v : t.v) {
      store.triangles.push_back(static_cast<std::uint32_t>(store.points.size() / 2));
      store.points.push_back(v.p.x);
      store.points.push_back(v.p.y);
      store.values.insert(store.values.end(), v.components.begin(), v.components.end());
    }
  }
  return store;
}

MeshVertex vertex(Point p, std::initializer_list<float> comps) {
  MeshVertex v;
  v.p = p;
  for (float c : comps) v.components.push_back(c);
  return v;
}

MeshVertex random_vertex(Rng& rng, Point p, std::size_t ncomp) {
  MeshVertex v;
  v.p = p;
  for (std::size_t k = 0; k < ncomp; ++k)
    v.components.push_back(static_cast<float>(uniform(rng, 0, 1)));
  return v;
}

// Free-form meshes: unrelated triangles anywhere, overlapping, with tiny, thin, degenerate
// and huge ones among them.
std::vector<MeshTriangle> free_form(Rng& rng, std::size_t count, std::size_t ncomp) {
  std::vector<MeshTriangle> out;
  for (std::size_t i = 0; i < count; ++i) {
    const Point c{uniform(rng, 0, 100), uniform(rng, 0, 100)};
    const double size = i % 17 == 0 ? 80 : i % 13 == 0 ? 1e-3 : uniform(rng, 1, 15);
    MeshTriangle t;
    for (auto& v : t.v) {
      v = random_vertex(rng, {c.x + uniform(rng, -size, size), c.y + uniform(rng, -size, size)},
                        ncomp);
    }
    if (i % 11 == 0) t.v[2].p = t.v[0].p;  // degenerate
    if (i % 19 == 0) {                     // nearly a line
      t.v[2].p = {(t.v[0].p.x + t.v[1].p.x) / 2, (t.v[0].p.y + t.v[1].p.y) / 2 + 1e-9};
    }
    out.push_back(t);
  }
  return out;
}

// A warped lattice of (cols + 1) × (rows + 1) vertices shared by its triangles, two per cell,
// as lattice-form meshes and subdivided patches give them. `warp` bends the lattice into a
// curved patch; `fold` lets it fold over itself as tensor patches may. Corners of cells sit on
// pixel centres when nothing warps them, so shared edges pass through pixel centres.
std::vector<MeshTriangle> lattice(Rng& rng, Point origin, double cell, std::uint32_t cols,
                                  std::uint32_t rows, double warp, double fold, std::size_t ncomp,
                                  bool flat) {
  std::vector<MeshVertex> grid;
  const double phase = uniform(rng, 0, 6.28);
  for (std::uint32_t j = 0; j <= rows; ++j) {
    for (std::uint32_t i = 0; i <= cols; ++i) {
      const double u = static_cast<double>(i) / cols, v = static_cast<double>(j) / rows;
      double x = origin.x + i * cell, y = origin.y + j * cell;
      x += warp * std::sin(3 * v + phase) + fold * std::sin(6.28 * u) * cols * cell;
      y += warp * std::cos(4 * u + phase);
      MeshVertex mv = random_vertex(rng, {x, y}, ncomp);
      if (flat) {
        for (auto& c : mv.components) c = 0.25f;
      }
      grid.push_back(mv);
    }
  }
  std::vector<MeshTriangle> out;
  auto at = [&](std::uint32_t i, std::uint32_t j) { return grid[j * (cols + 1) + i]; };
  for (std::uint32_t j = 0; j < rows; ++j) {
    for (std::uint32_t i = 0; i < cols; ++i) {
      out.push_back({{at(i, j), at(i + 1, j), at(i + 1, j + 1)}});
      out.push_back({{at(i, j), at(i + 1, j + 1), at(i, j + 1)}});
    }
  }
  return out;
}

enum class MeshShape { FreeForm, Lattice, Coons, Tensor };

std::vector<MeshTriangle> random_mesh(MeshShape shape, std::uint32_t seed, std::size_t ncomp) {
  Rng rng(seed);
  std::vector<MeshTriangle> out;
  auto append = [&](std::vector<MeshTriangle> more) {
    out.insert(out.end(), more.begin(), more.end());
  };
  switch (shape) {
    case MeshShape::FreeForm: append(free_form(rng, 400, ncomp)); break;
    case MeshShape::Lattice:
      append(lattice(rng, {10.5, 12.5}, 4, 20, 18, 0, 0, ncomp, false));
      append(lattice(rng, {30.5, 30.5}, 2, 16, 16, 0, 0, ncomp, true));
      break;
    case MeshShape::Coons:
      for (int patch = 0; patch < 6; ++patch) {
        append(lattice(rng, {uniform(rng, 0, 60), uniform(rng, 0, 60)}, uniform(rng, 1, 5), 8, 8,
                       uniform(rng, 0, 10), 0, ncomp, patch % 3 == 0));
      }
      break;
    case MeshShape::Tensor:
      for (int patch = 0; patch < 4; ++patch) {
        append(lattice(rng, {uniform(rng, 0, 50), uniform(rng, 0, 50)}, uniform(rng, 2, 6), 8, 8,
                       uniform(rng, 0, 20), uniform(rng, 0.05, 0.3), ncomp, false));
      }
      break;
  }
  return out;
}

// Points where meshes are hard: random ones inside and around, the vertices, points on edges
// (shared ones included), pixel centres, and points far away or not numbers.
std::vector<Point> probe_points(const std::vector<MeshTriangle>& mesh, std::uint32_t seed) {
  Rng rng(seed);
  std::vector<Point> out;
  for (int i = 0; i < 3000; ++i) out.push_back({uniform(rng, -20, 140), uniform(rng, -20, 140)});
  for (std::size_t t = 0; t < mesh.size(); t += 3) {
    const auto& v = mesh[t].v;
    out.push_back(v[0].p);
    const double s = uniform(rng, 0, 1);
    out.push_back({v[0].p.x + s * (v[1].p.x - v[0].p.x), v[0].p.y + s * (v[1].p.y - v[0].p.y)});
    out.push_back({(v[1].p.x + v[2].p.x) / 2, (v[1].p.y + v[2].p.y) / 2});
    // Just beyond each corner, where only the edge tolerance accepts the point.
    const Point g{(v[0].p.x + v[1].p.x + v[2].p.x) / 3, (v[0].p.y + v[1].p.y + v[2].p.y) / 3};
    for (const MeshVertex& corner : v) {
      out.push_back(
          {g.x + (1 + 2.5e-9) * (corner.p.x - g.x), g.y + (1 + 2.5e-9) * (corner.p.y - g.y)});
    }
  }
  for (int y = 0; y < 120; y += 3) {
    for (int x = 0; x < 120; x += 3) out.push_back({x + 0.5, y + 0.5});
  }
  const double inf = std::numeric_limits<double>::infinity();
  for (Point p : {Point{1e300, 5}, Point{-1e60, 1e60}, Point{inf, 3}, Point{3, -inf},
                  Point{std::nan(""), 4}, Point{5e3, 5e3}}) {
    out.push_back(p);
  }
  return out;
}

bool same_hit(const std::optional<MeshHit>& a, const std::optional<MeshHit>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || (a->triangle == b->triangle &&
                std::memcmp(a->weights.data(), b->weights.data(), sizeof a->weights) == 0);
}

TEST(MeshIndex, FindsWhatTestingEveryTriangleFinds) {
  const MeshShape shapes[] = {MeshShape::FreeForm, MeshShape::Lattice, MeshShape::Coons,
                              MeshShape::Tensor};
  for (MeshShape shape : shapes) {
    for (std::uint32_t seed = 1; seed <= 3; ++seed) {
      const auto triangles = random_mesh(shape, seed, 3);
      const MeshStore mesh = store_of(triangles);
      const auto index = MeshIndex::build(mesh);
      MeshWork indexed, linear;
      std::size_t hits = 0;
      for (Point p : probe_points(triangles, seed)) {
        const auto want = find_triangle_linear(mesh, p, &linear);
        const auto got = index->find(mesh, p, &indexed);
        ASSERT_TRUE(same_hit(got, want)) << "shape " << static_cast<int>(shape) << " seed " << seed
                                         << " at " << p.x << "," << p.y;
        hits += want.has_value();
      }
      EXPECT_GT(hits, 100u);
      // The grid pays for itself: a small share of the full search's tests.
      EXPECT_LT(indexed.triangle_visits * 5, linear.triangle_visits)
          << "shape " << static_cast<int>(shape);
    }
  }
}

TEST(MeshIndex, LargeAndOverlappingTrianglesCoarsenTheGrid) {
  // Thousands of triangles each covering the whole mesh: a fine grid would list each in
  // every cell.
  Rng rng(7);
  std::vector<MeshTriangle> mesh;
  for (int i = 0; i < 4000; ++i) {
    mesh.push_back({{random_vertex(rng, {uniform(rng, -5, 0), uniform(rng, -5, 0)}, 1),
                     random_vertex(rng, {uniform(rng, 1000, 1005), uniform(rng, -5, 0)}, 1),
                     random_vertex(rng, {uniform(rng, 0, 5), uniform(rng, 1000, 1005)}, 1)}});
  }
  for (int i = 0; i < 6000; ++i) {
    const Point c{uniform(rng, 0, 500), uniform(rng, 0, 500)};
    mesh.push_back({{random_vertex(rng, c, 1), random_vertex(rng, {c.x + 1, c.y}, 1),
                     random_vertex(rng, {c.x, c.y + 1}, 1)}});
  }
  const MeshStore store = store_of(mesh);
  const auto index = MeshIndex::build(store);
  EXPECT_LE(index->entry_count(), limits::kMaxMeshIndexEntries);
  EXPECT_LE(std::size_t{index->columns()} * index->rows(), limits::kMaxMeshIndexCells);
  EXPECT_GT(index->columns(), 1u);  // coarser, not collapsed to one cell
  for (Point p : probe_points(mesh, 3)) {
    ASSERT_TRUE(same_hit(index->find(store, p), find_triangle_linear(store, p)))
        << p.x << "," << p.y;
  }
}

TEST(MeshIndex, ThinTrianglesReachAnywhereAndAreAlwaysTested) {
  // Nearly collinear: the rounding of its weights is not bounded by any box.
  const MeshTriangle thin{
      {vertex({0, 0}, {1}), vertex({1e8, 1e8}, {0}), vertex({2e8, 2e8 + 1e-6}, {0.5f})}};
  auto corners = [](const MeshTriangle& t) {
    return TriangleCorners{t.v[0].p, t.v[1].p, t.v[2].p};
  };
  EXPECT_EQ(triangle_reach(corners(thin)).kind, TriangleReach::Kind::Anywhere);
  const MeshTriangle flat{{vertex({0, 0}, {1}), vertex({1, 1}, {0}), vertex({2, 2}, {0})}};
  EXPECT_EQ(triangle_reach(corners(flat)).kind, TriangleReach::Kind::Never);
  const MeshTriangle plain{{vertex({0, 0}, {1}), vertex({10, 0}, {0}), vertex({0, 10}, {0})}};
  const TriangleReach reach = triangle_reach(corners(plain));
  ASSERT_EQ(reach.kind, TriangleReach::Kind::Box);
  EXPECT_LT(reach.box.x0, -1e-8);  // the edge tolerance, and more
  EXPECT_GT(reach.box.x0, -1e-6);

  const MeshStore mesh = store_of({thin, plain, flat});
  const auto index = MeshIndex::build(mesh);
  ASSERT_EQ(index->unbounded().size(), 1u);
  for (Point p : {Point{1.5e8, 1.5e8}, Point{3, 3}, Point{-50, -50}, Point{5e8, 5e8}}) {
    EXPECT_TRUE(same_hit(index->find(mesh, p), find_triangle_linear(mesh, p)));
  }
}

// A display list of one rectangle over the page painted with `shading` (DeviceCMYK).
DisplayList shading_page(std::shared_ptr<const PreparedShading> shading, double w, double h) {
  auto paint = std::make_shared<ShadingPaint>();
  paint->shading = shading;
  paint->converter = ColorConverter(converter::Cmyk{});
  DisplayList list;
  DisplayItem item = testing::fill_rect_item({0, 0, w, h}, testing::ink_pairs({{0, 1}}));
  item.paint = ItemPaint(std::shared_ptr<const ShadingPaint>(paint));
  list.items.push_back(item);
  return list;
}

std::shared_ptr<PreparedShading> cmyk_mesh(const std::vector<MeshTriangle>& triangles,
                                           const Affine& page_to_shading) {
  auto s = std::make_shared<PreparedShading>();
  s->kind = ShadingKind::Mesh;
  s->geometry = ShadingGeometry::Mesh;
  auto space = std::make_shared<ColorSpaceDesc>();
  space->kind = ColorSpaceKind::DeviceCMYK;
  s->color_space = space;
  s->page_to_shading = page_to_shading;
  s->mesh = store_of(triangles);
  return s;
}

TEST(MeshPainting, TriangleByTrianglePaintsWhatPointSearchesPaint) {
  struct Case {
    MeshShape shape;
    double dpi;
    Affine page_to_shading;
    bool parametric;  // vertices carry t for a function
  };
  const Case cases[] = {
      {MeshShape::FreeForm, 72, {}, false},
      {MeshShape::Lattice, 72, {}, false},  // shared edges through pixel centres
      {MeshShape::Lattice, 150, {}, true},
      {MeshShape::Coons, 100, {0.9, 0.2, -0.1, 1.1, 3, -2}, false},
      {MeshShape::Tensor, 72, {1, 0, 0, -1, 0, 120}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "shape " << static_cast<int>(c.shape) << " dpi " << c.dpi);
    auto indexed = cmyk_mesh(random_mesh(c.shape, 11, c.parametric ? 1 : 4), c.page_to_shading);
    if (c.parametric) {
      auto fn = PdfFunction::make({0, 1}, {},
                                  ExponentialFunctionData{{0, 0.2f, 1, 0}, {1, 0.7f, 0, 0.3f}, 2});
      ASSERT_TRUE(fn.has_value());
      indexed->functions = {*fn};
    }
    auto linear = std::make_shared<PreparedShading>(*indexed);
    indexed->mesh_index = MeshIndex::build(indexed->mesh);
    RenderOptions options;
    options.dpi = c.dpi;
    options.tile_size = 32;
    const auto want = testing::render_planes(
        testing::render_input(shading_page(linear, 120, 120), 4, 120, 120, options));
    // On one pool thread, so that the painter's counts are this thread's.
    const MeshWork before = mesh_paint_work();
    std::vector<std::vector<std::uint8_t>> got;
    tbb::task_arena(1).execute([&] {
      got = testing::render_planes(
          testing::render_input(shading_page(indexed, 120, 120), 4, 120, 120, options));
    });
    EXPECT_GT(mesh_paint_work().pixels, before.pixels);  // painted triangle by triangle
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t k = 0; k < got.size(); ++k) EXPECT_TRUE(got[k] == want[k]) << "ink " << k;
  }
}

TEST(MeshPainting, AnyTilingPaintsTheSameBytes) {
  const RecordedPage page = testing::record_fixture_page("img", "coons_cmyk.pdf");
  RenderOptions options;
  options.dpi = 144;
  testing::expect_same_planes_for_any_tiling(page.display_list, page.colorants.colorants().size(),
                                             page.width_pt, page.height_pt, options);
}

// One page of `w` × `h` points covered by `sh` with a free-form mesh (DeviceGray, 16-bit
// coordinates over 0..65535) whose `count` triangles all lie right of the page.
std::shared_ptr<const std::vector<std::uint8_t>> off_page_mesh_pdf(std::size_t count, int w,
                                                                   int h) {
  std::string data;
  auto put16 = [&](std::uint32_t v) {
    data += static_cast<char>(v >> 8);
    data += static_cast<char>(v & 0xFF);
  };
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t x = 1000 + static_cast<std::uint32_t>(i % 500) * 100;
    const std::uint32_t y = static_cast<std::uint32_t>(i / 500 % 600) * 100;
    const std::uint32_t corners[3][2] = {{x, y}, {x + 90, y}, {x, y + 90}};
    for (const auto& v : corners) {
      data += '\0';  // flag: a new triangle
      put16(v[0]);
      put16(v[1]);
      data += static_cast<char>(i * 37 % 256);
    }
  }
  auto objs = testing::one_page_objects(w, h, "<< /Shading << /Sh0 5 0 R >> >>", "/Sh0 sh\n");
  objs.push_back(testing::stream_object(
      "/ShadingType 4 /ColorSpace /DeviceGray /BitsPerCoordinate 16 /BitsPerComponent 8 "
      "/BitsPerFlag 8 /Decode [0 65535 0 65535 0 1]",
      data));
  return testing::pdf_bytes(objs);
}

TEST(MeshRecording, TrianglesShareEqualVerticesOnly) {
  // Free-form triangles (DeviceGray, 16-bit coordinates, 8-bit gray): the second shares two
  // corners with the first; the third has the first's corner point with another gray.
  struct Corner {
    std::uint16_t x, y;
    std::uint8_t gray;
  };
  const Corner a{0, 0, 10}, b{60000, 0, 20}, c{0, 60000, 30}, d{60000, 60000, 40}, a2{0, 0, 99};
  const Corner triangles[3][3] = {{a, b, c}, {b, c, d}, {a2, b, d}};
  std::string data;
  for (const auto& tri : triangles) {
    for (const Corner& v : tri) {
      data += '\0';
      for (std::uint16_t n : {v.x, v.y}) {
        data += static_cast<char>(n >> 8);
        data += static_cast<char>(n & 0xFF);
      }
      data += static_cast<char>(v.gray);
    }
  }
  auto objs = testing::one_page_objects(100, 100, "<< /Shading << /Sh0 5 0 R >> >>", "/Sh0 sh\n");
  objs.push_back(testing::stream_object(
      "/ShadingType 4 /ColorSpace /DeviceGray /BitsPerCoordinate 16 /BitsPerComponent 8 "
      "/BitsPerFlag 8 /Decode [0 65535 0 65535 0 1]",
      data));
  auto doc = open_document(testing::pdf_bytes(objs));
  ASSERT_TRUE(doc);
  auto page = record_page(*doc, 0, RecordOptions{});
  ASSERT_TRUE(page);
  const DisplayItem* leaf = testing::only_leaf(*page);
  ASSERT_NE(leaf, nullptr);
  const MeshStore& mesh = leaf->paint.shading()->shading->mesh;
  ASSERT_EQ(mesh.size(), 3u);
  EXPECT_EQ(mesh.points.size(), 2u * 5u);  // a, b, c, d and a2
  for (std::size_t t = 0; t < 3; ++t) {
    const TriangleCorners corners = mesh.corners(t);
    for (std::size_t k = 0; k < 3; ++k) {
      SCOPED_TRACE(::testing::Message() << "triangle " << t << " corner " << k);
      EXPECT_EQ(corners[k].x, triangles[t][k].x);
      EXPECT_EQ(corners[k].y, triangles[t][k].y);
      EXPECT_NEAR(*mesh.values_of(t, k), triangles[t][k].gray / 255.0, 1e-6);
    }
  }
}

TEST(MeshPainting, TrianglesOffThePageCostNoVisits) {
  const std::size_t count = limits::kMaxMeshTriangles;
  auto doc = open_document(off_page_mesh_pdf(count, 612, 792));
  ASSERT_TRUE(doc);
  auto page = record_page(*doc, 0, RecordOptions{});
  ASSERT_TRUE(page);
  const DisplayItem* leaf = testing::only_leaf(*page);
  ASSERT_NE(leaf, nullptr);
  const ShadingPaint* paint = leaf->paint.shading();
  ASSERT_NE(paint, nullptr);
  ASSERT_EQ(paint->shading->mesh.size(), count);
  ASSERT_NE(paint->shading->mesh_index, nullptr);

  // One pool thread: the painter counts on this thread.
  const MeshWork before = mesh_paint_work();
  tbb::task_arena arena(1);
  std::vector<std::vector<std::uint8_t>> planes;
  RenderOptions options;
  options.dpi = 72;
  arena.execute([&] {
    planes = testing::render_planes(
        testing::render_input(page->display_list, page->colorants.colorants().size(),
                              page->width_pt, page->height_pt, options));
  });
  const MeshWork after = mesh_paint_work();
  const std::uint64_t pixels = after.pixels - before.pixels;
  EXPECT_EQ(pixels, std::uint64_t{612} * 792);  // the painter saw every pixel of the page
  EXPECT_EQ(after.candidates - before.candidates, 0u);
  EXPECT_EQ(after.triangle_visits - before.triangle_visits, 0u);
  for (const auto& plane : planes) {
    EXPECT_EQ(std::count(plane.begin(), plane.end(), 0), static_cast<std::ptrdiff_t>(plane.size()));
  }
  // Point queries off the mesh cost nothing either.
  MeshWork query;
  EXPECT_FALSE(paint->shading->mesh_index->find(paint->shading->mesh, {300, 400}, &query));
  EXPECT_EQ(query.triangle_visits, 0u);
}

}  // namespace
}  // namespace tunsel
