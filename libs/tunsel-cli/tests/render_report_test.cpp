/*
 * Checks the three ways a page manifest leaves the program: as a page of the render or coverage
 * report, as manifest.json in an output folder, and as the text the desktop writes. All tests
 * start from one sample page, clear the optional members they want absent, and compare keys or
 * exact text. The single-precision cmyk values get most attention, because the report widens them
 * to double while the files print their shortest form. The file tests work in the system's
 * temporary folder under names holding the process id.
 */
#include "tunsel-cli/reports/render_report.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/json/writer.h"
#include "tunsel-cli/reports/coverage_report.h"
#include "tunsel-cli/reports/manifest_file.h"

namespace tunsel::cli {
namespace {

using platform::json::write_compact;
using platform::json::write_pretty;

// The values are chosen to tell the writers apart: overprint is false, so the desktop's constant
// true stands out, and the spot colour has fractions that single precision cannot hold exactly.
PageManifest sample_page() {
  PageManifest page;
  page.page = 2;
  page.dpi = 300;
  page.width_px = 2480;
  page.height_px = 3508;
  page.width_pt = 595.3;
  page.height_pt = 841.9;
  page.dir = "out/page-2";
  page.composite = "composite.tif";
  page.colorants = {{"Cyan", "Cyan.tif", false, {1, 0, 0, 0}},
                    {"Gold", "spot-1.tif", true, {0, 0.15f, 0.91f, 0.1f}}};
  page.coverage = {{"Cyan", 0.5, 0.75}, {"Gold", 0.25, 0.5}};
  page.max_total_ink = 1.5;
  page.total_ink_limit = 3;
  page.area_over_limit = 0;
  page.overprint = false;
  page.warnings = {{"naive-rgb-conversion", "m"}};
  page.timings_ms = {1.25, 20};
  return page;
}

std::vector<std::string> keys(const Json& object) {
  std::vector<std::string> out;
  for (auto it = object.begin(); it != object.end(); ++it) out.push_back(it.key());
  return out;
}

// A file that cannot be opened gives an empty string instead of an error, so a missing manifest
// shows up as failed text searches in the caller.
std::string read(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(RenderReport, KeysInOrderAndOmissions) {
  RenderReport report{ReportHead::of(kRenderSchema), "in.pdf", "out", {sample_page()}};
  const Json tree = serialize_render_report(report);
  EXPECT_EQ(keys(tree),
            (std::vector<std::string>{"schema", "tunsel_version", "file", "out", "pages"}));
  EXPECT_EQ(keys(tree["pages"][0]),
            (std::vector<std::string>{"page", "dpi", "width_px", "height_px", "width_pt",
                                      "height_pt", "dir", "composite", "colorants", "coverage",
                                      "max_total_ink", "total_ink_limit", "area_over_limit",
                                      "overprint", "warnings", "timings_ms"}));
  // The cmyk values are floats, and the report writes them as doubles. 0.15f is therefore printed
  // as 0.15000000596046448, and the plain 0 as 0.0.
  EXPECT_EQ(write_compact(tree["pages"][0]["colorants"][1]),
            R"({"name":"Gold","file":"spot-1.tif","kind":"spot",)"
            R"("cmyk":[0.0,0.15000000596046448,0.9100000262260437,0.10000000149011612]})");
  // The two timings are positional in the sample: 1.25 is the record time and 20 the render time.
  EXPECT_EQ(write_compact(tree["pages"][0]["timings_ms"]), R"({"record":1.25,"render":20.0})");

  // Coverage without files: no "out", "dir", "composite" or colorant "file".
  PageManifest bare = sample_page();
  bare.dir.reset();
  bare.composite.reset();
  // The file name has to be cleared on each colorant separately; clearing dir and composite does
  // not touch it.
  for (ColorantJson& c : bare.colorants) c.file.reset();
  const Json coverage =
      serialize_render_report({ReportHead::of(kCoverageSchema), "in.pdf", std::nullopt, {bare}});
  EXPECT_FALSE(coverage.contains("out"));
  EXPECT_FALSE(coverage["pages"][0].contains("dir"));
  EXPECT_FALSE(coverage["pages"][0].contains("composite"));
  EXPECT_EQ(keys(coverage["pages"][0]["colorants"][0]),
            (std::vector<std::string>{"name", "kind", "cmyk"}));
  EXPECT_EQ(write_compact(coverage["pages"][0]["warnings"]),
            R"([{"code":"naive-rgb-conversion","message":"m"}])");
}

TEST(RenderReport, WritersDifferOnlyWhereTheyShould) {
  const PageManifest page = sample_page();
  // The process id keeps test runs that happen at the same time out of each other's folder.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("manifest-test-" + std::to_string(::getpid()));
  // The folder has to exist first, since write_page_manifest does not create it; the next test
  // relies on that failure.
  std::filesystem::create_directories(folder);
  ASSERT_TRUE(write_page_manifest(page, folder));
  const std::string file = read(folder / "manifest.json");
  std::string desktop;
  write_desktop_page_manifest(page, desktop);
  const std::string report = write_pretty(serialize_page_manifest(page));

  // "dir": the report only.
  EXPECT_NE(report.find("\"dir\": \"out/page-2\""), std::string::npos);
  EXPECT_EQ(file.find("\"dir\""), std::string::npos);
  EXPECT_EQ(desktop.find("\"dir\""), std::string::npos);
  // "cmyk": widened in the report, shortest single form in both files.
  EXPECT_NE(report.find("0.9100000262260437"), std::string::npos);
  // The eight spaces and the line break pin the nesting depth as well as the digits. The comma is
  // there because 0.91 is the third of four values.
  EXPECT_NE(file.find("        0.91,\n"), std::string::npos);
  EXPECT_NE(desktop.find("        0.91,\n"), std::string::npos);
  // "overprint": the option in the report and the tool's manifest, always true in the desktop's.
  EXPECT_NE(report.find("\"overprint\": false"), std::string::npos);
  EXPECT_NE(file.find("\"overprint\": false"), std::string::npos);
  EXPECT_NE(desktop.find("\"overprint\": true"), std::string::npos);
  // Text form: one final line feed in the file, none in the report's text or the desktop's.
  EXPECT_TRUE(file.ends_with("}\n") && !file.ends_with("\n\n"));
  EXPECT_TRUE(report.ends_with("}"));
  EXPECT_TRUE(desktop.ends_with("}"));
  // Every other key the same: the file read back equals the report without "dir".
  Json from_file = Json::parse(file);
  Json from_report = Json::parse(report);
  from_report.erase("dir");
  // Parsing gives 0.91 from the file but 0.9100000262260437 from the report, which are different
  // doubles. Casting both to float brings them to the same single-precision value, so the trees
  // can be compared whole. Without this step equality would fail on rounding alone.
  for (Json* tree : {&from_file, &from_report}) {
    for (Json& c : (*tree)["colorants"]) {
      for (Json& v : c["cmyk"]) v = static_cast<float>(v.get<double>());
    }
  }
  EXPECT_EQ(from_file, from_report);
  std::filesystem::remove_all(folder);
}

TEST(RenderReport, ManifestWriteFailureNamesTheFile) {
  // This folder is never created, which is what makes the write fail.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("manifest-missing-" + std::to_string(::getpid()));
  auto written = write_page_manifest(sample_page(), folder);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().code, "write-failed");
  // Only the path and the separator are compared; the reason after them is left open.
  EXPECT_TRUE(written.error().message.starts_with((folder / "manifest.json").string() + ": "))
      << written.error().message;
}

TEST(RenderReport, DesktopCoverageFile) {
  PageManifest page = sample_page();
  page.dir.reset();
  // With no pages the array stays on one line as [], and the text still ends in a line feed.
  const std::string empty = desktop_coverage_file_text("doc.pdf", {});
  EXPECT_EQ(empty,
            "{\n  \"schema\": \"tunsel.coverage/1\",\n  \"tunsel_version\": \"0.1.0\",\n"
            "  \"file\": \"doc.pdf\",\n  \"pages\": []\n}\n");
  // The same page twice makes the array hold a separator and lets the checks look past the first
  // entry.
  const std::vector<PageManifest> pages = {page, page};
  const std::string text = desktop_coverage_file_text("doc.pdf", pages);
  const Json parsed = Json::parse(text);
  ASSERT_EQ(parsed["pages"].size(), 2u);
  // The comparison is with the double 0.91, so the widened 0.9100000262260437 would fail: this
  // text uses the shortest form, like the manifest files.
  EXPECT_EQ(parsed["pages"][1]["colorants"][1]["cmyk"][2], 0.91);
  // Nested two levels deep in the pretty form: the page's keys at six spaces.
  EXPECT_NE(text.find("\n    {\n      \"page\": 2,\n"), std::string::npos);
  // The last page closes at four spaces, then come the array, the object and the final line feed.
  EXPECT_NE(text.find("\n    }\n  ]\n}\n"), std::string::npos);
}

}  // namespace
}  // namespace tunsel::cli
