// The read-only tools through the dispatch, as a client calls them.
#include <fstream>

#include <gtest/gtest.h>

#include "platform/json/writer.h"
#include "tools/tool_fixtures.h"
#include "tunsel-cli/tools/call_tool.h"

namespace tunsel::cli {
namespace {

using testing::ScratchFolder;
using testing::tool_fixture;

// Sends one request through the dispatch. A tool's own refusal arrives as a result with isError
// set, so an empty result means that the dispatch itself failed; the test is then marked failed
// and gets a null value to go on with.
Json call(const std::string& name, Json arguments) {
  Json params = Json::object();
  params["name"] = name;
  params["arguments"] = std::move(arguments);
  auto result = call_tool(params);
  EXPECT_TRUE(result) << name;
  return result ? *result : Json();
}

// Returns a copy, so the record may outlive the temporary result of a call nested in the argument.
Json record_of(const Json& result) { return result["structuredContent"]; }

// The isError check is part of the helper, so each comparison of a message also proves that the
// call was refused.
std::string error_message(const Json& result) {
  EXPECT_TRUE(result["isError"].get<bool>());
  return result["structuredContent"]["error"]["message"];
}

TEST(PdfInfoTool, LetterPageFacts) {
  // Only the first page is asked for: page_count still speaks of the whole file, while "pages"
  // holds the range.
  const Json result =
      call("pdf_info", {{"path", tool_fixture("letter_three.pdf")}, {"last_page", 1u}});
  ASSERT_FALSE(result["isError"].get<bool>()) << result.dump();
  const Json& report = record_of(result);
  EXPECT_EQ(report["page_count"], 3);
  ASSERT_EQ(report["pages"].size(), 1u);
  const Json& page = report["pages"][0];
  const std::string text = platform::json::write_compact(page);
  // The comparison is on the written text, so key order and number form (612.0, but 1275) count as
  // well. 612 pt is 8.5 inches, which is 215.9 mm and, at the default 150 dpi, 1275 pixels.
  EXPECT_NE(text.find(R"("width_pt":612.0,"height_pt":792.0,"width_mm":215.9,"height_mm":279.4,)"
                      R"("dpi":150.0,"width_px":1275,"height_px":1650)"),
            std::string::npos)
      << text;
  ASSERT_EQ(page["colorants"].size(), 4u);
  EXPECT_EQ(page["colorants"][3]["name"], "Black");
  // No plates are written by this tool, so its colorants name no file.
  EXPECT_FALSE(page["colorants"][0].contains("file"));
}

TEST(PdfInfoTool, BoxesSpotsAndTinyDpi) {
  // A dpi of 0 is accepted here, and each page still measures at least one pixel each way.
  const Json boxes =
      record_of(call("pdf_info", {{"path", tool_fixture("page_boxes.pdf")}, {"dpi", 0}}));
  ASSERT_EQ(boxes["pages"].size(), 3u) << boxes.dump();
  // Rotate 90 turns 200 × 100 upright as 100 × 200, UserUnit 2 doubles, CropBox 100 × 50.
  const double sizes[3][2] = {{100, 200}, {400, 200}, {100, 50}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(boxes["pages"][i]["width_pt"], sizes[i][0]) << i;
    EXPECT_EQ(boxes["pages"][i]["height_pt"], sizes[i][1]) << i;
    EXPECT_EQ(boxes["pages"][i]["width_px"], 1);
    EXPECT_EQ(boxes["pages"][i]["height_px"], 1);
  }
  const Json gold = record_of(call("pdf_info", {{"path", tool_fixture("gold_spot.pdf")}}));
  const Json& colorants = gold["pages"][0]["colorants"];
  // The spot comes after the four process inks, so those keep the indices 0 to 3.
  ASSERT_EQ(colorants.size(), 5u) << gold.dump();
  EXPECT_EQ(colorants[4]["name"], "Gold");
  EXPECT_EQ(colorants[4]["kind"], "spot");
  EXPECT_EQ(colorants[0]["kind"], "process");
}

TEST(PdfInfoTool, ArgumentOrderAndArrayArguments) {
  // A wrong dpi is reported before the missing path.
  EXPECT_EQ(error_message(call("pdf_info", {{"dpi", "high"}})),
            "the argument `dpi` must be a number");
  // Arguments given as an array are treated like an object without members: the first thing missed
  // is the path.
  EXPECT_EQ(error_message(call("pdf_info", Json::array({1, 2}))), "the argument `path` is missing");
  const Json html = call("pdf_info", {{"path", tool_fixture("page.html.pdf")}});
  EXPECT_EQ(record_of(html)["error"]["code"], "invalid-pdf");
  EXPECT_TRUE(record_of(html)["error"].contains("hint"));
  EXPECT_EQ(record_of(call("pdf_info", {{"path", tool_fixture("encrypted.pdf")}}))["error"]["code"],
            "encrypted");
  // Without last_page the range ends at the file's last page, so a start at 5 gives the empty
  // range 5..3, which is an error and not an empty report.
  EXPECT_EQ(error_message(
                call("pdf_info", {{"path", tool_fixture("letter_three.pdf")}, {"first_page", 5u}})),
            "no pages in the range 5..3 (the file has 3 pages)");
}

TEST(InkCoverageTool, TotalsAgainstTheLimit) {
  const std::string path = tool_fixture("ink_levels.pdf");
  // Half the page at 400 %, a quarter each at 320 % (816) and 280 %.
  const Json at300 = record_of(call("ink_coverage", {{"path", path}, {"dpi", 72}}));
  ASSERT_TRUE(at300.contains("pages")) << at300.dump();
  const Json& page = at300["pages"][0];
  EXPECT_EQ(at300["schema"], "tunsel.coverage/1");
  EXPECT_FALSE(at300.contains("out"));
  EXPECT_EQ(page["max_total_ink"], 4.0);
  EXPECT_EQ(page["total_ink_limit"], 3.0);
  // The half at 400 % and the quarter at 320 % are over the limit: 0.5 + 0.25 = 0.75.
  EXPECT_EQ(page["area_over_limit"], 0.75);
  // The weighted mean is 0.5 + 0.2 + 0.175 = 0.875; the tolerance leaves room for the rounding of
  // ink values.
  EXPECT_NEAR(page["coverage"][0]["mean"].get<double>(), 0.5 + 0.25 * 0.8 + 0.25 * 0.7, 0.01);
  // 320 % is 3.2 * 255 = 816 in ink steps, exactly what one quarter carries. Ink equal to the
  // limit is not over it, so just the half at 400 % remains.
  const Json at320 = record_of(call("ink_coverage", {{"path", path}, {"dpi", 72}, {"limit", 320}}));
  EXPECT_EQ(at320["pages"][0]["area_over_limit"], 0.5);
  EXPECT_EQ(at320["pages"][0]["total_ink_limit"], 3.2);

  // A number in a string is refused, not converted.
  EXPECT_EQ(error_message(call("ink_coverage", {{"path", path}, {"limit", "300"}})),
            "the argument `limit` must be a number");
  const Json zero = call("ink_coverage", {{"limit", 0}});  // checked before the path is read
  EXPECT_EQ(error_message(zero), "the total ink limit must be a number above 0 (percent), not 0");
  EXPECT_EQ(record_of(zero)["error"]["hint"], "for example --limit 300");
}

TEST(RenderSeparationsTool, PageFoldersAndManifests) {
  ScratchFolder scratch;
  const std::string out = scratch.file("sep");
  const Json result =
      record_of(call("render_separations",
                     {{"path", tool_fixture("gold_spot.pdf")}, {"out_dir", out}, {"dpi", 36}}));
  ASSERT_EQ(result["schema"], "tunsel.render/1") << result.dump();
  EXPECT_EQ(result["out"], out);
  const Json& page = result["pages"][0];
  // Each page gets a folder of its own below out_dir, named by its number from 1.
  EXPECT_EQ(page["dir"], out + "/page-1");
  EXPECT_FALSE(page.contains("composite"));
  // Process plates are named after their ink, the spot plate by a number. The colorant's "file"
  // entry below links Gold to spot-1.tif.
  for (const char* name : {"Cyan.tif", "Magenta.tif", "Yellow.tif", "Black.tif", "spot-1.tif"}) {
    EXPECT_TRUE(std::filesystem::exists(out + "/page-1/" + name)) << name;
  }
  EXPECT_EQ(page["colorants"][4]["file"], "spot-1.tif");
  std::ifstream in(out + "/page-1/manifest.json");
  const std::string manifest(std::istreambuf_iterator<char>(in), {});
  ASSERT_TRUE(manifest.ends_with("}\n"));
  // "dir" is in the returned report but not in the stored manifest.
  EXPECT_EQ(manifest.find("\"dir\""), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(out + "/page-1/composite.tif"));

  // The second run goes into the same folder and succeeds, so existing plates are no obstacle
  // here.
  const Json with = record_of(call("render_separations", {{"path", tool_fixture("gold_spot.pdf")},
                                                          {"out_dir", out},
                                                          {"dpi", 36},
                                                          {"composite", true},
                                                          {"overprint", false}}));
  EXPECT_EQ(with["pages"][0]["composite"], "composite.tif");
  EXPECT_EQ(with["pages"][0]["overprint"], false);
  EXPECT_TRUE(std::filesystem::exists(out + "/page-1/composite.tif"));

  // The answer is about the missing argument and not about the file a.pdf, so arguments are
  // checked first.
  EXPECT_EQ(error_message(call("render_separations", {{"path", "a.pdf"}})),
            "the argument `out_dir` is missing");
}

TEST(RenderSeparationsTool, NoFileMayBeTheInput) {
  ScratchFolder scratch;
  // The input is a hard link named as the page's Black plate would be.
  std::filesystem::create_directories(scratch.path() / "page-1");
  // With the scratch folder as out_dir, the path of page 1's Black plate is the input's own path.
  const auto input = scratch.path() / "page-1" / "Black.tif";
  std::filesystem::copy_file(tool_fixture("gold_spot.pdf"), input);
  const auto before = std::filesystem::file_size(input);
  const Json result =
      call("render_separations", {{"path", input.string()}, {"out_dir", scratch.path().string()}});
  EXPECT_EQ(error_message(result), "the output file must differ from the input file");
  EXPECT_EQ(std::filesystem::file_size(input), before);
  // The Cyan plate is missing too, so the clash with Black was found before any plate was written.
  EXPECT_FALSE(std::filesystem::exists(scratch.path() / "page-1" / "Cyan.tif"));
}

TEST(InspectPointTool, BlackOverprintingCyan) {
  const std::string path = tool_fixture("black_over_cyan.pdf");
  const Json report = record_of(call("inspect_point", {{"path", path}, {"x", 50}, {"y", 50}}));
  ASSERT_TRUE(report.contains("objects")) << report.dump();
  // Objects are listed from the top down: the black fill comes first and the cyan below it second.
  ASSERT_GE(report["objects"].size(), 2u) << report.dump();
  const Json& top = report["objects"][0];
  EXPECT_EQ(top["kind"], "fill");
  bool full_black = false;
  // The loop looks for Black by name, so the test does not depend on the order of the inks.
  for (const Json& ink : top["inks"]) full_black |= ink["name"] == "Black" && ink["value"] == 1.0;
  EXPECT_TRUE(full_black) << top.dump();
  EXPECT_EQ(top["overprint"], true);
  EXPECT_EQ(report["objects"][1]["inks"][0]["name"], "Cyan");
  // No radius was given; this is the default in points.
  EXPECT_EQ(report["radius"], 0.25);

  // Each row breaks one rule: a number in a string, a missing coordinate, a radius of 0, a page
  // number below 1, and a point just left of the page.
  const std::pair<Json, std::string> refused[] = {
      {{{"path", path}, {"x", "1"}, {"y", 1}}, "the argument `x` must be a number"},
      {{{"path", path}, {"y", 1}}, "the argument `x` is missing"},
      {{{"path", path}, {"x", 1}, {"y", 1}, {"radius", 0}},
       "the radius must be above 0 (points), not 0"},
      {{{"path", path}, {"x", 1}, {"y", 1}, {"page", 0u}},
       "page 0 does not exist (the file has 1 pages)"},
      {{{"path", path}, {"x", -0.1}, {"y", 10}},
       "the point -0.1, 10 is outside the page (100.0 x 100.0 pt)"},
  };
  for (const auto& [arguments, message] : refused) {
    EXPECT_EQ(error_message(call("inspect_point", arguments)), message);
  }
  // The far corner of the 100 x 100 page still belongs to it, so a point on the edge is accepted.
  EXPECT_FALSE(
      call("inspect_point", {{"path", path}, {"x", 100}, {"y", 100}, {"radius", 1}})["isError"]
          .get<bool>());
}

TEST(ExtractTextTool, WordsAndUnusedArguments) {
  // The profile path does not exist and the call still succeeds, because text extraction never
  // opens it. Its type is checked all the same, as the last call shows.
  const Json report = record_of(call("extract_text", {{"path", tool_fixture("letter_three.pdf")},
                                                      {"cmyk_profile", "/no/such.icc"}}));
  ASSERT_EQ(report["pages"].size(), 3u) << report.dump();
  EXPECT_EQ(report["pages"][0]["text"], "Hello tool world");
  // A page without text keeps its record with an empty list of lines, so the indices still match
  // the pages.
  EXPECT_EQ(report["pages"][2]["lines"].size(), 0u);
  EXPECT_EQ(error_message(call("extract_text", {{"path", "x.pdf"}, {"cmyk_profile", 3}})),
            "the argument `cmyk_profile` must be a string");
}

TEST(PreflightTool, ProfileNamesAndCodes) {
  const Json report = record_of(call("preflight", {{"path", tool_fixture("ink_levels.pdf")}}));
  ASSERT_EQ(report["schema"], "tunsel.preflight/1") << report.dump();
  // With no profile argument the check uses offset.
  EXPECT_EQ(report["profile"]["name"], "offset");
  // Upper and lower case do not matter, and the report gives the name in lower case.
  const Json upper = record_of(
      call("preflight", {{"path", tool_fixture("ink_levels.pdf")}, {"profile", "DIGITAL"}}));
  EXPECT_EQ(upper["profile"]["name"], "digital");
  // An unknown profile is refused before the file is opened.
  const Json unknown = call("preflight", {{"path", "/no/such.pdf"}, {"profile", "offset "}});
  EXPECT_EQ(error_message(unknown), "unknown print profile: offset ");
  EXPECT_EQ(record_of(unknown)["error"]["hint"], "Use offset, digital or large-format.");
  EXPECT_EQ(error_message(call("preflight", {{"path", "x.pdf"}, {"profile", 1}})),
            "the argument `profile` must be a string");
}

// A file that opens without a password is read by the read-only check, while the fix, which
// would write a decrypted copy, refuses it as it refuses a file that needs a password.
TEST(CheckTransparencyTool, ReadsWhatOpensWithoutAPassword) {
  ScratchFolder scratch;
  struct Case {
    std::string tool;
    std::string fixture;
    std::string error;  // empty: a report
  };
  // The two fixtures part the tools: with the empty password the check reports and the fix
  // refuses, while both refuse the other file with the same code.
  const Case cases[] = {
      {"check_transparency", "empty_password.pdf", ""},
      {"check_transparency", "encrypted.pdf", "encrypted"},
      {"fix_transparency", "empty_password.pdf", "encrypted"},
      {"fix_transparency", "encrypted.pdf", "encrypted"},
  };
  for (const Case& c : cases) {
    Json arguments = {{"path", tool_fixture(c.fixture)}};
    // Only the fix gets an output path; the check writes nothing.
    if (c.tool == "fix_transparency") arguments["out"] = scratch.file("fixed.pdf");
    const Json result = call(c.tool, arguments);
    if (c.error.empty()) {
      ASSERT_FALSE(result["isError"].get<bool>()) << c.tool << " " << result.dump();
      EXPECT_EQ(record_of(result)["page_count"], 1) << c.tool;
    } else {
      EXPECT_EQ(record_of(result)["error"]["code"], c.error) << c.tool << " " << c.fixture;
    }
  }
  // Both refused fixes were given this path, and neither may leave a file there.
  EXPECT_FALSE(std::filesystem::exists(scratch.file("fixed.pdf")));
}

}  // namespace
}  // namespace tunsel::cli
