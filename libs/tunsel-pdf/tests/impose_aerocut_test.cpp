// AeroCut X factory jobs: the table, the check against a request, the machine layout and the
// Code 128 job barcode (read back by a real barcode reader when one is installed).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "tunsel-pdf/impose/aerocut.h"

namespace tunsel::pdf::impose {
namespace {

// Each job's two side margins and its grid must add up to the 320 mm sheet width. `bottoms` is
// read in step with the job list, so both need the same order and length.
TEST(ImposeAeroCut, FactoryTableRowsFillTheSheetWidth) {
  const double bottoms[] = {15, 14, 14, 10, 8};
  int k = 0;
  for (std::uint16_t job : {220, 223, 225, 229, 231}) {
    auto row = aerocut_factory_job(job);
    ASSERT_TRUE(row) << job;
    EXPECT_DOUBLE_EQ(2 * row->side_margin_mm + row->grid_width_mm(), 320.0) << job;
    EXPECT_DOUBLE_EQ(row->bottom_margin_mm(), bottoms[k++]) << job;
    EXPECT_FALSE(row->template_link.empty());
  }
  // Covers the numbers between the known jobs, the neighbours on both sides of the table and the
  // two ends of the 16-bit range. Each must give an empty result and not a nearby job.
  for (std::uint16_t job : {0, 219, 221, 222, 224, 226, 227, 228, 230, 232, 65535}) {
    EXPECT_FALSE(aerocut_factory_job(job)) << job;
  }
}

// Across, 3 × 85 + 2 × 7 = 269 mm leaves (320 - 269) / 2 = 25.5 mm on each side, the x of the
// origin. Down, 7 × 55 + 6 × 5 = 415 mm from an origin at 20 ends at 435, which leaves the 15 mm
// bottom margin on a 450 mm sheet.
TEST(ImposeAeroCut, Job220OnMachine3) {
  ImpositionDataInput r;
  r.bleed = 3;
  auto fit = validate_aerocut_layout(r, Selection{220, 3, true});
  ASSERT_TRUE(fit) << fit.error();
  EXPECT_EQ(fit->fit.columns, 3u);
  EXPECT_EQ(fit->fit.rows, 7u);
  EXPECT_EQ(fit->fit.item_width_mm, 85);
  EXPECT_EQ(fit->fit.item_height_mm, 55);
  // Gutters lie only between items, so three columns have two of them and seven rows have six.
  EXPECT_EQ(fit->fit.column_spacings_mm, std::vector<double>(2, 7.0));
  EXPECT_EQ(fit->fit.row_spacings_mm, std::vector<double>(6, 5.0));
  EXPECT_EQ(fit->fit.bleed_mm, 3);
  EXPECT_TRUE(fit->fit.items_rotated);
  const MachineLayout& m = fit->machine_layout;
  // The payload is "ACX", the machine digit and the three-digit job. One digit is why machine 10
  // is refused in the request checks, while machine 0 is accepted and gives "ACX0229" for job 229.
  EXPECT_EQ(m.barcode, "ACX3220");
  EXPECT_EQ(m.model, "Uchida AeroCut X");
  EXPECT_EQ(m.feed_edge, "TOP");
  EXPECT_TRUE(m.revision.ends_with("-sra3/1"));
  EXPECT_EQ(m.origin_mm, (std::array<double, 2>{25.5, 20}));
  EXPECT_EQ(m.registration_mark_mm, (Box{269.2, 10, 20.32, 5.08}));
  // The width is 112 modules of 0.3175 mm, which is 35.56 mm, and the quiet zone of 3.175 mm is
  // ten such modules. A payload of another length would change the module count and break this
  // match.
  EXPECT_EQ(m.barcode_mm, (Box{182.22, 8, 35.56, 7.112}));
  EXPECT_EQ(m.quiet_zone_mm, 3.175);
  EXPECT_TRUE(m.marks_front_only);

  auto a4 = aerocut_machine_layout(*aerocut_factory_job(229), 0);
  ASSERT_TRUE(a4);
  EXPECT_EQ(a4->barcode, "ACX0229");
}

// Each case changes a default request in one respect and names the expected error code. Fields
// left unset are accepted, since a request with no changes passes for job 220.
TEST(ImposeAeroCut, RequestChecks) {
  struct Case {
    const char* name;
    Selection selection;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*change)(ImpositionDataInput&);
    const char* code;  // nullptr: accepted
  };
  auto none = [](ImpositionDataInput&) {};
  // The job is looked up before the machine is checked, so 219 with machine 10 reports the job.
  // One gutter value stands for every gap, a list must match gap by gap, and a difference of 1e-10
  // is within tolerance. Job 231 has an 8 mm bottom margin: a bleed of 8 just fits and 8.5 does
  // not.
  const Case cases[] = {
      {"empty place", {221}, none, "AEROCUT_UNSUPPORTED_PRESET"},
      {"below the table", {219}, none, "AEROCUT_UNSUPPORTED_PRESET"},
      {"bad job before bad machine", {219, 10}, none, "AEROCUT_UNSUPPORTED_PRESET"},
      {"machine 10", {220, 10}, none, "AEROCUT_INVALID_MACHINE"},
      {"landscape sheet",
       {220},
       [](ImpositionDataInput& r) {
         // The same two lengths as the accepted sheet but exchanged, so the check compares width
         // with width and does not turn the sheet.
         r.custom_sheet_size_width = 450;
         r.custom_sheet_size_height = 320;
       },
       "AEROCUT_GEOMETRY_CONFLICT"},
      {"portrait sheet given",
       {220},
       [](ImpositionDataInput& r) {
         // Values that repeat what the job already fixes are accepted, here the sheet, the item
         // width and the seven rows.
         r.custom_sheet_size_width = 320;
         r.custom_sheet_size_height = 450;
         r.custom_item_size_width = 85;
         r.num_items_vertical = 7;
       },
       nullptr},
      {"crop marks",
       {220},
       [](ImpositionDataInput& r) { r.crop_marks = true; },
       "AEROCUT_GEOMETRY_CONFLICT"},
      {"booklet",
       {220},
       [](ImpositionDataInput& r) { r.layout = LayoutMode::Booklet; },
       "AEROCUT_GEOMETRY_CONFLICT"},
      {"cut stack",
       {220},
       [](ImpositionDataInput& r) { r.layout = LayoutMode::CutStack; },
       nullptr},
      {"automatic flag",
       {220},
       [](ImpositionDataInput& r) { r.automatic_spacing_vertical = true; },
       "AEROCUT_GEOMETRY_CONFLICT"},
      {"wrong columns",
       {220},
       [](ImpositionDataInput& r) { r.num_items_horizontal = 2; },
       "AEROCUT_GEOMETRY_CONFLICT"},
      {"gutters 7, 7",
       {220},
       [](ImpositionDataInput& r) { r.spacing_horizontal = "7, 7"; },
       nullptr},
      {"gutters 7,8",
       {220},
       [](ImpositionDataInput& r) { r.spacing_horizontal = "7,8"; },
       "AEROCUT_GEOMETRY_CONFLICT"},
      {"gutter just above 7",
       {220},
       [](ImpositionDataInput& r) { r.spacing_horizontal = "7.0000000001"; },
       nullptr},
      {"gutter word",
       {220},
       [](ImpositionDataInput& r) { r.spacing_vertical = "five"; },
       "AEROCUT_GEOMETRY_CONFLICT"},
      {"NaN item",
       {220},
       [](ImpositionDataInput& r) { r.custom_item_size_width = std::nan(""); },
       "AEROCUT_GEOMETRY_CONFLICT"},
      {"negative bleed",
       {220},
       [](ImpositionDataInput& r) { r.bleed = -1; },
       "IMPOSITION_INVALID_BLEED"},
      {"job 231 bleed 8", {231}, [](ImpositionDataInput& r) { r.bleed = 8; }, nullptr},
      {"job 231 bleed 8.5",
       {231},
       [](ImpositionDataInput& r) { r.bleed = 8.5; },
       "AEROCUT_BLEED_EXCEEDS_MARGIN"},
      {"mirror ignores bleed",
       {231},
       [](ImpositionDataInput& r) {
         // Far more than the 8 mm margin, yet accepted, because with the mirror type this value is
         // not held against the margin.
         r.bleed = 50;
         r.bleed_type = BleedType::TwoMmMirror;
       },
       nullptr},
  };
  for (const Case& c : cases) {
    // Adds the case's name to a failure message, which would otherwise show only the shared line
    // in the loop.
    SCOPED_TRACE(c.name);
    // A new request for each case, so that no change carries over into the next.
    ImpositionDataInput r;
    c.change(r);
    auto fit = validate_aerocut_layout(r, c.selection);
    if (c.code) {
      ASSERT_FALSE(fit);
      EXPECT_EQ(fit.error(), c.code);
    } else {
      EXPECT_TRUE(fit) << fit.error();
    }
  }
}

// Code 128 uses 11 modules for a symbol and 13 for the stop. Start, seven characters and the check
// symbol are nine symbols, so 9 × 11 + 13 = 112 modules. The size is asserted first because the
// comparisons below read that many entries.
TEST(ImposeAeroCut, BarcodeModules) {
  const std::vector<std::uint8_t> modules = encode_aerocut_barcode("ACX3220");
  ASSERT_EQ(modules.size(), 112u);
  const std::vector<std::uint8_t> start_b = {1, 1, 0, 1, 0, 0, 1, 0, 0, 0, 0};
  const std::vector<std::uint8_t> stop = {1, 1, 0, 0, 0, 1, 1, 1, 0, 1, 0, 1, 1};
  EXPECT_TRUE(std::equal(start_b.begin(), start_b.end(), modules.begin()));
  // Comparing from the back lines the stop pattern up with the end of the modules, whatever comes
  // before it.
  EXPECT_TRUE(std::equal(stop.rbegin(), stop.rend(), modules.rbegin()));
  // Every payload of the table has the same length in code set B.
  EXPECT_EQ(encode_aerocut_barcode("ACX0229").size(), 112u);
  // Equal lengths alone would not show that the payload reaches the bars.
  EXPECT_NE(encode_aerocut_barcode("ACX0229"), modules);
}

// Tries the PATH directories in order and returns the first regular file of that name, or an empty
// string if there is none. Without a PATH it looks in /usr/bin and /bin.
std::string find_program(const char* name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    // `find` gives npos when no colon is left, and the minimum turns that into the end of the
    // string. `start` then moves one past the end, which stops the loop.
    const std::size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::filesystem::path candidate =
        std::filesystem::path(dirs.substr(start, end - start)) / name;
    // With an error code, a directory that is missing or cannot be read counts as "not found"
    // instead of throwing.
    std::error_code ec;
    if (std::filesystem::is_regular_file(candidate, ec)) return candidate.string();
    start = end + 1;
  }
  return {};
}

