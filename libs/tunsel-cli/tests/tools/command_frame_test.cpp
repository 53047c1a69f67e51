/*
 * Checks the steps that the tools share before and around their own work: opening the PDF, reading
 * input bytes, cutting the page range, loading ICC profiles, recording a page and checking the ink
 * limit. Each step returns either a value or an error with a code, a message and sometimes a hint,
 * and the tests compare these closely. Files come from fixtures, from a scratch folder and, for
 * the colour profiles, from the system.
 */
#include "tunsel-cli/tools/command_frame.h"

#include <fstream>

#include <gtest/gtest.h>

#include "tools/tool_fixtures.h"

namespace tunsel::cli {
namespace {

using testing::ScratchFolder;
using testing::tool_fixture;

TEST(OpenPdfForTool, ReadAndOpenFailuresCarryThePathAsWritten) {
  ScratchFolder scratch;
  struct Case {
    std::string path;
    std::string code;
    std::string message;
    std::optional<std::string> hint;
  };
  const std::string html = tool_fixture("page.html.pdf");
  const std::string encrypted = tool_fixture("encrypted.pdf");
  // A missing parent folder gives the same error as a missing file, while a folder in place of a
  // file is found but cannot be read. The last two rows can be read and fail only when opened as
  // PDF, and those carry a hint.
  const Case cases[] = {
      {scratch.file("missing.pdf"), "file-not-found",
       scratch.file("missing.pdf") + ": the file does not exist", std::nullopt},
      {scratch.file("no/such/folder/a.pdf"), "file-not-found",
       scratch.file("no/such/folder/a.pdf") + ": the file does not exist", std::nullopt},
      {scratch.path().string(), "read-failed", scratch.path().string() + ": Is a directory",
       std::nullopt},
      {html, "invalid-pdf", html + ": cannot load the PDF file: Invalid",
       "Check that the file is a complete PDF file (not HTML, PostScript or a partial "
       "download)."},
      {encrypted, "encrypted", encrypted + ": the PDF file is encrypted",
       "Remove the password protection, then try again."},
  };
  for (const Case& c : cases) {
    auto opened = open_pdf_for_tool(c.path);
    ASSERT_FALSE(opened) << c.path;
    EXPECT_EQ(opened.error().code, c.code) << c.path;
    EXPECT_EQ(opened.error().message, c.message);
    // The comparison includes the empty case, so an unexpected hint fails the test as well.
    EXPECT_EQ(opened.error().hint, c.hint);
  }
  auto document = open_pdf_for_tool(tool_fixture("letter_three.pdf"));
  ASSERT_TRUE(document) << document.error().message;
  EXPECT_EQ(document->page_count(), 3u);
}

TEST(ReadToolInput, HoldsTheFileInABufferOfItsOwnSize) {
  // A buffer grown past the file's end would have moved the whole input into one twice its
  // size; the writing tools hold the input beside their output, so that doubled their peak.
  ScratchFolder scratch;
  // Covers an empty file, a single byte and 65543 bytes, which is 7 more than 64 KiB and no round
  // block size.
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{65536 + 7}}) {
    const std::string path = scratch.file("in-" + std::to_string(size) + ".bin");
    std::string data(size, '\0');
    // Because 31 is odd, the bytes run through all 256 values before they repeat, so lost or
    // shifted data shows up in the comparison.
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<char>(i * 31);
    // The stream is a temporary and closes at the end of this statement. The data is therefore on
    // disk before read_tool_input opens the file.
    std::ofstream(path, std::ios::binary) << data;
    auto bytes = read_tool_input(path);
    ASSERT_TRUE(bytes) << bytes.error().message;
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), data);
    // Equal content is not enough here: the capacity shows that no spare room was reserved.
    EXPECT_EQ(bytes->capacity(), size);
  }
}

TEST(ParsePageRange, BoundsAreCutToTheDocument) {
  struct Case {
    std::optional<std::uint64_t> first;
    std::optional<std::uint64_t> last;
    std::uint64_t pages;
    std::optional<PageRange> range;
    std::string message;
  };
  // A missing or zero first page becomes 1, and a last page beyond the end is cut to the page
  // count. A first page beyond the end is not cut: 5 with no last page in a 3-page file gives
  // 5..3, which is empty and refused. The message shows the bounds after cutting, so a last page
  // of 0 reads 1..0.
  const Case cases[] = {
      {{}, {}, 3, PageRange{1, 3}, ""},
      {0, {}, 3, PageRange{1, 3}, ""},
      {{}, 10, 3, PageRange{1, 3}, ""},
      {2, 2, 5, PageRange{2, 2}, ""},
      {5, {}, 3, {}, "no pages in the range 5..3 (the file has 3 pages)"},
      {{}, 0, 3, {}, "no pages in the range 1..0 (the file has 3 pages)"},
      {3, 2, 3, {}, "no pages in the range 3..2 (the file has 3 pages)"},
      {1, 1, 0, {}, "the file has no pages"},
  };
  for (const Case& c : cases) {
    CommonOptions options;
    options.first_page = c.first;
    options.last_page = c.last;
    auto range = parse_page_range(options, c.pages);
    if (c.range) {
      ASSERT_TRUE(range) << range.error().message;
      EXPECT_EQ(*range, *c.range);
    } else {
      ASSERT_FALSE(range);
      // A document without pages has its own code, whatever range was asked for.
      EXPECT_EQ(range.error().code, c.pages == 0 ? "no-pages" : "page-range");
      EXPECT_EQ(range.error().message, c.message);
    }
  }
}

