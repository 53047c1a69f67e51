/*
 * Checks how PDF colour spaces become converters and how those turn colour components into ink
 * amounts. Most tests pass a space to resolve_colorspace_inks with a context, a colorant table and
 * a warning set, then run color_to_inks on the result. The table is shared state: process inks
 * hold indices 0 to 3 and spots take the next ones in order of first use, so the order of resolve
 * calls decides the expected indices. Further tests cover failing tint functions, the spot cap,
 * shading tables and conversion from several threads.
 */
#include <atomic>
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <lcms2.h>

#include "tunsel/ink/color_converter.h"
#include "tunsel/ink/ink_context.h"
#include "tunsel/limits.h"
#include "tunsel/shading_paint.h"

namespace tunsel {
namespace {

using Kind = ColorSpaceKind;

// A descriptor with only its kind set. Tests that need more fields copy it, fill in the copy and
// put that in its place.
SharedColorSpace space(Kind kind) {
  auto s = std::make_shared<ColorSpaceDesc>();
  s->kind = kind;
  return s;
}

// An unreadable file marks the test as failed but does not stop it: the function returns a value,
// so a fatal assertion cannot be used, and the caller receives an empty vector.
std::shared_ptr<const std::vector<std::uint8_t>> read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << "cannot read " << path;
  return std::make_shared<const std::vector<std::uint8_t>>(std::istreambuf_iterator<char>(in),
                                                           std::istreambuf_iterator<char>());
}

// A profile the setup script installs (icc-profiles-free, and Ghostscript's under ghostscript/).
std::string system_icc(const char* name) { return std::string(TUNSEL_ICC_DIR) + "/" + name; }

// A Lab identity profile made by the colour engine, as some PDF files embed.
std::shared_ptr<const std::vector<std::uint8_t>> lab_profile_bytes() {
  // A null white point selects the engine's default, D50.
  cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
  cmsUInt32Number size = 0;
  // Called twice: with a null buffer it only reports the size needed, and the second call fills a
  // buffer of exactly that size.
  cmsSaveProfileToMem(lab, nullptr, &size);
  auto bytes = std::make_shared<std::vector<std::uint8_t>>(size);
  cmsSaveProfileToMem(lab, bytes->data(), &size);
  cmsCloseProfile(lab);
  return bytes;
}

// The name "lab" selects the generated profile; other names are files in the system profile
// directory. Without a name the space carries no profile bytes and only its component count
// describes it.
SharedColorSpace icc_space(std::uint32_t n, const char* profile = nullptr, std::uint64_t id = 1) {
  auto s = std::make_shared<ColorSpaceDesc>();
  s->kind = Kind::ICCBased;
  s->icc.n = n;
  s->icc.identity = id;
  if (profile)
    s->icc.bytes =
        std::string(profile) == "lab" ? lab_profile_bytes() : read_bytes(system_icc(profile));
  return s;
}

// A linear tint into DeviceCMYK: tint t gives t × cmyk for each named component.
SharedFunction linear_cmyk_tint(std::size_t inputs, const std::array<float, 4>& cmyk) {
  std::vector<float> domain, range{0, 1, 0, 1, 0, 1, 0, 1};
  for (std::size_t i = 0; i < inputs; ++i) domain.insert(domain.end(), {0, 1});
  // A space without colorant names gets no tint function at all.
  if (inputs == 0) return nullptr;
  if (inputs == 1) {
    // With exponent 1 the function is a straight line from zero to cmyk: tint 0.5 with magenta 0.9
    // gives 0.45.
    return PdfFunction::make(
               domain, {},
               ExponentialFunctionData{{0, 0, 0, 0}, {cmyk[0], cmyk[1], cmyk[2], cmyk[3]}, 1})
        .value();
  }
  // Several components: the sum of the inputs scales the colour.
  std::string program = "{";
  // One add fewer than there are inputs leaves their sum on the stack: three inputs need two.
  for (std::size_t i = 1; i < inputs; ++i) program += " add";
  // Each "dup c mul exch" leaves a finished product below and brings the sum s back to the top, so
  // the stack ends as s·C, s·M, s·Y, s·K. The last factor uses up the sum and needs no dup.
  program += " dup " + std::to_string(cmyk[0]) + " mul exch dup " + std::to_string(cmyk[1]) +
             " mul exch dup " + std::to_string(cmyk[2]) + " mul exch " + std::to_string(cmyk[3]) +
             " mul }";
  // The range clamps each output to 0..1, which matters when the inputs add up to more than 1.
  return PdfFunction::make(domain, range, PostScriptFunctionData{program}).value();
}

SharedColorSpace spot_space(Kind kind, std::vector<std::string> names,
                            std::array<float, 4> cmyk = {0, 0.9f, 0.8f, 0}) {
  auto s = std::make_shared<ColorSpaceDesc>();
  s->kind = kind;
  // Has to come before the names are moved on the next line; afterwards names.size() would no
  // longer give the number of inputs.
  s->tint_transform = linear_cmyk_tint(names.size(), cmyk);
  s->colorant_names = std::move(names);
  // The tint functions return four values, so the alternate must be a four-component space.
  s->alternate = space(Kind::DeviceCMYK);
  return s;
}

InkVector pairs(std::initializer_list<InkPair> p) { return InkPairs(p); }

// Pairs are compared in order, so the same inks listed differently count as a mismatch. The size
// check comes before the loop because it guards the indexing. A fatal failure leaves only this
// helper, and the caller goes on to its next check.
void expect_inks(const InkVector& got, const InkVector& want, const std::string& what,
                 float tolerance = 1e-5f) {
  ASSERT_EQ(got.is_every_colorant(), want.is_every_colorant()) << what;
  EXPECT_NEAR(got.every_amount(), want.every_amount(), tolerance) << what;
  ASSERT_EQ(got.pairs().size(), want.pairs().size()) << what;
  for (std::size_t i = 0; i < got.pairs().size(); ++i) {
    EXPECT_EQ(got.pairs()[i].colorant, want.pairs()[i].colorant) << what << " pair " << i;
    EXPECT_NEAR(got.pairs()[i].amount, want.pairs()[i].amount, tolerance) << what << " pair " << i;
  }
}

struct ConvertCase {
  const char* name;
  SharedColorSpace space;
  std::vector<float> components;
  InkVector expected;
  ColorantSet set;
  // The complete list of expected codes: an empty one means that the row must not warn at all.
  std::vector<RecordWarning> warnings;
};

void run_cases(const std::vector<ConvertCase>& cases, bool luminosity = false) {
  for (const ConvertCase& c : cases) {
    // Context, table and warnings are new for each row. A row's first spot therefore gets index 4,
    // and no warning carries over from the row before.
    InkContext ctx;
    ctx.luminosity = luminosity;
    ColorantTable table;
    RecordWarningSet warnings;
    ColorConverter conv = resolve_colorspace_inks(ctx, c.space, table, warnings);
    // Wider than the helper's default tolerance, as the profile and Lab rows pass through several
    // floating-point curves.
    expect_inks(color_to_inks(conv, c.components), c.expected, c.name, 2e-3f);
    EXPECT_EQ(colorspace_ink_indices(conv), c.set) << c.name;
    EXPECT_EQ(warnings.codes(), c.warnings) << c.name;
  }
}

// Cyan, magenta, yellow and black, in plane order.
const ColorantSet kProcess = ColorantSet::list({0, 1, 2, 3});
const auto kNaive = RecordWarning::NaiveRgbConversion;
const auto kUnsupported = RecordWarning::UnsupportedColorSpace;

// One row per colour-space family, without an output profile.
TEST(ColorToInks, EachFamily) {
  auto calrgb = space(Kind::CalRGB);
  {
    auto s = std::make_shared<ColorSpaceDesc>(*calrgb);
    // The XYZ of the sRGB primaries under D65: CalRGB then reproduces linear sRGB.
    s->cal.matrix = {0.4124f, 0.2126f, 0.0193f, 0.3576f, 0.7152f,
                     0.1192f, 0.1805f, 0.0722f, 0.9505f};
    calrgb = s;
  }
  auto lab = space(Kind::Lab);
  {
    auto s = std::make_shared<ColorSpaceDesc>(*lab);
    // At L* = 50 the relative luminance is ((50 + 16) / 116)³ ≈ 0.184, which the sRGB curve
    // encodes as about 0.4663. That is the grey in the "Lab mid grey" row, where black takes the
    // rest, 0.5337.
    s->cal.white_point = {0.9642f, 1.0f, 0.8249f};
    lab = s;
  }
  auto indexed = std::make_shared<ColorSpaceDesc>();
  indexed->kind = Kind::Indexed;
  indexed->base = space(Kind::DeviceCMYK);
  indexed->hival = 9;
  // Entry i has cyan 25i and full black, so the cyan amount tells which entry was used: 75 is
  // entry 3, 100 is entry 4 and 225 is the last, entry 9.
  for (int i = 0; i <= 9; ++i)
    indexed->lookup.insert(indexed->lookup.end(), {std::uint8_t(i * 25), 0, 0, 255});

  // Several rows pin down edges. An index rounds to the nearest entry and is then held within
  // 0..hival. Colorant names are case-sensitive, so "Black" is the process plane and "black" a new
  // spot. A None component uses up its input value but produces no pair, so in the Cyan, None,
  // Spot1 row the 0.7 still reaches Spot1.
  run_cases({
      {"DeviceGray",
       space(Kind::DeviceGray),
       {0.25f},
       pairs({{0, 0}, {1, 0}, {2, 0}, {3, 0.75f}}),
       kProcess,
       {}},
      {"CalGray", space(Kind::CalGray), {1}, pairs({{0, 0}, {1, 0}, {2, 0}, {3, 0}}), kProcess, {}},
      {"DeviceCMYK clamps, missing reads 0",
       space(Kind::DeviceCMYK),
       {1.2f, -0.1f, 0.5f},
       pairs({{0, 1}, {1, 0}, {2, 0.5f}, {3, 0}}),
       kProcess,
       {}},
      {"DeviceRGB red",
       space(Kind::DeviceRGB),
       {1, 0, 0},
       pairs({{0, 0}, {1, 1}, {2, 1}, {3, 0}}),
       kProcess,
       {kNaive}},
      {"DeviceRGB grey",
       space(Kind::DeviceRGB),
       {0.5f, 0.5f, 0.5f},
       pairs({{0, 0}, {1, 0}, {2, 0}, {3, 0.5f}}),
       kProcess,
       {kNaive}},
      {"DeviceRGB black",
       space(Kind::DeviceRGB),
       {0, 0, 0},
       pairs({{0, 0}, {1, 0}, {2, 0}, {3, 1}}),
       kProcess,
       {kNaive}},
      {"CalRGB red",
       calrgb,
       {1, 0, 0},
       pairs({{0, 0}, {1, 1}, {2, 1}, {3, 0}}),
       kProcess,
       {kNaive}},
      {"CalRGB white",
       calrgb,
       {1, 1, 1},
       pairs({{0, 0}, {1, 0}, {2, 0}, {3, 0}}),
       kProcess,
       {kNaive}},
      {"Lab white", lab, {100, 0, 0}, pairs({{0, 0}, {1, 0}, {2, 0}, {3, 0}}), kProcess, {kNaive}},
      {"Lab black", lab, {0, 0, 0}, pairs({{0, 0}, {1, 0}, {2, 0}, {3, 1}}), kProcess, {kNaive}},
      {"Lab mid grey",
       lab,
       {50, 0, 0},
       pairs({{0, 0}, {1, 0}, {2, 0}, {3, 1 - 0.4663f}}),
       kProcess,
       {kNaive}},
      {"ICCBased 1",
       icc_space(1),
       {0.25f},
       pairs({{0, 0}, {1, 0}, {2, 0}, {3, 0.75f}}),
       kProcess,
       {}},
      {"ICCBased 4 takes inks as they are",
       icc_space(4, "ghostscript/default_cmyk.icc"),
       {0.1f, 0.2f, 0.3f, 0.4f},
       pairs({{0, 0.1f}, {1, 0.2f}, {2, 0.3f}, {3, 0.4f}}),
       kProcess,
       {}},
      {"ICCBased 3 RGB",
       icc_space(3, "ghostscript/default_rgb.icc"),
       {0, 1, 0},
       pairs({{0, 1}, {1, 0}, {2, 1}, {3, 0}}),
       kProcess,
       {kNaive}},
      {"ICCBased 3 Lab profile",
       icc_space(3, "lab"),
       {100, 0, 0},
       pairs({{0, 0}, {1, 0}, {2, 0}, {3, 0}}),
       kProcess,
       {kNaive}},
      {"ICCBased 2 is unsupported",
       icc_space(2),
       {0.5f, 0.5f},
       pairs({}),
       ColorantSet::none(),
       {kUnsupported}},
      {"Pattern paints nothing here", space(Kind::Pattern), {}, pairs({}), ColorantSet::none(), {}},
      {"Indexed 3.4 uses entry 3",
       indexed,
       {3.4f},
       pairs({{0, 75 / 255.0f}, {1, 0}, {2, 0}, {3, 1}}),
       kProcess,
       {}},
      {"Indexed 3.5 uses entry 4",
       indexed,
       {3.5f},
       pairs({{0, 100 / 255.0f}, {1, 0}, {2, 0}, {3, 1}}),
       kProcess,
       {}},
      {"Indexed -2 uses entry 0",
       indexed,
       {-2},
       pairs({{0, 0}, {1, 0}, {2, 0}, {3, 1}}),
       kProcess,
       {}},
      {"Indexed past hival repeats hival",
       indexed,
       {300},
       pairs({{0, 225 / 255.0f}, {1, 0}, {2, 0}, {3, 1}}),
       kProcess,
       {}},
      {"Separation All",
       spot_space(Kind::Separation, {"All"}),
       {0.4f},
       EveryColorant{0.4f},
       ColorantSet::every(),
       {}},
      {"Separation Black is the Black plane",
       spot_space(Kind::Separation, {"Black"}),
       {0.6f},
       pairs({{3, 0.6f}}),
       ColorantSet::list({3}),
       {}},
      {"Separation black is a spot",
       spot_space(Kind::Separation, {"black"}),
       {0.6f},
       pairs({{4, 0.6f}}),
       ColorantSet::list({4}),
       {}},
      {"Separation None paints nothing",
       spot_space(Kind::Separation, {"None"}),
       {1},
       pairs({}),
       ColorantSet::none(),
       {}},
      // Names the PDF layer could not read: nothing, and the page says so.
      {"Separation without names",
       spot_space(Kind::Separation, {}),
       {1},
       pairs({}),
       ColorantSet::none(),
       {RecordWarning::UnsupportedColorSpace}},
      {"DeviceN Cyan None Spot1",
       spot_space(Kind::DeviceN, {"Cyan", "None", "Spot1"}),
       {0.2f, 0.9f, 0.7f},
       pairs({{0, 0.2f}, {4, 0.7f}}),
       ColorantSet::list({0, 4}),
       {}},
      {"DeviceN all None",
       spot_space(Kind::DeviceN, {"None", "None"}),
       {1, 1},
       pairs({}),
       ColorantSet::none(),
       {}},
  });
}

// In this mode there is one plane, and it holds darkness, 1 − luminosity: green has luminosity
// 0.59 and gives 0.41, and white gives 0. RGB input raises no naive-conversion warning here,
// unlike in the ink rows.
TEST(ColorToInks, LuminosityMode) {
  // The tint runs to pure black, so tint 0.5 becomes black 0.5 in the alternate and darkness 0.5
  // in the result.
  auto sep = spot_space(Kind::Separation, {"PANTONE 185 C"}, {0, 0, 0, 1});
  run_cases(
      {
          {"RGB white",
           space(Kind::DeviceRGB),
           {1, 1, 1},
           pairs({{0, 0}}),
           ColorantSet::list({0}),
           {}},
          {"RGB green",
           space(Kind::DeviceRGB),
           {0, 1, 0},
           pairs({{0, 0.41f}}),
           ColorantSet::list({0}),
           {}},
          {"CMYK black",
           space(Kind::DeviceCMYK),
           {0, 0, 0, 1},
           pairs({{0, 1}}),
           ColorantSet::list({0}),
           {}},
          {"CMYK cyan",
           space(Kind::DeviceCMYK),
           {1, 0, 0, 0},
           pairs({{0, 0.3f}}),
           ColorantSet::list({0}),
           {}},
          {"gray",
           space(Kind::DeviceGray),
           {0.25f},
           pairs({{0, 0.75f}}),
           ColorantSet::list({0}),
           {}},
          {"ICCBased 2", icc_space(2), {0}, pairs({}), ColorantSet::none(), {kUnsupported}},
          // No spot colorant appears: the alternate carries the colour.
          {"Separation through its alternate",
           sep,
           {0.5f},
           pairs({{0, 0.5f}}),
           ColorantSet::list({0}),
           {}},
      },
      true);
}

TEST(ColorToInks, SpotColorantsJoinTheTable) {
  InkContext ctx;
  ColorantTable table;
  RecordWarningSet warnings;
  auto pantone = spot_space(Kind::Separation, {"PANTONE 185 C"}, {0, 0.9f, 0.8f, 0});
  ColorConverter conv = resolve_colorspace_inks(ctx, pantone, table, warnings);
  // The four process inks are present from the start, so the first spot makes five.
  ASSERT_EQ(table.size(), 5u);
  EXPECT_EQ(table[4].name, "PANTONE 185 C");
  EXPECT_TRUE(table[4].spot);
  // The CMYK equivalent is the tint transform at full tint.
  EXPECT_EQ(table[4].cmyk, (std::array<float, 4>{0, 0.9f, 0.8f, 0}));
  // The tint goes unchanged to the spot's own plane; the CMYK equivalent plays no part in the
  // amount.
  expect_inks(color_to_inks(conv, std::vector<float>{0.5f}), pairs({{4, 0.5f}}), "tint");

  // DeviceN [Cyan Spot1]: Cyan is plane 0, Spot1 the next new spot; PANTONE keeps index 4.
  auto devicen = spot_space(Kind::DeviceN, {"Cyan", "Spot1", "PANTONE 185 C"}, {1, 0, 0, 0});
  // Resolved against the same table, so the known name is found again instead of being added. The
  // indices follow the order of the names in the space: 0, then the new 5, then 4.
  ColorConverter dn = resolve_colorspace_inks(ctx, devicen, table, warnings);
  EXPECT_EQ(colorspace_ink_indices(dn), ColorantSet::list({0, 5, 4}));
  EXPECT_EQ(table[4].cmyk, (std::array<float, 4>{0, 0.9f, 0.8f, 0}));  // first equivalent stays
  EXPECT_EQ(table[5].cmyk, (std::array<float, 4>{1, 0, 0, 0}));
  EXPECT_TRUE(warnings.empty());
}

// An equivalent needs a tint function and an alternate that it can be read through. The spot still
// gets its plane when either fails, with all-zero CMYK.
TEST(ColorToInks, SpotEquivalentFallsBackToZero) {
  InkContext ctx;
  ColorantTable table;
  RecordWarningSet warnings;
  auto nested = spot_space(Kind::Separation, {"Outer"});
  {
    auto s = std::make_shared<ColorSpaceDesc>(*nested);
    // The alternate is itself a spot space. Its name must not enter the table, which is why the
    // size below is 6 and not 7.
    s->alternate = spot_space(Kind::Separation, {"Inner"});
    nested = s;
  }
  auto no_tint = spot_space(Kind::Separation, {"NoTint"});
  {
    auto s = std::make_shared<ColorSpaceDesc>(*no_tint);
    s->tint_transform = nullptr;
    no_tint = s;
  }
  // The call order fixes the indices: "Outer" becomes 4 and "NoTint" 5.
  resolve_colorspace_inks(ctx, nested, table, warnings);
  resolve_colorspace_inks(ctx, no_tint, table, warnings);
  ASSERT_EQ(table.size(), 6u);
  EXPECT_EQ(table[4].cmyk, (std::array<float, 4>{0, 0, 0, 0}));
  EXPECT_EQ(table[5].cmyk, (std::array<float, 4>{0, 0, 0, 0}));
}

TEST(ColorToInks, ConvertSpotsGoesThroughTheAlternate) {
  InkContext ctx;
  ctx.convert_spots = true;
  ColorantTable table;
  RecordWarningSet warnings;
  auto pantone = spot_space(Kind::Separation, {"PANTONE 185 C"}, {0, 0.9f, 0.8f, 0});
  ColorConverter conv = resolve_colorspace_inks(ctx, pantone, table, warnings);
  // With spots converted, the name never reaches the table, so no plane is made for it.
  EXPECT_EQ(table.size(), 4u);
  // Half of the full-tint colour: 0.5 × 0.9 = 0.45 magenta and 0.5 × 0.8 = 0.4 yellow.
  expect_inks(color_to_inks(conv, std::vector<float>{0.5f}),
              pairs({{0, 0}, {1, 0.45f}, {2, 0.4f}, {3, 0}}), "converted spot");
  EXPECT_EQ(colorspace_ink_indices(conv), kProcess);

  // Both names are process inks, so the tint function is bypassed. Through it, the sum 0.3 + 0.7 =
  // 1 would have given magenta 0.9 and yellow 0.8 instead.
  auto process = spot_space(Kind::DeviceN, {"Magenta", "Black"});
  ColorConverter dn = resolve_colorspace_inks(ctx, process, table, warnings);
  expect_inks(color_to_inks(dn, std::vector<float>{0.3f, 0.7f}), pairs({{1, 0.3f}, {3, 0.7f}}),
              "process names stay process");
}

// Past the spot cap a new name resolves to no colorant: it must never alias a process ink
// or an earlier spot.
TEST(ColorToInks, SpotsPastTheCapPaintNothing) {
  InkContext ctx;
  ColorantTable table;
  // Fills the table directly to the cap, so that the next unknown name is the first one too many.
  for (std::size_t i = 0; i < limits::kMaxSpotColorants; ++i) {
    table.find_or_add_colorant("S" + std::to_string(i), {});
  }
  RecordWarningSet warnings;
  ColorConverter sep =
      resolve_colorspace_inks(ctx, spot_space(Kind::Separation, {"New"}), table, warnings);
  EXPECT_TRUE(sep.is_nothing());
  EXPECT_TRUE(warnings.contains(kUnsupported));

  // A separate set, so the warning from the Separation above cannot satisfy the check on the
  // DeviceN space.
  RecordWarningSet w2;
  ColorConverter dn =
      resolve_colorspace_inks(ctx, spot_space(Kind::DeviceN, {"Cyan", "Newer"}), table, w2);
  // Only the component without a plane is dropped; Cyan keeps working with its own input.
  EXPECT_EQ(colorspace_ink_indices(dn), ColorantSet::list({0}));
  expect_inks(color_to_inks(dn, std::vector<float>{0.5f, 1}), pairs({{0, 0.5f}}), "capped DeviceN");
  EXPECT_TRUE(w2.contains(kUnsupported));
  // Neither refused name was added: the four process inks and the full quota of spots remain.
  EXPECT_EQ(table.size(), 4 + limits::kMaxSpotColorants);
}

TEST(ColorToInks, NaiveWarningIsRecordedOnce) {
  InkContext ctx;
  ColorantTable table;
  RecordWarningSet warnings;
  // The warning set is shared by all five calls and holds each code once.
  for (int i = 0; i < 5; ++i) resolve_colorspace_inks(ctx, space(Kind::DeviceRGB), table, warnings);
  EXPECT_EQ(warnings.size(), 1u);
}

// A hostile chain of Indexed spaces is cut off instead of recursing without end.
TEST(ColorToInks, DeepChainsAreRefused) {
  SharedColorSpace s = space(Kind::DeviceGray);
  // Each round wraps the space built so far, so resolving the last one means descending 50 levels
  // to reach DeviceGray.
  for (int i = 0; i < 50; ++i) {
    auto idx = std::make_shared<ColorSpaceDesc>();
    idx->kind = Kind::Indexed;
    idx->base = s;
    idx->hival = 0;
    idx->lookup = {0};
    s = idx;
  }
  InkContext ctx;
  ColorantTable table;
  RecordWarningSet warnings;
  // Refusal yields a converter that paints nothing, not a colour taken from the level where the
  // descent stopped.
  EXPECT_TRUE(resolve_colorspace_inks(ctx, s, table, warnings).is_nothing());
  EXPECT_TRUE(warnings.contains(kUnsupported));
}

TEST(ColorToInks, AlternateWithFailingTintPaintsNothing) {
  auto s = std::make_shared<ColorSpaceDesc>(*spot_space(Kind::Separation, {"X"}));
  // The program parses, so make succeeds and the dereference is valid; the division by zero fails
  // only when the function is evaluated.
  s->tint_transform = *PdfFunction::make({0, 1}, {0, 1}, PostScriptFunctionData{"{ 0 div }"});
  InkContext ctx;
  // Needed for the tint to matter: otherwise the name would get a plane of its own and its amount
  // would not pass through the function.
  ctx.convert_spots = true;
  ColorantTable table;
  RecordWarningSet warnings;
  // The failure already shows when the space is resolved, before any colour is converted.
  EXPECT_TRUE(resolve_colorspace_inks(ctx, s, table, warnings).is_nothing());
}

}  // namespace
}  // namespace tunsel

