// Add-bleed on a file: the output written into a file is the one the run on the same bytes in
// memory returns, and an input that changes under the run fails the write.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/pdf_builder.h"
#include "support/temp_folder.h"
#include "tunsel-pdf/bleed/add_bleed.h"

namespace tunsel::pdf {
namespace {

using platform::pdf::testing::PdfBuilder;
using platform::pdf::testing::TempFolder;

// Each test gets a fresh two-page file and keeps its bytes in original_, so a test can compare the
// file or an output with what was first written.
class AddBleedFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // Page 1 has art up to its trim and needs bleed; page 2's boxes already hold 5 mm of it.
    PdfBuilder b = PdfBuilder::with_pages(
        {"/MediaBox [0 0 72 72] /Contents 5 0 R",
         "/MediaBox [-20 -20 92 92] /TrimBox [0 0 72 72] /BleedBox [-20 -20 92 92] "
         "/Contents 5 0 R"});
    // Both pages share this content: magenta over the whole trim with a black strip 20 pt wide on
    // its left. Page 2's margin of 20 pt is about 7 mm, more than the 5 mm looked for.
    b.stream(5, "", "0 1 0 0 k 0 0 72 72 re f 0 0 0 1 k 0 0 20 72 re f\n");
    original_ = b.build();
    input_ = dir_.write("in.pdf", original_);
  }

  TempFolder dir_;
  std::filesystem::path input_;
  std::string original_;
};

// The run in memory serves as the reference for the run on the file, so the test needs no stored
// output and holds whatever bytes the generator produces, as long as both paths agree.
TEST_F(AddBleedFile, WritesTheBytesThatTheRunInMemoryReturns) {
  struct Case {
    const char* name;
    BleedMethod method;
    std::vector<std::uint64_t> pages;
    bool changed;
  };
  // An empty page list still reaches page 1, so those cases change the file. The last case picks
  // page 2 alone, which needs nothing.
  const Case cases[] = {
      {"fill", BleedMethod::Fill, {}, true},
      {"mirror", BleedMethod::Mirror, {}, true},
      {"auto", BleedMethod::Auto, {}, true},
      {"auto, nothing to do", BleedMethod::Auto, {2}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BleedOptions options;
    options.method = c.method;
    options.pages = c.pages;
    // At 72 dpi a pixel covers one point, which keeps the edge images small.
    options.dpi = 72;
    auto expected = add_bleed_to_pdf(
        std::span(reinterpret_cast<const std::uint8_t*>(original_.data()), original_.size()),
        options, {});
    ASSERT_TRUE(expected) << expected.error().message;
    ASSERT_TRUE(expected->bytes);
    auto run = add_bleed_to_file(input_, options, {});
    ASSERT_TRUE(run) << run.error().message;
    EXPECT_EQ(run->summary.changed, c.changed);
    EXPECT_EQ(run->summary.original_bytes, original_.size());
    EXPECT_EQ(run->summary.pages.size(), expected->summary.pages.size());
    EXPECT_EQ(run->summary.findings, expected->summary.findings);
    const auto out = dir_ / "out.pdf";
    auto written = run->write_output(out);
    ASSERT_TRUE(written) << written.error().message;
    const std::string bytes = TempFolder::read(out);
    EXPECT_EQ(bytes, std::string(expected->bytes->begin(), expected->bytes->end()));
    // This ties the bytes to the flag in both directions: a changed run must differ from the
    // input, and an unchanged one must reproduce it byte for byte.
    EXPECT_EQ(bytes == original_, !c.changed);
  }
  EXPECT_EQ(TempFolder::read(input_), original_);  // never written to
}

// A dry run still reports that the file would change, but it holds no document, so asking it to
// write must give an error and must not leave a file behind.
TEST_F(AddBleedFile, ADryRunHasNothingToWrite) {
  BleedOptions options;
  options.dry_run = true;
  auto run = add_bleed_to_file(input_, options, {});
  ASSERT_TRUE(run) << run.error().message;
  EXPECT_TRUE(run->summary.changed);
  EXPECT_FALSE(run->document);
  EXPECT_EQ(run->write_output(dir_ / "out.pdf").error().code, "write-failed");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "out.pdf"));
}

// The run succeeds on the whole file, and only then is the input halved. The write has to notice
// that the file is no longer the one the run read, instead of producing output from what remains.
TEST_F(AddBleedFile, AnInputCutShortBeforeTheWriteFailsIt) {
  auto run = add_bleed_to_file(input_, BleedOptions{}, {});
  ASSERT_TRUE(run) << run.error().message;
  std::filesystem::resize_file(input_, original_.size() / 2);
  auto written = run->write_output(dir_ / "out.pdf");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().code, "write-failed");
}

}  // namespace
}  // namespace tunsel::pdf
