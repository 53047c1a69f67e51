// The compositing loops chosen once per item against the plain per-pixel reference: every
// kind of target, blend mode, selection mode, soft mask and alpha-is-shape, on a page of
// fewer than four inks and one with a spot, must leave the very same floats in every plane.
#include <bit>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "raster/group_composite.h"
#include "support/composite_reference.h"

namespace tunsel {
namespace {

using testing::reference_group;
using testing::reference_item;
using testing::reference_onto_page;

constexpr std::uint32_t kSide = 6;
constexpr std::size_t kPlane = kSide * kSide;
constexpr PixelRect kRect{1, 0, 6, 5};  // not the whole tile: pixels outside stay untouched

// A value in 0..1 that is often one of the edges the rules treat apart: 0, 1, an alpha at or
// below the threshold, one half.
float pick_value(std::mt19937& rng) {
  static constexpr float kEdges[] = {0.0f, 1.0f, 1e-7f, 0.5f};
  if (rng() % 4 == 0) return kEdges[rng() % 4];
  return std::uniform_real_distribution<float>(0.0f, 1.0f)(rng);
}

std::vector<float> plane_of(std::mt19937& rng, std::size_t length) {
  std::vector<float> v(length);
  for (float& x : v) x = pick_value(rng);
  return v;
}

std::vector<std::uint8_t> bytes_of(std::mt19937& rng) {
  std::vector<std::uint8_t> v(kPlane);
  for (std::uint8_t& b : v) b = rng() % 3 == 0 ? (rng() % 2 ? 0 : 255) : rng() % 256;
  return v;
}

struct GroupSpec {
  bool isolated;
  bool knockout;
};

// A group buffer full of values as the renderer would leave them (own alpha below alpha),
// with an own-alpha plane when not isolated and a shape plane when inside a knockout group.
GroupBuffer group_of(std::mt19937& rng, std::size_t inks, GroupSpec spec, bool with_shape) {
  GroupBuffer g;
  g.colour = plane_of(rng, inks * kPlane);
  g.alpha = plane_of(rng, kPlane);
  if (!spec.isolated) {
    g.own_alpha = plane_of(rng, kPlane);
    for (std::size_t p = 0; p < kPlane; ++p) g.own_alpha[p] *= g.alpha[p];
  }
  if (with_shape) g.shape = plane_of(rng, kPlane);
  g.rect = kRect;
  g.isolated = spec.isolated;
  g.knockout = spec.knockout;
  return g;
}

// The ink planes and the open groups (innermost last) of one tile.
struct Scene {
  std::size_t inks = 0;
  std::vector<float> planes;
  std::vector<GroupBuffer> groups;

  CompositeTarget target() { return {planes, groups, kPlane, inks}; }
};

Scene scene_of(std::mt19937& rng, std::size_t inks, const std::vector<GroupSpec>& stack) {
  Scene s;
  s.inks = inks;
  s.planes = plane_of(rng, inks * kPlane);
  bool below_knocks_out = false;
  for (const GroupSpec& spec : stack) {
    s.groups.push_back(group_of(rng, inks, spec, below_knocks_out));
    below_knocks_out = spec.knockout;
  }
  return s;
}

// "" when both scenes hold the same bits everywhere, else the first plane and index that
// differ.
std::string first_difference(const Scene& a, const Scene& b) {
  auto compare = [](const char* name, const std::vector<float>& x, const std::vector<float>& y,
                    std::string& out) {
    if (!out.empty()) return;
    if (x.size() != y.size()) {
      out = std::string(name) + " sizes";
      return;
    }
    for (std::size_t i = 0; i < x.size(); ++i) {
      if (std::bit_cast<std::uint32_t>(x[i]) != std::bit_cast<std::uint32_t>(y[i])) {
        std::ostringstream s;
        s << name << "[" << i << "]: " << x[i] << " vs " << y[i];
        out = s.str();
        return;
      }
    }
  };
  std::string out;
  compare("ink planes", a.planes, b.planes, out);
  for (std::size_t i = 0; i < a.groups.size(); ++i) {
    compare("colour", a.groups[i].colour, b.groups[i].colour, out);
    compare("alpha", a.groups[i].alpha, b.groups[i].alpha, out);
    compare("own alpha", a.groups[i].own_alpha, b.groups[i].own_alpha, out);
    compare("shape", a.groups[i].shape, b.groups[i].shape, out);
  }
  return out;
}

// A source colour of one selection mode: every ink with amounts, an overprint list with a
// repeated ink and one past the ink count, or one amount for every ink.
struct SourceColour {
  std::vector<float> amounts;
  std::vector<std::uint16_t> list;
  InkSelection selection;