namespace tunsel {
namespace {

TEST(SampleFunctionInks, TableSpansT0ToT1) {
  PreparedShading sh;
  sh.kind = ShadingKind::AxialRadialSingle;
  sh.t0 = 0.2f;
  sh.t1 = 0.8f;
  sh.color_space = space(Kind::DeviceGray);
  // With exponent 1 from 0 to 1 the function returns its input, so the gray value equals t and the
  // black amount is 1 − t.
  sh.functions = {PdfFunction::make({0, 1}, {}, ExponentialFunctionData{{0}, {1}, 1}).value()};
  std::vector<InkVector> table;
  ASSERT_TRUE(sample_function_inks(sh, converter::Gray{}, table));
  // A fixed number of entries for any interval, with the first at t0 and the last at t1.
  ASSERT_EQ(table.size(), kShadingTableSize);
  EXPECT_NEAR(table.front().pairs()[3].amount, 0.8f, 1e-6);  // gray 0.2 at t0
  EXPECT_NEAR(table.back().pairs()[3].amount, 0.2f, 1e-6);   // gray 0.8 at t1

  // Fails only above 0.5. As t runs from 0.2 to 0.8, the early samples succeed and the later ones
  // divide by zero.
  sh.functions = {
      PdfFunction::make({0, 1}, {0, 1}, PostScriptFunctionData{"{ 0.5 gt { 0 0 div } if 1 }"})
          .value()};
  EXPECT_FALSE(sample_function_inks(sh, converter::Gray{}, table));
  // One failed sample discards the whole table, including the entries left by the successful call
  // above.
  EXPECT_TRUE(table.empty());
}

}  // namespace
}  // namespace tunsel

