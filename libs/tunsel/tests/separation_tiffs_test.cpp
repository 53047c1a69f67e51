/*
 * Exports small recorded pages into real folders, then reads the TIFFs and the folder listings
 * back to check pixels, tags, coverage and which files remain. Most tests start from the same
 * two-spot page, whose regions do not overlap, so expected values can be worked out by hand. Each
 * test works below its own root_, which is absent when the test body starts. Refusals, failures
 * and cancellations are judged by what they leave on disk as well as by the returned value. The
 * size check and the file name rules are also called directly for their edge cases.
 */
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "separations/export_folder.h"
#include "separations/export_size.h"
#include "support/raster_pages.h"
#include "support/tiff_read.h"
#include "tunsel/limits.h"
#include "tunsel/separations.h"

namespace tunsel {
namespace {

namespace fs = std::filesystem;
using testing::fill_rect_item;
using testing::ink_pairs;

// 100 × 60 pt: Cyan on the left half, a full first spot top right, half of the second spot
// bottom right. At 72 dpi with 16-pixel tiles: 100 × 60 pixels in strips of 16, 16, 16, 12.
RecordedPage two_spot_page() {
  // The table already holds the four process inks at 0 to 3, so the two spots added here get
  // indices 4 and 5, and the ink pairs below rely on that order.
  RecordedPage page;
  page.width_pt = 100;
  page.height_pt = 60;
  page.colorants.find_or_add_colorant("PANTONE 485 C", {0, 0.95f, 1, 0});
  page.colorants.find_or_add_colorant("../Varnish", {0.2f, 0, 0, 0});
  page.display_list.items = {
      fill_rect_item({0, 0, 50, 60}, ink_pairs({{0, 1}, {1, 0}, {2, 0}, {3, 0}})),
      fill_rect_item({50, 0, 100, 30}, ink_pairs({{4, 1}})),
      fill_rect_item({50, 30, 100, 60}, ink_pairs({{5, 0.5f}})),
  };
  return page;
}

RenderOptions options_72dpi() {
  RenderOptions options;
  options.dpi = 72;
  options.tile_size = 16;
  return options;
}

class SeparationTiffs : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name gives the folder, so tests of this fixture do not meet each other's files.
    // Leftovers of an earlier run are removed and nothing is created: a test that needs root_
    // before its first export has to make it.
    root_ = fs::path(TUNSEL_BINARY_DIR) / "test-output" /
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(root_);
  }
  fs::path root_;
};

std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// Maps each file name to its bytes, so comparing two maps finds added, missing and changed files
// at once. Subfolders are entries too, so tests remove theirs before they compare.
std::map<std::string, std::string> contents_of(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    std::ifstream in(entry.path(), std::ios::binary);
    files[entry.path().filename().string()] = {std::istreambuf_iterator<char>(in),
                                               std::istreambuf_iterator<char>()};
  }
  return files;
}

testing::ReadTiff read_ok(const fs::path& path) {
  std::string error;
  auto tiff = testing::read_tiff(path, error);
  // ASSERT macros need a function returning void, so a failed read is recorded here and the caller
  // gets a default ReadTiff.
  EXPECT_TRUE(tiff.has_value()) << path << ": " << error;
  return tiff.value_or(testing::ReadTiff{});
}