  SourceColour(std::mt19937& rng, std::size_t inks, InkSelection::Mode mode)
      : amounts(plane_of(rng, inks)) {
    list = {static_cast<std::uint16_t>(inks - 1), 0, static_cast<std::uint16_t>(inks + 2), 0};
    selection.mode = mode;
    selection.amount = pick_value(rng);
    selection.amounts = amounts;
    if (mode == InkSelection::Overprint) selection.inks = list;
  }
};

struct TargetKind {
  const char* name;
  std::vector<GroupSpec> stack;
};

const TargetKind kTargets[] = {
    {"page", {}},
    {"isolated group", {{true, false}}},
    {"non-isolated group", {{false, false}}},
    {"isolated knockout group", {{true, true}}},
    {"non-isolated knockout group on the page", {{false, true}}},
    {"non-isolated knockout group in a group", {{false, false}, {false, true}}},
    {"group inside a knockout group", {{true, true}, {false, false}}},
    {"knockout group inside a knockout group", {{false, true}, {true, true}}},
    {"non-isolated knockout group inside a knockout group", {{true, true}, {false, true}}},
};

TEST(CompositorEquivalence, ChosenLoopsMatchThePerPixelRules) {
  std::mt19937 rng(2024);
  std::vector<BlendMode> blend_modes;
  for (int m = 0; m <= 16; ++m) blend_modes.push_back(static_cast<BlendMode>(m));
  blend_modes.push_back(static_cast<BlendMode>(255));
  const InkSelection::Mode modes[] = {InkSelection::Knockout, InkSelection::Overprint,
                                      InkSelection::Every};
  for (const TargetKind& kind : kTargets) {
    for (std::size_t inks : {std::size_t{2}, std::size_t{5}}) {
      for (BlendMode blend : blend_modes) {
        for (InkSelection::Mode mode : modes) {
          for (int variant = 0; variant < 4; ++variant) {
            const bool soft = variant & 1, alpha_is_shape = variant & 2;
            std::ostringstream name;
            name << kind.name << ", " << inks << " inks, blend " << int{std::to_underlying(blend)}
                 << ", selection " << mode << (soft ? ", soft mask" : "")
                 << (alpha_is_shape ? ", alpha is shape" : "");
            SCOPED_TRACE(name.str());
            const Scene scene = scene_of(rng, inks, kind.stack);
            const SourceColour colour(rng, inks, mode);
            const std::vector<std::uint8_t> coverage = bytes_of(rng), mask = bytes_of(rng);

            // A leaf colour through a coverage mask.
            Scene chosen = scene, plain = scene;
            const CoverageSource source{
                coverage.data(), soft ? mask.data() : nullptr, kRect, kSide, 0.8f, alpha_is_shape};
            composite_coverage(chosen.target(), source, colour.selection, blend);
            for (std::uint32_t y = kRect.y0; y < kRect.y1; ++y) {
              for (std::uint32_t x = kRect.x0; x < kRect.x1; ++x) {
                const std::size_t p = y * kSide + x;
                if (coverage[p] == 0) continue;
                const float c = coverage[p] * (1.0f / 255.0f);
                const float a = soft ? (mask[p] * (1.0f / 255.0f)) * (c * 0.8f) : c * 0.8f;
                reference_item(plain.target(), p, alpha_is_shape ? a : c, a, colour.selection,
                               blend);
              }
            }
            EXPECT_EQ(first_difference(chosen, plain), "") << "coverage";

            // One source colour per pixel (an image's), through a compositor picked once.
            chosen = scene;
            plain = scene;
            const PixelCompositor composite = pick_pixel_compositor(chosen.target(), mode, blend);
            for (std::size_t p = 0; p < kPlane; ++p) {
              const float fs = pick_value(rng), as = pick_value(rng) * fs;
              composite(p, fs, as, colour.selection);
              reference_item(plain.target(), p, fs, as, colour.selection, blend);
            }
            EXPECT_EQ(first_difference(chosen, plain), "") << "pixel compositor";

            // composite_onto_page on the ink planes alone, whatever the alpha.
            chosen = scene;
            plain = scene;
            for (std::size_t p = 0; p < kPlane; ++p) {
              const float as = pick_value(rng);
              composite_onto_page(chosen.planes, kPlane, inks, p, as, colour.selection, blend);
              reference_onto_page(plain.planes, kPlane, inks, p, as, colour.selection, blend);
            }
            EXPECT_EQ(first_difference(chosen, plain), "") << "onto page";

            // A closed group, isolated or not, into the target.
            for (bool isolated : {true, false}) {
              chosen = scene;
              plain = scene;
              const bool in_knockout = !scene.groups.empty() && scene.groups.back().knockout;
              const GroupBuffer closed = group_of(rng, inks, {isolated, false}, in_knockout);
              const ClosedGroup group{&closed, soft ? mask.data() : nullptr, 0.9f, alpha_is_shape,
                                      blend};
              std::vector<float> amounts(inks), reference_amounts(inks);
              composite_group(chosen.target(), group, kSide, amounts);
              reference_group(plain.target(), group, kSide, reference_amounts);
              EXPECT_EQ(first_difference(chosen, plain), "")
                  << (isolated ? "isolated" : "non-isolated") << " group";
            }
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace tunsel