namespace tunsel {
namespace {

// A profile the colour engine refuses hands over to the space's /Alternate.
TEST(ColorToInks, BrokenProfileUsesTheAlternate) {
  auto s = std::make_shared<ColorSpaceDesc>();
  s->kind = Kind::ICCBased;
  s->icc.n = 3;
  // 300 equal bytes do not form a profile header, so the engine cannot open them.
  s->icc.bytes = std::make_shared<const std::vector<std::uint8_t>>(300, 7);
  s->alternate = space(Kind::DeviceRGB);
  InkContext ctx;
  ColorantTable table;
  RecordWarningSet warnings;
  ColorConverter conv = resolve_colorspace_inks(ctx, s, table, warnings);
  // Red through the plain RGB formula, magenta and yellow at full, which shows that the alternate
  // did the conversion.
  expect_inks(color_to_inks(conv, std::vector<float>{1, 0, 0}),
              pairs({{0, 0}, {1, 1}, {2, 1}, {3, 0}}), "alternate RGB");
}

// Converters are shared by render workers: the engine transform inside an ICC conversion
// must give every thread the single-threaded answer.
TEST(ColorToInks, ConcurrentConversionsAgree) {
  InkContext ctx;
  ColorantTable table;
  RecordWarningSet warnings;
  ColorConverter conv = resolve_colorspace_inks(ctx, icc_space(3, "lab"), table, warnings);
  std::vector<std::array<float, 3>> colours;
  // L* runs from 0 to 99, a* from −25 to 24 and b* from −15 to 14. The three cycles only realign
  // after 300 steps, so all 200 colours differ.
  for (int i = 0; i < 200; ++i)
    colours.push_back({float(i % 100), float(i % 50 - 25), float(i % 30 - 15)});
  std::vector<InkVector> expected;
  // The reference answers are computed before any thread starts.
  for (const auto& c : colours) expected.push_back(color_to_inks(conv, c));
  std::vector<std::thread> threads;
  // Atomic because all eight threads may add to it. They make 8 × 20 × 200 = 32,000 conversions
  // through one shared converter.
  std::atomic<int> mismatches{0};
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int round = 0; round < 20; ++round) {
        for (std::size_t i = 0; i < colours.size(); ++i) {
          // Exact equality with no tolerance: the same input must give the same amounts on every
          // thread.
          if (!(color_to_inks(conv, colours[i]) == expected[i])) ++mismatches;
        }
      }
    });
  }
  // The joins come before the count is read, and they keep the captured locals alive while the
  // threads still use them.
  for (auto& t : threads) t.join();
  EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
}  // namespace tunsel