TEST_F(SeparationTiffs, OneFilePerColorantAndTheComposite) {
  const fs::path folder = root_ / "deep" / "page-1";  // missing parents are created
  auto result = write_separation_tiffs(two_spot_page(), options_72dpi(), folder,
                                       {.separations = true, .composite = true});
  ASSERT_TRUE(result) << result.error().message();
  EXPECT_EQ(names_in(folder),
            (std::set<std::string>{"Cyan.tif", "Magenta.tif", "Yellow.tif", "Black.tif",
                                   "spot-1.tif", "spot-2.tif", "composite.tif"}));
  ASSERT_EQ(result->files.size(), 6u);
  EXPECT_EQ(result->files[4].name, "PANTONE 485 C");
  EXPECT_EQ(result->files[4].file_name, "spot-1.tif");
  EXPECT_EQ(result->files[5].path, folder / "spot-2.tif");
  EXPECT_EQ(result->composite_path, folder / "composite.tif");
  EXPECT_EQ(result->width, 100u);
  EXPECT_EQ(result->height, 60u);

  const auto cyan = read_ok(folder / "Cyan.tif");
  EXPECT_FALSE(cyan.bigtiff);
  EXPECT_EQ(cyan.photometric, 0u);
  EXPECT_EQ(cyan.samples_per_pixel, 1u);
  EXPECT_EQ(cyan.rows_per_strip, 16u);
  EXPECT_EQ(cyan.strips, 4u);
  // Pixels are indexed as row × 100 + column: row 10, column 10 lies in the cyan half, column 70
  // in the first spot's rectangle, and row 40, column 70 in the second's.
  EXPECT_EQ(cyan.pixels[10 * 100 + 10], 255);
  EXPECT_EQ(cyan.pixels[10 * 100 + 70], 0);
  EXPECT_EQ(read_ok(folder / "spot-1.tif").pixels[10 * 100 + 70], 255);
  // Half ink rounds up: 0.5 × 255 + 0.5 = 128.
  EXPECT_EQ(read_ok(folder / "spot-2.tif").pixels[40 * 100 + 70], 128);

  const auto composite = read_ok(folder / "composite.tif");
  EXPECT_EQ(composite.photometric, 5u);
  EXPECT_EQ(composite.samples_per_pixel, 4u);
  // The composite interleaves four samples a pixel, hence the factor 4. This pixel carries only
  // the first spot, so its samples are that spot's CMYK equivalent.
  const std::uint8_t* spot_pixel = &composite.pixels[(10 * 100 + 70) * 4];
  EXPECT_EQ(spot_pixel[0], 0);
  EXPECT_EQ(spot_pixel[1], 242);  // 0.95 × 255 + 0.5
  EXPECT_EQ(spot_pixel[2], 255);
  EXPECT_EQ(spot_pixel[3], 0);

  ASSERT_EQ(result->coverage.size(), 6u);
  EXPECT_EQ(result->coverage[0].name, "Cyan");
  // Cyan covers 50 × 60 = 3000 of 6000 pixels at full ink, so area and mean agree. Each spot
  // covers 1500 pixels, an area of 0.25, and the second spot's mean also scales with its stored
  // value, 128 of 255.
  EXPECT_DOUBLE_EQ(result->coverage[0].area, 0.5);
  EXPECT_DOUBLE_EQ(result->coverage[0].mean, 0.5);
  EXPECT_DOUBLE_EQ(result->coverage[4].area, 0.25);
  EXPECT_DOUBLE_EQ(result->coverage[5].mean, 0.25 * 128 / 255);
  // No two inks share a pixel, so the heaviest pixel holds a single full ink. Totals are fractions
  // where 1.0 is 100 percent, which makes the default limit 300 percent.
  EXPECT_DOUBLE_EQ(result->max_total_ink, 1.0);
  EXPECT_DOUBLE_EQ(result->total_ink_limit, 3.0);
  EXPECT_DOUBLE_EQ(result->area_over_limit, 0.0);
}

TEST_F(SeparationTiffs, CompositeOnly) {
  auto result = write_separation_tiffs(two_spot_page(), options_72dpi(), root_,
                                       {.separations = false, .composite = true});
  ASSERT_TRUE(result) << result.error().message();
  EXPECT_TRUE(result->files.empty());
  EXPECT_EQ(names_in(root_), std::set<std::string>{"composite.tif"});
  EXPECT_EQ(result->coverage.size(), 6u);  // coverage is counted all the same
}

TEST_F(SeparationTiffs, PackBitsAndBigTiffKeepThePixels) {
  const fs::path plain = root_ / "plain";
  const fs::path packed = root_ / "packed";
  ASSERT_TRUE(write_separation_tiffs(two_spot_page(), options_72dpi(), plain, {.composite = true}));
  ASSERT_TRUE(write_separation_tiffs(two_spot_page(), options_72dpi(), packed,
                                     {.packbits = true, .composite = true, .force_bigtiff = true}));
  // A process plate, a half-tone spot and the four-sample composite, so that both row widths, 100
  // and 400 bytes, go through the compressed path.
  for (const char* name : {"Cyan.tif", "spot-2.tif", "composite.tif"}) {
    const auto a = read_ok(plain / name);
    const auto b = read_ok(packed / name);
    EXPECT_EQ(a.compression, 1u);
    // 32773 is the TIFF code for PackBits, and 1 is uncompressed.
    EXPECT_EQ(b.compression, 32773u);
    EXPECT_TRUE(b.bigtiff);
    EXPECT_EQ(a.pixels, b.pixels) << name;
  }
}

