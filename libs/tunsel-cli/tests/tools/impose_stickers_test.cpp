// The impose_stickers command around the sticker job: where its files go, what it writes and
// leaves, and the report read back from the manifest.
#include "tunsel-cli/tools/impose_stickers.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tool_fixtures.h"
#include "tunsel-cli/reports/stickers_report.h"

namespace tunsel::cli {
namespace {

using testing::ScratchFolder;

TEST(StickerOutputTarget, NamesStayBelowTheFolder) {
  struct Case {
    const char* name;
    bool kept;
  };
  // Two dots inside a name are kept, while a step up that leaves the folder, an absolute path, a
  // bare ".." and an empty name are refused.
  const Case cases[] = {
      {"print/v1..2.pdf", true}, {"manifest.json", true}, {"print/../../x.pdf", false},
      {"/etc/x.pdf", false},     {"..", false},           {"", false},
  };
  for (const Case& c : cases) {
    auto target = sticker_output_target("out", c.name);
    EXPECT_EQ(target.has_value(), c.kept) << c.name;
    if (!target) {
      EXPECT_EQ(target.error().code, "write-failed") << c.name;
    }
  }
  EXPECT_EQ(*sticker_output_target("out", "cut/a.pdf"), "out/cut/a.pdf");
}

pdf::impose::StickerOutputFile file(std::string path, std::string text) {
  return {std::move(path), std::vector<std::uint8_t>(text.begin(), text.end())};
}

TEST(StickerSheetSummaries, ReadFromTheManifestWithFallbacks) {
  // The sheets go from complete to useless: one with every field, one with a negative index and
  // wrong types, and one entry that is no object at all.
  const std::vector files{
      file("print/a.pdf", "%PDF"),
      file("manifest.json",
           R"({"sheets": [{"index": 2, "printFile": "print/a.pdf", "cutFile": "cut/a.pdf",
               "printCutFile": "print-cut/a.pdf", "repeatCount": 3, "placementCount": 4,
               "exportWidthMm": 10.5, "exportHeightMm": 20, "utilizationPercent": 50},
              {"index": -1, "printFile": 5, "repeatCount": "x"}, 7]})"),
  };
  const auto sheets = sticker_sheet_summaries(files);
  // The entry 7 still yields a sheet made of fallbacks, so the count matches the manifest's array.
  ASSERT_EQ(sheets.size(), 3u);
  EXPECT_EQ(sheets[0].index, 2u);
  EXPECT_EQ(sheets[0].print_cut_file, "print-cut/a.pdf");
  EXPECT_EQ(sheets[0].repeat_count, 3u);
  EXPECT_EQ(sheets[0].width_mm, 10.5);
  // An index of -1 cannot be held unsigned and falls back to 0, a print file that is no string
  // becomes empty, and an unusable repeat count becomes 1, not 0.
  EXPECT_EQ(sheets[1].index, 0u);
  EXPECT_EQ(sheets[1].print_file, "");
  EXPECT_EQ(sheets[1].repeat_count, 1u);
  EXPECT_FALSE(sheets[2].print_cut_file);
  EXPECT_EQ(sheets[2].repeat_count, 1u);

  // Broken JSON, a "sheets" value that is no array and a missing manifest all give an empty list
  // instead of an error.
  EXPECT_TRUE(sticker_sheet_summaries(std::vector{file("manifest.json", "{nope")}).empty());
  EXPECT_TRUE(
      sticker_sheet_summaries(std::vector{file("manifest.json", R"({"sheets": 1})")}).empty());
  EXPECT_TRUE(sticker_sheet_summaries(std::vector{file("print/a.pdf", "%PDF")}).empty());

  StickersReport report;
  report.sheets = sheets;
  const Json json = serialize_stickers_report(report);
  EXPECT_EQ(json.size(), 17u);
  // The first sheet has a print-cut file and the third has none; that key is left out when absent,
  // hence 9 keys against 8. The report's out_dir, by contrast, stays as null.
  EXPECT_EQ(json["sheets"][0].size(), 9u);
  EXPECT_EQ(json["sheets"][2].size(), 8u);
  EXPECT_TRUE(json["out_dir"].is_null());
}

// A one-page PDF of 50 × 30 mm.
void write_design(const std::string& path) {
  // Points are millimetres / 25.4 * 72, so 50 mm is 141.73 and 30 mm is 85.04.
  const std::string page =
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 141.73 85.04] /Contents 4 0 R >>";
  const std::string content = "0 0 1 rg 0 0 141.73 85.04 re f";
  // An object's number is its index here plus 1, and the references inside the strings (2 0 R, 3 0
  // R, 4 0 R) rely on this order.
  std::vector<std::string> objects{
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", page,
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream"};
  std::string out = "%PDF-1.7\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    // The offset is taken before the object is appended, since the xref table must point at its
    // first byte. The header is 9 bytes long, so object 1 starts at 9.
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = out.size();
  // The table has one entry more than there are objects, because entry 0 heads the list of free
  // objects.
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t o : offsets) {
    std::string digits = std::to_string(o);
    // Each entry must be exactly 20 bytes, so the offset is padded to ten digits: 9 becomes
    // 0000000009.
    out += std::string(10 - digits.size(), '0') + digits + " 00000 n \n";
  }
  out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
         " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  // The stream is a temporary and closes at the end of the statement, so the file is complete
  // before the tool opens it.
  std::ofstream(path, std::ios::binary) << out;
}

TEST(ImposeStickers, WritesBelowTheFolderAndStopsWhereAFolderCannotBeMade) {
  ScratchFolder scratch;
  const std::string design = scratch.file("design.pdf");
  write_design(design);
  const std::vector<std::string> paths{design};
  StickerToolOptions options;

  // The lambda changes a copy, which leaves `options` without dry_run for the real runs below.
  auto dry = run_impose_stickers(paths, scratch.file("dry"), [&] {
    StickerToolOptions o = options;
    o.dry_run = true;
    return o;
  }());
  ASSERT_TRUE(dry) << dry.error().message;
  EXPECT_FALSE(dry->out_dir);
  EXPECT_TRUE(dry->written.empty());
  // A dry run still does the layout and reports its sheet; only the folder and the files are left
  // out.
  EXPECT_EQ(dry->sheets.size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(scratch.file("dry")));

  const std::string out = scratch.file("out");
  auto written = run_impose_stickers(paths, out, options);
  ASSERT_TRUE(written) << written.error().message;
  // The list is in writing order with the manifest last, which the blocked run below depends on.
  EXPECT_EQ(written->written,
            (std::vector<std::string>{out + "/print/design.pdf", out + "/cut/design.pdf",
                                      out + "/manifest.json"}));
  // Again over the same folder: the files are replaced.
  ASSERT_TRUE(run_impose_stickers(paths, out, options));

  // "cut" taken by a file: the print file stays, the error names the folder.
  const std::string blocked = scratch.file("blocked");
  std::filesystem::create_directories(blocked);
  std::ofstream(blocked + "/cut") << "x";
  auto failed = run_impose_stickers(paths, blocked, options);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code, "write-failed");
  EXPECT_TRUE(failed.error().message.starts_with(blocked + "/cut: ")) << failed.error().message;
  EXPECT_TRUE(std::filesystem::exists(blocked + "/print/design.pdf"));
  // The failure at "cut" comes before the manifest's turn, so a partly filled folder has no
  // manifest that describes it.
  EXPECT_FALSE(std::filesystem::exists(blocked + "/manifest.json"));
}

}  // namespace
}  // namespace tunsel::cli
