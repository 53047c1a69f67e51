/*
 * A page preview is requested through the tool dispatch and must come back as an image, a text
 * item and a structured report that agree with one another. Further tests cover how resolution and
 * region are adjusted, what each bad argument is answered with, and the two helpers beneath: the
 * pixel arithmetic and the Base64 encoder that carries the PNG inside JSON.
 */
#include "tunsel-cli/tools/render_preview.h"

#include <fstream>

#include <gtest/gtest.h>

#include "tools/tool_fixtures.h"
#include "tunsel-cli/tools/call_tool.h"
#include "tunsel-cli/tools/png_encode.h"

namespace tunsel::cli {
namespace {

using testing::ScratchFolder;
using testing::tool_fixture;

// value() throws when the dispatch itself fails, which ends the test; a refusal by the tool comes
// back as an ordinary result with isError set.
Json preview(Json arguments) {
  Json params = Json::object();
  params["name"] = "render_preview";
  params["arguments"] = std::move(arguments);
  return call_tool(params).value();
}

// PNG stores its integers with the highest byte first. Each char goes through uint8_t before
// widening, or a byte from 0x80 up would be sign-extended and spoil the higher bits.
std::uint32_t png_u32(const std::string& bytes, std::size_t at) {
  return (std::uint32_t(std::uint8_t(bytes[at])) << 24) |
         (std::uint32_t(std::uint8_t(bytes[at + 1])) << 16) |
         (std::uint32_t(std::uint8_t(bytes[at + 2])) << 8) | std::uint8_t(bytes[at + 3]);
}

TEST(RenderPreviewTool, ImageItemFirstWithTheReportedSize) {
  ScratchFolder scratch;
  const std::string out = scratch.file("page.png");
  const Json result = preview({{"path", tool_fixture("gold_spot.pdf")}, {"out", out}});
  ASSERT_FALSE(result["isError"].get<bool>()) << result.dump();
  ASSERT_EQ(result["content"].size(), 2u);
  EXPECT_EQ(result["content"][0]["type"], "image");
  EXPECT_EQ(result["content"][0]["mimeType"], "image/png");
  EXPECT_EQ(result["content"][1]["type"], "text");
  const Json& report = result["structuredContent"];
  EXPECT_EQ(report["view"], "composite");
  EXPECT_EQ(report["dpi"], 96.0);
  // Fields that do not apply to this view are present as null and not left out.
  EXPECT_TRUE(report["region_pt"].is_null());
  EXPECT_TRUE(report["total_ink_limit"].is_null());
  std::ifstream in(out, std::ios::binary);
  const std::string png(std::istreambuf_iterator<char>(in), {});
  // 33 bytes are the 8-byte signature and the whole IHDR chunk of 25. Its width starts at byte 16,
  // its height at 20, and the colour type is byte 25.
  ASSERT_GT(png.size(), 33u);
  EXPECT_EQ(png_u32(png, 16), report["width"].get<std::uint32_t>());
  EXPECT_EQ(png_u32(png, 20), report["height"].get<std::uint32_t>());
  EXPECT_EQ(png[25], 2);  // colour type 2: RGB
  const auto* bytes = reinterpret_cast<const std::byte*>(png.data());
  // The inline image is the very file written to `out`, byte for byte.
  EXPECT_EQ(result["content"][0]["data"], encode_base64({bytes, png.size()}));
}

TEST(RenderPreviewTool, BudgetRegionPlaneAndTotalInk) {
  const Json poster = preview({{"path", tool_fixture("poster.pdf")}})["structuredContent"];
  // No dpi is asked for, yet the large page does not get the usual 96: the resolution is lowered
  // to keep the image within the pixel budget.
  EXPECT_NEAR(poster["dpi"].get<double>(), 71.93, 0.01);
  const Json region =
      preview({{"path", tool_fixture("gold_spot.pdf")},
               {"region", {{"x", -10}, {"y", 20}, {"width", 40}, {"height", 200}}}});
  // The region is cut to the 100 x 100 page: x from -10 to 30 becomes 0 to 30, and y from 20 to
  // 220 becomes 20 to 100, leaving 30 by 80.
  EXPECT_EQ(region["structuredContent"]["region_pt"], Json::parse("[0.0, 20.0, 30.0, 80.0]"));
  const Json plane =
      preview({{"path", tool_fixture("gold_spot.pdf")}, {"plane", "gold"}})["structuredContent"];
  // The plane is found whatever its case, and the report uses the file's own spelling.
  EXPECT_EQ(plane["view"], "Gold");
  const Json total = preview(
      {{"path", tool_fixture("ink_levels.pdf")}, {"view", "total-ink"}})["structuredContent"];
  EXPECT_EQ(total["total_ink_limit"], 3.0);
  EXPECT_EQ(total["max_total_ink"], 4.0);
  ASSERT_FALSE(total["findings"].empty()) << total.dump();
  EXPECT_EQ(total["findings"][0]["code"], "total-ink-over-limit");
}

TEST(RenderPreviewTool, EveryRefusalHasItsText) {
  const std::string gold = tool_fixture("gold_spot.pdf");
  struct Case {
    Json arguments;
    std::string message;
    // When empty, the error must not contain a hint at all.
    std::optional<std::string> hint;
  };
  const Case cases[] = {
      {{{"path", gold}, {"view", "Composite"}},
       "the argument `view` must be composite, total-ink or warnings",
       {}},
      {{{"path", gold}, {"view", 1}}, "the argument `view` must be a string", {}},
      {{{"path", gold}, {"region", {{"x", 0}, {"y", 0}, {"width", 0}, {"height", 5}}}},
       "the argument `region` must be an object with the numbers x, y, width and height (width and "
       "height above 0)",
       {}},
      {{{"path", gold}, {"region", {{"x", 0}, {"y", 0}, {"width", 5}}}},
       "the argument `region` must be an object with the numbers x, y, width and height (width and "
       "height above 0)",
       {}},
      {{{"path", gold}, {"page", 0u}}, "page 0 does not exist (the file has 1 pages)", {}},
      {{{"path", gold}, {"limit", 0}},
       "the total ink limit must be a number above 0 (percent), not 0",
       "for example --limit 300"},
      {{{"path", gold}, {"rich_black_cutoff", 101}},
       "the rich black cut-off must be 0 to 100 (percent), not 101",
       {}},
      {{{"path", gold}, {"plane", "Black"}, {"view", "warnings"}},
       "a plane has no warnings view",
       "give --plane or --view, not both"},
      {{{"path", gold}, {"plane", "Black"}, {"hide", {"Cyan"}}},
       "--hide works for the composite and total-ink views, not with --plane",
       {}},
      {{{"path", gold}, {"plane", "Silver"}},
       "page 1 has no colorant named Silver",
       "the colorants are: Cyan, Magenta, Yellow, Black, Gold"},
      {{{"path", gold}, {"region", {{"x", 200}, {"y", 0}, {"width", 5}, {"height", 5}}}},
       "the region is outside the page (100.0 x 100.0 pt)",
       "give x, y, width and height in points from the top-left corner"},
      {{{"path", gold}, {"out", gold}}, "the output file must differ from the input file", {}},
  };
  for (const Case& c : cases) {
    const Json result = preview(c.arguments);
    ASSERT_TRUE(result["isError"].get<bool>()) << c.arguments.dump();
    // A refusal has a single content item, so no image goes with it.
    EXPECT_EQ(result["content"].size(), 1u);
    const Json& error = result["structuredContent"]["error"];
    EXPECT_EQ(error["message"], c.message) << c.arguments.dump();
    if (c.hint) {
      EXPECT_EQ(error["hint"], *c.hint);
    } else {
      EXPECT_FALSE(error.contains("hint")) << c.arguments.dump();
    }
  }
}

TEST(RenderPreview, PixelRectAndBudget) {
  // At 72 dpi a point is a pixel. The tiny width is raised to one pixel, and the huge height stops
  // at the largest 32-bit value, 2^32 - 1, where a plain conversion would be undefined.
  const PixelRegion rect = region_to_pixel_rect({10, 10, 0.001, 1e300}, 72);
  EXPECT_EQ(rect.x, 10u);
  EXPECT_EQ(rect.width, 1u);
  EXPECT_EQ(rect.height, 4294967295u);
  // The result never falls below 1 dpi here, even with no budget at all.
  EXPECT_EQ(budget_dpi(100, 100, 96, 0), 1);
  EXPECT_EQ(budget_dpi(100, 100, 1e300, 2000000), 1);
  // 595.3 x 841.9 pt at 96 dpi is about 794 x 1123, some 891,000 pixels. That is within the
  // budget, so the dpi stays.
  EXPECT_EQ(budget_dpi(595.3, 841.9, 96, 2000000), 96);
}

TEST(EncodeBase64, PaddingOfTheLastGroup) {
  const auto encode = [](std::string_view text) {
    return encode_base64({reinterpret_cast<const std::byte*>(text.data()), text.size()});
  };
  EXPECT_EQ(encode(""), "");
  // A last group of one byte takes two padding signs, one of two bytes takes one, and a full group
  // none.
  EXPECT_EQ(encode("f"), "Zg==");
  EXPECT_EQ(encode("fo"), "Zm8=");
  EXPECT_EQ(encode("foo"), "Zm9v");
  // These bytes reach the last two signs of the alphabet, which shows the standard "+" and "/" and
  // not the URL variant.
  EXPECT_EQ(encode("\xfb\xff"), "+/8=");
}

}  // namespace
}  // namespace tunsel::cli