TEST_F(SeparationTiffs, StripsFollowTheDriversTileSide) {
  struct Case {
    std::uint16_t tile_size;
    std::uint32_t rows_per_strip;
  };
  // The strips must match the side the driver works with, not the side asked for: 0 and 18 both
  // become 16, while 20 and 256 are kept.
  for (const Case& c : {Case{0, 16}, Case{18, 16}, Case{20, 20}, Case{256, 256}}) {
    RenderOptions options = options_72dpi();
    options.tile_size = c.tile_size;
    const fs::path folder = root_ / std::to_string(c.tile_size);
    ASSERT_TRUE(write_separation_tiffs(two_spot_page(), options, folder, {}));
    const auto cyan = read_ok(folder / "Cyan.tif");
    EXPECT_EQ(cyan.rows_per_strip, c.rows_per_strip);
    // Rounded up, so a partial last strip counts: 60 rows make 4 strips of 16, 3 of 20, or 1 of
    // 256. The tag stays 256 even though the page is shorter.
    EXPECT_EQ(cyan.strips, (60 + c.rows_per_strip - 1) / c.rows_per_strip);
  }
}

// An earlier good export survives a later page that fails or is cancelled, and neither
// leaves a temporary behind.
TEST_F(SeparationTiffs, FailedOrCancelledPagesKeepTheEarlierExport) {
  ASSERT_TRUE(write_separation_tiffs(two_spot_page(), options_72dpi(), root_, {.composite = true}));
  const auto before = contents_of(root_);
  // Four process plates, two spots and the composite.
  ASSERT_EQ(before.size(), 7u);

  // Full black over the whole page makes this page's plates differ from the first export's.
  // Writing the same page again could leave equal bytes and hide a replaced file.
  RecordedPage other = two_spot_page();
  other.display_list.items.push_back(
      fill_rect_item({0, 0, 100, 60}, ink_pairs({{0, 0}, {1, 0}, {2, 0}, {3, 1}})));

  // The render refuses a page whose buffers pass its memory ceiling, after the files were
  // started.
  RenderOptions huge = options_72dpi();
  // One plane would be about 2777778 × 1666667 pixels, some 4.6 TB.
  huge.dpi = 2e6;
  auto failed = write_separation_tiffs(other, huge, root_, {.composite = true});
  ASSERT_FALSE(failed);
  EXPECT_TRUE(std::holds_alternative<CoreError::Inner>(failed.error().value))
      << failed.error().message();
  EXPECT_EQ(contents_of(root_), before);

  // A final name taken by a folder fails the page before any file takes its name.
  const fs::path blocked = root_ / "blocked";
  ASSERT_TRUE(write_separation_tiffs(two_spot_page(), options_72dpi(), blocked, {}));
  const auto blocked_before = contents_of(blocked);
  // This export was made without a composite, so the name is still free for the folder. The
  // plates' own names are not blocked, and the comparison below shows that none of them was
  // replaced.
  fs::create_directory(blocked / "composite.tif");
  auto taken = write_separation_tiffs(other, options_72dpi(), blocked, {.composite = true});
  ASSERT_FALSE(taken);
  // The obstacle goes before the comparison, since contents_of would list it as an entry.
  fs::remove(blocked / "composite.tif");
  EXPECT_EQ(contents_of(blocked), blocked_before);
  // root_ must again hold just the first export's files for the comparison after the cancelled
  // job.
  fs::remove_all(blocked);

  ExportProgress progress;
  progress.page_total = 5;
  progress.cancel_requested = true;  // seen after the first band
  auto cancelled = export_separations_job(other, options_72dpi(), root_, {.composite = true},
                                          SeparationProgress{progress, 2, 60});
  // A cancelled job is not an error: the expected holds a value, and the variant inside tells a
  // cancellation from a finished page.
  ASSERT_TRUE(cancelled);
  EXPECT_TRUE(std::holds_alternative<SeparationsCancelled>(*cancelled));
  EXPECT_EQ(contents_of(root_), before);
  // The job was given page index 2, and current_page counts from 1.
  EXPECT_EQ(progress.current_page.load(), 3u);

  // A fresh folder cancelled mid-page is left empty.
  const fs::path fresh = root_ / "fresh";
  // The cancel request in progress is still set from the job above. names_in would throw on a
  // missing folder, so the check below also shows that the folder was created and kept.
  auto again = export_separations_job(other, options_72dpi(), fresh, {.composite = true},
                                      SeparationProgress{progress, 2, 60});
  ASSERT_TRUE(again);
  EXPECT_TRUE(names_in(fresh).empty());
}