TEST(LoadIccProfile, ColourSpaceOfTheHeaderAndEngineErrors) {
  ScratchFolder scratch;
  const std::string cmyk = testing::system_profile("ghostscript/ps_cmyk.icc");
  const std::string rgb = testing::system_profile("sRGB.icc");
  // The test needs both system profiles; the assertion prints the paths so that a machine without
  // them is easy to recognise.
  ASSERT_TRUE(std::filesystem::exists(cmyk) && std::filesystem::exists(rgb)) << cmyk << ", " << rgb;
  const std::string junk = scratch.file("junk.icc");
  std::ofstream(junk) << std::string(200, 'x');

  CommonOptions options;
  options.cmyk_profile = rgb;
  options.rgb_profile = junk;  // never read: the CMYK profile fails first
  auto loaded = load_icc_profile(options);
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().code, "invalid-profile");
  EXPECT_EQ(loaded.error().message, rgb + ": not a CMYK profile");

  options.cmyk_profile = cmyk;
  loaded = load_icc_profile(options);
  ASSERT_FALSE(loaded);
  // The text after the prefix comes from the colour engine and is not fixed here. The size check
  // that follows makes sure that there is some.
  EXPECT_TRUE(loaded.error().message.starts_with(junk + ": not a valid ICC profile: "))
      << loaded.error().message;
  EXPECT_GT(loaded.error().message.size(), (junk + ": not a valid ICC profile: ").size());

  // This profile is valid and was accepted in the CMYK place, so the refusal is about its colour
  // space alone.
  options.rgb_profile = cmyk;
  EXPECT_EQ(load_icc_profile(options).error().message, cmyk + ": not an RGB profile");

  options.rgb_profile = scratch.file("absent.icc");
  EXPECT_EQ(load_icc_profile(options).error().code, "file-not-found");

  options.rgb_profile = rgb;
  loaded = load_icc_profile(options);
  ASSERT_TRUE(loaded) << loaded.error().message;
  EXPECT_TRUE(loaded->cmyk_profile && loaded->rgb_profile);
  // None of these three was set in the options, so they show the defaults that the loaded colour
  // options carry.
  EXPECT_EQ(loaded->annotation_mode, 1);
  EXPECT_EQ(loaded->black_point_compensation, 1);
  EXPECT_EQ(loaded->convert_spots, 0);
}

TEST(RecordPageForTool, FailureNamesThePathAndPage) {
  auto document = open_pdf_for_tool(tool_fixture("letter_three.pdf"));
  ASSERT_TRUE(document);
  // The path is used here just to label errors: the document is already open and came from a
  // different file. Page numbers start at 1.
  auto page = record_page_for_tool("in.pdf", *document, 2, ColorOptions{});
  ASSERT_TRUE(page);
  EXPECT_EQ(page->page.width_pt, 612.0);
  EXPECT_GE(page->record_ms, 0.0);
  auto missing = record_page_for_tool("in.pdf", *document, 4, ColorOptions{});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, "render-failed");
  // The prefix with path and page is added in front of the inner message, which names the page
  // again.
  EXPECT_EQ(missing.error().message, "in.pdf: page 4: page 4 does not exist; the file has 3 pages");
}

TEST(ParseTotalInkLimit, RefusalWritesThePlainShortestNumber) {
  EXPECT_EQ(parse_total_ink_limit(0.5).value(), 0.5);
  EXPECT_EQ(parse_total_ink_limit(300).value(), 300);
  // The number is written without an exponent and without needless digits: -1e-7 becomes
  // -0.0000001, and negative zero loses its sign. NaN needs its own row because it compares false
  // with everything, so a plain "limit <= 0" test would let it through.
  const std::pair<double, std::string> refused[] = {{0, "0"},
                                                    {-0.0, "0"},
                                                    {-12.5, "-12.5"},
                                                    {-300, "-300"},
                                                    {-1e-7, "-0.0000001"},
                                                    {-1e20, "-100000000000000000000"},
                                                    {std::nan(""), "NaN"}};
  for (const auto& [limit, text] : refused) {
    auto result = parse_total_ink_limit(limit);
    ASSERT_FALSE(result) << text;
    EXPECT_EQ(result.error().code, "invalid-option");
    EXPECT_EQ(result.error().message,
              "the total ink limit must be a number above 0 (percent), not " + text);
    EXPECT_EQ(result.error().hint, "for example --limit 300");
  }
  // Numbers in messages keep their shortest exact form and are not rounded to a fixed number of
  // places.
  EXPECT_EQ(message_number(595.2756), "595.2756");
  EXPECT_EQ(message_number(0.25), "0.25");
}

}  // namespace
}  // namespace tunsel::cli
