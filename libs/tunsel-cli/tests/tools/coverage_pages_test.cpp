#include "tunsel-cli/tools/coverage_pages.h"

#include <fstream>

#include <gtest/gtest.h>

#include "../../tunsel/tests/support/pdf_bytes.h"
#include "tools/tool_fixtures.h"

namespace tunsel::cli {
namespace {

using testing::ScratchFolder;

// A file of pages that each paint other inks: process fills, a spot, overprinting fills and
// text, so that no two pages count alike. `sizes` gives each page's side in points.
std::string write_pages(const ScratchFolder& scratch, const std::vector<double>& sizes) {
  std::vector<std::string> objs{
      "<< /Type /Catalog /Pages 2 0 R >>",
      "",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
      "<< /Type /ExtGState /OP true /op true /OPM 1 >>",
      "[/Separation /Gold /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] "
      "/C1 [0 0.15 0.91 0.1] /N 1 >>]",
  };
  std::string kids;
  for (std::size_t p = 0; p < sizes.size(); ++p) {
    const double side = sizes[p];
    std::string content;
    for (int k = 0; k < 6; ++k) {
      const double x = side * (0.05 + 0.13 * k), y = side * (0.1 + 0.07 * ((p + k) % 5));
      const double w = side * 0.3, h = side * 0.25;
      const std::string rect = std::to_string(x) + " " + std::to_string(y) + " " +
                               std::to_string(w) + " " + std::to_string(h) + " re f\n";
      const int kind = static_cast<int>((p * 3 + k) % 4);
      if (kind == 0) content += "/Gold cs 0.7 scn " + rect;
      if (kind == 1) content += "q /OP gs 0 0.6 0.2 0 k " + rect + "Q\n";
      if (kind == 2) content += "0.3 0.1 0 0." + std::to_string(p % 10) + " k " + rect;
      if (kind == 3) content += "1 0 0 0 k " + rect;
    }
    content += "0 0 0 1 k BT /F1 " + std::to_string(side / 20) + " Tf " +
               std::to_string(side * 0.1) + " " + std::to_string(side * 0.8) + " Td (Page " +
               std::to_string(p + 1) + ") Tj ET\n";
    const std::size_t page_object = objs.size() + 1;
    kids += std::to_string(page_object) + " 0 R ";
    objs.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(side) + " " +
                   std::to_string(side) + "] /Contents " + std::to_string(page_object + 1) +
                   " 0 R /Resources << /Font << /F1 3 0 R >> /ExtGState << /OP 4 0 R >> "
                   "/ColorSpace << /Gold 5 0 R >> >> >>");
    objs.push_back(tunsel::testing::stream_object("", content));
  }
  objs[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(sizes.size()) + " >>";
  const auto bytes = tunsel::testing::pdf_bytes(objs);
  const std::string path = scratch.file("pages.pdf");
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes->data()),
             static_cast<std::streamsize>(bytes->size()));
  return path;
}

std::expected<std::vector<PageManifest>, CliError> count(const std::string& path,
                                                         const CommonOptions& options,
                                                         std::size_t lanes) {
  auto run = open_tool_page_run(path, options);
  if (!run) return std::unexpected(run.error());
  return count_pages_coverage(path, *run, options, lanes);
}

// The records as the report writes them, but for the times.
void expect_same_counts(const std::vector<PageManifest>& a, const std::vector<PageManifest>& b) {
  const auto text = [](const std::vector<PageManifest>& pages) {
    platform::json::Json report = serialize_render_report(
        RenderReport{ReportHead::of(kCoverageSchema), "pages.pdf", std::nullopt, pages});
    for (auto& page : report["pages"]) page.erase("timings_ms");
    return report.dump(1);
  };
  EXPECT_EQ(text(a), text(b));
}

TEST(CoveragePages, PagesAtOnceCountAsOneAfterTheOther) {
  ScratchFolder scratch;
  const std::string path = write_pages(scratch, std::vector<double>(12, 200.0));
  for (const bool overprint : {true, false}) {
    SCOPED_TRACE(overprint ? "overprint" : "knockout");
    CommonOptions options;
    options.dpi = 72;
    options.limit = 150;
    options.simulate_overprint = overprint;
    const auto one = count(path, options, 1);
    ASSERT_TRUE(one) << one.error().message;
    ASSERT_EQ(one->size(), 12u);
    // The pages differ, so equal records cannot come from pages swapped between lanes.
    EXPECT_NE(one->at(0).coverage[0].mean, one->at(1).coverage[0].mean);
    for (const std::size_t lanes : {2u, 5u, 16u}) {
      SCOPED_TRACE(std::to_string(lanes) + " lanes");
      const auto many = count(path, options, lanes);
      ASSERT_TRUE(many) << many.error().message;
      expect_same_counts(*one, *many);
    }
    options.first_page = 4;
    options.last_page = 9;
    const auto part = count(path, options, 4);
    ASSERT_TRUE(part);
    expect_same_counts(std::vector<PageManifest>(one->begin() + 3, one->begin() + 9), *part);
  }
}

TEST(CoveragePages, TheFirstFailingPageInPageOrderIsTheError) {
  ScratchFolder scratch;
  // At this resolution the large pages need more tiles than a render may number; the small
  // ones are a few hundred pixels across.
  const std::string path = write_pages(scratch, {0.3, 0.3, 0.3, 14400, 0.3, 14400, 0.3});
  CommonOptions options;
  options.dpi = 90000;
  for (const std::size_t lanes : {1u, 3u, 8u}) {
    SCOPED_TRACE(std::to_string(lanes) + " lanes");
    const auto outcome = count(path, options, lanes);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().code, "render-failed");
    EXPECT_EQ(outcome.error().message, path + ": page 4");
  }
  options.last_page = 3;
  const auto before = count(path, options, 3);
  ASSERT_TRUE(before) << before.error().message;
  EXPECT_EQ(before->size(), 3u);
}

TEST(CoveragePages, LanesNeverOutnumberPages) {
  EXPECT_EQ(coverage_page_lanes(50, 8), 8u);
  EXPECT_EQ(coverage_page_lanes(3, 8), 3u);
  EXPECT_EQ(coverage_page_lanes(50, 0), 1u);
}

}  // namespace
}  // namespace tunsel::cli