TEST_F(SeparationTiffs, APageTooLargeToWriteFailsBeforeAnyFile) {
  // A 466-byte file's MediaBox [0 0 200 1215752192] at 72 dpi: about 1.9 TB of plates.
  RecordedPage tall;
  tall.width_pt = 200;
  tall.height_pt = 1215752192;
  const fs::path folder = root_ / "page-1";
  auto refused = write_separation_tiffs(tall, options_72dpi(), folder, {.composite = true});
  ASSERT_FALSE(refused);
  EXPECT_TRUE(std::holds_alternative<CoreError::Inner>(refused.error().value));
  // 200 × 1215752192 pixels are 243150438400 bytes a plane, and the four plates plus the
  // composite's four samples make eight planes: 1945203507200 bytes.
  EXPECT_NE(refused.error().message().find("1945203507200 bytes"), std::string::npos)
      << refused.error().message();
  // The refusal comes before the folder is created, so not even an empty one remains.
  EXPECT_FALSE(fs::exists(folder));

  struct Case {
    const char* what;
    PixelSize size;
    std::uint64_t files;
    bool composite;
    std::optional<std::uint64_t> free_bytes;
    bool fits;
  };
  constexpr std::uint64_t kCeiling = limits::kMaxExportBytesPerPage;
  // Sizes are width × height × planes, with the composite counted as four. 65536 × 131072 × 4
  // equals the ceiling and fits, and a fifth plane does not. One plane of 4294967295 × 4294967295
  // still fits in 64 bits, but two pass them and must be refused. For the disk, 1000 × 1000 × 4 =
  // 4000000 bytes fit exactly that much free space and fail with one byte less.
  const Case cases[] = {
      {"a banner just at the ceiling", {65536, 131072}, 4, false, std::nullopt, true},
      {"one plate more", {65536, 131072}, 5, false, std::nullopt, false},
      {"the composite counts four planes", {65536, 131072}, 0, true, std::nullopt, true},
      {"beyond 64 bits", {4294967295u, 4294967295u}, 2, false, std::nullopt, false},
      {"more than the disk holds", {1000, 1000}, 4, false, 3'999'999, false},
      {"what the disk holds", {1000, 1000}, 4, false, 4'000'000, true},
  };
  // Ties the cases to the limit: if the limit changes, the build stops here until the sizes above
  // are worked out again.
  static_assert(kCeiling == std::uint64_t{65536} * 131072 * 4);
  for (const Case& c : cases) {
    const auto checked = separations::check_export_size(c.size, c.files, c.composite, root_,
                                                        c.free_bytes.value_or(UINT64_MAX));
    EXPECT_EQ(checked.has_value(), c.fits) << c.what;
  }
}