TEST(ImposeAeroCut, BarcodeReadsBackWithABarcodeReader) {
  const std::string reader = find_program("zbarimg");
  if (reader.empty()) GTEST_SKIP() << "zbarimg is not installed";
  const std::vector<std::uint8_t> modules = encode_aerocut_barcode("ACX3220");
  ASSERT_EQ(modules.size(), 112u);

  // Modules 3 px wide, 10 modules of quiet zone on each side, 80 px tall, as an 8-bit PGM.
  constexpr int kScale = 3, kQuiet = 10, kHeight = 80;
  // (112 + 2 × 10) × 3 = 396 pixels.
  const int width = (static_cast<int>(modules.size()) + 2 * kQuiet) * kScale;
  // The seed and a local address go into the name to make it unlikely that two runs share a
  // directory.
  const auto dir =
      std::filesystem::temp_directory_path() /
      ("tunsel-barcode-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
       std::to_string(reinterpret_cast<std::uintptr_t>(&modules)));
  std::filesystem::create_directories(dir);
  const auto image = dir / "barcode.pgm";
  {
    // The inner block closes the file, and so flushes it, before the reader opens it.
    std::ofstream out(image, std::ios::binary);
    out << "P5\n" << width << " " << kHeight << "\n255\n";
    // Starts white and blackens only the dark modules. Module 0 covers pixels 30 to 32 and module
    // 111 covers 363 to 365, which leaves 30 white pixels on both sides.
    std::string row(static_cast<std::size_t>(width), '\xff');
    for (std::size_t m = 0; m < modules.size(); ++m) {
      if (!modules[m]) continue;
      for (int k = 0; k < kScale; ++k) row[(kQuiet + m) * kScale + k] = '\0';
    }
    for (int y = 0; y < kHeight; ++y) out << row;
  }
  // `--raw` prints the payload without the name of the code type, so the output can be compared
  // with the text directly.
  const std::string command = reader + " --raw -q " + image.string() + " 2>/dev/null";
  std::string output;
  // If the command cannot be started, the output stays empty and the comparison at the end fails.
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    pclose(pipe);
  }
  // Removed before the comparison, so the directory goes even when the payload is wrong.
  std::filesystem::remove_all(dir);
  while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
  EXPECT_EQ(output, "ACX3220");
}

}  // namespace
}  // namespace tunsel::pdf::impose