TEST_F(SeparationTiffs, ASecondExportRemovesWhatTheFirstLeft) {
  ASSERT_TRUE(write_separation_tiffs(two_spot_page(), options_72dpi(), root_, {.composite = true}));
  // What an earlier run left besides: its manifest, a killed writer's temporary, and files
  // this program does not name, which stay.
  const std::vector<std::string> others = {"notes.txt", "spot-01.tif", "Cyan.tiff", ".Cyan.tif.tmp",
                                           ".notes.txt.0123456789ab.tmp"};
  for (const std::string& name : others) std::ofstream(root_ / name) << "keep";
  std::ofstream(root_ / "manifest.json") << "{}";
  std::ofstream(root_ / ".spot-2.tif.0123456789ab.tmp") << "half";
  // A folder under an export's name stays, although is_export_file_name accepts names of this
  // form.
  fs::create_directory(root_ / "spot-3.tif");

  // No spots and no composite this time, so spot-1.tif, spot-2.tif and composite.tif from the
  // first export are stale and must go. The page paints nothing, yet the four process plates are
  // still written.
  RecordedPage process_only;
  process_only.width_pt = 100;
  process_only.height_pt = 60;
  ASSERT_TRUE(write_separation_tiffs(process_only, options_72dpi(), root_, {}));
  std::set<std::string> expected = {"Cyan.tif", "Magenta.tif", "Yellow.tif", "Black.tif",
                                    "spot-3.tif"};
  expected.insert(others.begin(), others.end());
  EXPECT_EQ(names_in(root_), expected);

  struct Case {
    const char* name;
    bool file;
    bool temporary;
  };
  // Spot numbers start at 1 and names are case-sensitive. A temporary is a dot, an export file's
  // name, twelve lowercase hex digits and .tmp; it counts as a temporary only, not as an export
  // file.
  const Case cases[] = {
      {"Cyan.tif", true, false},
      {"spot-12.tif", true, false},
      {"spot-0.tif", false, false},
      {"spot-.tif", false, false},
      {"manifest.json", true, false},
      {"composite.tif", true, false},
      {"cyan.tif", false, false},
      {".Black.tif.a1b2c3d4e5f6.tmp", false, true},
      {".Black.tif.A1B2C3D4E5F6.tmp", false, false},
      {".x.tif.a1b2c3d4e5f6.tmp", false, false},
      {".manifest.json.000000000000.tmp", false, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(separations::is_export_file_name(c.name), c.file) << c.name;
    EXPECT_EQ(separations::is_export_temporary_name(c.name), c.temporary) << c.name;
  }
}

TEST_F(SeparationTiffs, ExportReportsProgressWithinItsPage) {
  ExportProgress progress;
  progress.page_total = 5;
  auto result = export_separations_job(two_spot_page(), options_72dpi(), root_, {},
                                       SeparationProgress{progress, 2, 60});
  ASSERT_TRUE(result);
  ASSERT_TRUE(std::holds_alternative<SeparationPageResult>(*result));
  // Page index 2 of 5 ends at 3/5 of the job, or 600000 millionths.
  EXPECT_EQ(progress.fraction.load(), 600000u);
  EXPECT_EQ(progress.current_page.load(), 3u);
  EXPECT_EQ(std::get<SeparationPageResult>(*result).coverage.size(), 6u);
}

TEST_F(SeparationTiffs, FolderThatCannotBeCreated) {
  // SetUp leaves root_ absent, and the stream below would not create it.
  fs::create_directories(root_);
  std::ofstream(root_ / "file") << "x";
  // A regular file stands where a parent folder is needed, so creating the path fails and is
  // reported as Io, unlike the Inner error of a page that is too large.
  auto result = write_separation_tiffs(two_spot_page(), options_72dpi(), root_ / "file" / "p", {});
  ASSERT_FALSE(result);
  EXPECT_TRUE(std::holds_alternative<CoreError::Io>(result.error().value));
}

// The output check sees an output that is the input however the input is spelled.
TEST_F(SeparationTiffs, AnOutputThatIsTheInputIsFound) {
  const RecordedPage page = two_spot_page();
  const fs::path out = root_ / "out";
  const auto put = [](const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << "%PDF";
  };
  put(out / "Cyan.tif");
  put(out / "spot-2.tif");
  put(out / "notes.pdf");
  put(root_ / "elsewhere.pdf");
  // Both links need their target first: a hard link cannot be made to a missing file, and the
  // symbolic link has to resolve for the two paths to be found the same.
  fs::create_symlink(out / "spot-2.tif", root_ / "link.pdf");
  fs::create_hard_link(out / "Cyan.tif", root_ / "hard.pdf");

  struct Case {
    fs::path input;
    bool names_input;
  };
  // Existing files are matched by identity, which sees through links and "..", while a missing one
  // can match only by path. The call takes no export options, so composite.tif counts as an output
  // whether or not a composite is wanted. The page's spots set the plate names, so spot-3.tif is
  // not one here.
  const Case cases[] = {
      {out / "Cyan.tif", true},                           // a process ink's file
      {out / "spot-2.tif", true},                         // the second spot's file
      {root_ / "out" / ".." / "out" / "Cyan.tif", true},  // spelled through ".."
      {root_ / "link.pdf", true},                         // a symbolic link to an output
      {root_ / "hard.pdf", true},                         // a hard link of an output
      {out / "composite.tif", true},                      // neither exists: the same path
      {out / "notes.pdf", false},                         // beside the outputs, no output's name
      {out / "spot-3.tif", false},                        // no third spot on the page
      {root_ / "elsewhere.pdf", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(output_names_input(page, out, c.input), c.names_input) << c.input;
  }
}

TEST_F(SeparationTiffs, AFolderThatIsTheInputFileIsNotWritten) {
  // The folder itself is the input document: no output is that file, and the export fails
  // to create the folder, leaving the document as it was.
  const fs::path input = root_ / "page-1";
  fs::create_directories(root_);
  std::ofstream(input, std::ios::binary) << "%PDF-1.7 input";
  // The outputs would be paths below the input, such as page-1/Cyan.tif, so none of them equals
  // it. This check therefore does not stop the export, and the failed folder creation has to.
  EXPECT_FALSE(output_names_input(two_spot_page(), input, input));
  auto result =
      write_separation_tiffs(two_spot_page(), options_72dpi(), input, {.composite = true});
  ASSERT_FALSE(result);
  EXPECT_TRUE(std::holds_alternative<CoreError::Io>(result.error().value));
  EXPECT_EQ(contents_of(root_).at("page-1"), "%PDF-1.7 input");
}

}  // namespace
}  // namespace tunsel
