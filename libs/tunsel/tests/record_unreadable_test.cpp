// Content the PDF library cannot read, or the recording cannot hold whole: colour spaces it
// cannot load, functions that fail, images whose data stops short, budgets that cut content.
// Each case records what can be shown and nothing made up, and the page says what was left.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/pdf/interpreter.h"
#include "record/page_recorder/page_recorder.h"
#include "record/recording_context.h"
#include "support/fixture_pages.h"
#include "support/pdf_bytes.h"
#include "tunsel/record.h"
#include "tunsel/source_document.h"

namespace tunsel {
namespace {

// The page's planes at 72 dpi, one pixel per point: the mean amount of colorant `name` over the
// columns [x0, x1) of the page, 0..255; -1 when the page has no such colorant.
double mean_ink(const RecordedPage& page, const std::string& name, std::uint32_t x0,
                std::uint32_t x1) {
  const auto index = page.colorants.find(name);
  if (!index) return -1;
  const auto planes = testing::render_recorded(page);
  const auto w = static_cast<std::uint32_t>(page.width_pt);
  const auto h = static_cast<std::uint32_t>(page.height_pt);
  double sum = 0;
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = x0; x < x1; ++x) sum += planes[*index][y * w + x];
  }
  return sum / ((x1 - x0) * h);
}

std::vector<std::string> warning_codes(const RecordedPage& page) {
  std::vector<std::string> out;
  for (RecordWarning w : page.warnings.codes()) out.emplace_back(code_string(w));
  return out;
}

// Each page fills its left half in the Separation "Sp" at tint 1, then sets the space of the
// case and fills its right half. A space the library cannot load must not leave "Sp" in force;
// one whose colorant names can be read still gives its spot plane.
TEST(RecordUnreadable, ColourSpacesTheLibraryCannotLoad) {
  struct Case {
    const char* what;
    std::size_t page;
    const char* spot;   // the case's own spot, or "" when it has none
    double spot_right;  // its mean amount on the right half
    bool warned;        // unsupported-color-space
  };
  const Case cases[] = {
      {"a name the resources lack paints nothing", 0, "", 0, true},
      // Its initial colour paints each of the 33 at tint 1, then `0.5 scn` sets the first.
      {"33 colorants keep their spot planes", 1, "N0", 127.5, false},
      {"an alternate space that is the space itself", 2, "Loop", 178.5, true},
      {"a tint transform stitching itself", 3, "Stitched", 178.5, true},
      {"a calculator program without its closing brace", 4, "Unterminated", 178.5, true},
      // More operands than the library's parser holds: read from the stream again.
      {"33 operands to one scn", 5, "N0", 127.5, false},
      // Past the components the PDF layer reads for one space: nothing, and the page says so.
      {"65 colorants", 6, "", 0, true},
      {"300 colorants", 7, "", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RecordedPage page =
        testing::record_fixture_page("record", "color_spaces_unloadable.pdf", c.page);
    // The 33-colorant page paints over the left square too, in its initial colour.
    EXPECT_NEAR(mean_ink(page, "Sp", 0, 36), c.page == 1 ? 0 : 255, 0.01);
    EXPECT_NEAR(mean_ink(page, "Sp", 36, 72), 0, 0.01);  // never the space before
    for (const char* process : {"Cyan", "Magenta", "Yellow", "Black"}) {
      EXPECT_NEAR(mean_ink(page, process, 36, 72), 0, 0.01) << process;
    }
    if (*c.spot != '\0') EXPECT_NEAR(mean_ink(page, c.spot, 36, 72), c.spot_right, 0.6);
    EXPECT_EQ(page.warnings.contains(RecordWarning::UnsupportedColorSpace), c.warned);
  }
  // The 33-colorant space: every colorant a spot plane, the last one at its initial tint 1
  // on the left square and left at 0 by the one-operand colour.
  const RecordedPage big = testing::record_fixture_page("record", "color_spaces_unloadable.pdf", 1);
  EXPECT_EQ(big.colorants.size(), 4u + 1u + 33u);
  EXPECT_NEAR(mean_ink(big, "N32", 0, 36), 255, 0.01);
  EXPECT_NEAR(mean_ink(big, "N32", 36, 72), 0, 0.01);
  // A spot whose tint transform cannot be used has no CMYK equivalent.
  const RecordedPage loop =
      testing::record_fixture_page("record", "color_spaces_unloadable.pdf", 2);
  const auto index = loop.colorants.find("Loop");
  ASSERT_TRUE(index);
  EXPECT_EQ(loop.colorants.colorants()[*index].cmyk, (std::array<float, 4>{0, 0, 0, 0}));
}

TEST(RecordUnreadable, FunctionsThatFail) {
  // A tint that turns a full turn into an angle: 360 sin is exactly 0, so the angle is 0 and
  // the spot's CMYK equivalent black.
  const RecordedPage turn = testing::record_fixture_page("record", "functions_failing.pdf", 0);
  const auto index = turn.colorants.find("Turn");
  ASSERT_TRUE(index);
  EXPECT_EQ(turn.colorants.colorants()[*index].cmyk, (std::array<float, 4>{0, 0, 0, 1}));
  EXPECT_TRUE(turn.warnings.empty());

  struct Case {
    const char* what;
    std::size_t page;
    double black_left, black_right;  // mean Black of the page's left and right halves
  };
  const Case cases[] = {
      // `mod` of reals fails everywhere: nothing shows, and the page says so.
      {"a function-based shading whose function always fails", 1, 0, 0},
      // The left half is the gradient from black to 50 % grey, the right half fails.
      {"an axial shading whose function fails past t = 0.5", 2, 191.25, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RecordedPage page =
        testing::record_fixture_page("record", "functions_failing.pdf", c.page);
    EXPECT_NEAR(mean_ink(page, "Black", 0, 36), c.black_left, 2.0);
    EXPECT_NEAR(mean_ink(page, "Black", 36, 72), c.black_right, 0.01);
    EXPECT_EQ(warning_codes(page), std::vector<std::string>{"unsupported-color-space"});
  }
}

// A 16 x 32 gray image, white at the top to black at the bottom, over 50 % cyan, as a JPEG and
// as a JPEG 2000 codestream of four 16 x 8 tiles, whole and damaged. What decoded shows; the
// rows below it are transparent (the decoder's made-up rows never show) and leave the cyan;
// an image none of whose rows decoded is left out. The grid keeps its size.
TEST(RecordUnreadable, ImagesCutShort) {
  struct Case {
    const char* what;
    const char* file;
    std::size_t page;
    std::uint32_t rows;  // rows that show; 0: no image item
    bool warned;         // image-undecodable
  };
  const Case cases[] = {
      {"the whole JPEG", "jpeg_cut.pdf", 0, 32, false},
      {"JPEG data cut after its first rows", "jpeg_cut.pdf", 1, 8, true},
      {"JPEG cut in its headers", "jpeg_cut.pdf", 2, 0, true},
      {"JPEG headers whole, no row of data", "jpeg_cut.pdf", 3, 0, true},
      {"the whole JPEG 2000 image", "jpx_cut.pdf", 0, 32, false},
      {"JPEG 2000 with its last two tiles left out", "jpx_cut.pdf", 1, 16, true},
      {"JPEG 2000 cut inside a tile", "jpx_cut.pdf", 2, 0, true},
      {"JPEG 2000 with its first tile left out", "jpx_cut.pdf", 3, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RecordedPage page = testing::record_fixture_page("img", c.file, c.page);
    std::vector<const DisplayItem*> images;
    for (const DisplayItem& item : page.display_list.items) {
      if (item.paint.image() != nullptr) images.push_back(&item);
    }
    ASSERT_EQ(images.size(), c.rows > 0 ? 1u : 0u);
    EXPECT_EQ(warning_codes(page), c.warned ? std::vector<std::string>{"image-undecodable"}
                                            : std::vector<std::string>{});
    const auto planes = testing::render_recorded(page);
    // Each row that shows is the image's own: it knocks the cyan out, and its black is the
    // image's gray (white at the top, full at the bottom), never a made-up 0 or 100 %.
    for (std::uint32_t y = 0; y < 32; ++y) {
      const std::size_t p = y * 16 + 8;
      EXPECT_EQ(planes[0][p], y < c.rows ? 0 : 128) << "row " << y;
      if (y < c.rows) {
        EXPECT_NEAR(planes[3][p], y * 255.0 / 31, 4) << "row " << y;
      } else {
        EXPECT_EQ(planes[3][p], 0) << "row " << y;
      }
    }
    if (images.empty()) continue;
    const ImagePaint* image = images[0]->paint.image();
    EXPECT_EQ(image->height, 32u);
    EXPECT_EQ(image->alpha.has_value(), c.rows < 32);
  }
}

TEST(RecordUnreadable, BudgetsThatCutContentSaySo) {
  struct Case {
    const char* what;
    std::size_t page;
    std::size_t items;
  };
  const Case cases[] = {
      {"one show operator past the glyphs of a batch", 0, 1'000'000},
      {"forms side by side past the form budget", 1, 20'000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RecordedPage page = testing::record_fixture_page("record", "content_budgets.pdf", c.page);
    EXPECT_EQ(page.display_list.items.size(), c.items);
    // Nothing nests here: the budget speaks for itself.
    EXPECT_EQ(warning_codes(page), std::vector<std::string>{"content-limit"});
  }
}

// The page's recording budget (limits::kMaxPageRecordBytes, here a small one of its own): once
// items, paths and clips have spent it, nothing more is recorded, the content stops at its
// next operator and the page says "content-limit"; the items before stay whole.
TEST(RecordUnreadable, RecordingStopsWhenItsBytesAreSpent) {
  std::string content;
  for (int i = 0; i < 1000; ++i) content += "0 0 1 1 re f\n";
  auto document =
      open_document(testing::pdf_bytes(testing::one_page_objects(100, 100, "<< >>", content)));
  ASSERT_TRUE(document);
  constexpr std::uint64_t kBudget = 50'000;
  record::RecordingContext context;
  context.document = &document->document;
  context.record_bytes_left = kBudget;
  record::PageRecorder recorder(context, 0, false);
  platform::pdf::Interpreter interpreter(document->document, recorder, Affine{},
                                         Rect{0, 0, 100, 100}, {});
  (void)interpreter.run_page(*document->document.page(0));
  const DisplayList list = recorder.close_all_groups();

  // Each item costs twice its record and its path (a rectangle: well under a kilobyte).
  const std::uint64_t item_bytes = 2 * sizeof(DisplayItem);
  EXPECT_LE(list.items.size() * item_bytes, kBudget);
  EXPECT_GE(list.items.size(), kBudget / (item_bytes + 1024)) << "the budget was not used up";
  EXPECT_TRUE(context.record_budget_spent);
  EXPECT_TRUE(context.warnings.contains(RecordWarning::ContentLimit));
  // Two operators (re, f) per item, and the one that found the budget spent.
  EXPECT_LE(interpreter.operations(), 2 * list.items.size() + 2);
}

// Content the reader stops early or skips bytes of is drawn as far as it was read, and the
// page says that part of it could not be read.
TEST(RecordUnreadable, DamagedContentStreamsSaySo) {
  struct Case {
    const char* what;
    std::size_t page;
    bool drawn;  // the black square before the damage
    bool warned;
  };
  const Case cases[] = {
      {"a whole stream", 0, true, false},
      {"an LZW stream whose codes break off", 1, true, true},
      {"a Length short of the data, no endstream", 2, true, true},
      {"an inline image cut off by the end of the stream", 3, true, true},
      {"Contents that is no stream", 4, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RecordedPage page = testing::record_fixture_page("record", "content_damaged.pdf", c.page);
    EXPECT_NEAR(mean_ink(page, "Black", 0, 50), c.drawn ? 127.5 : 0, 0.6);
    EXPECT_EQ(warning_codes(page),
              c.warned ? std::vector<std::string>{"content-damaged"} : std::vector<std::string>{});
  }
}

// The symbol dictionary of a small JBIG2 image, damaged: its decoder must stop within the
// share the image's declared size gives it, not build thousands of made-up symbols.
TEST(RecordUnreadable, ADamagedJbig2SymbolDictionaryIsSkipped) {
  const std::filesystem::path file =
      std::filesystem::path(TUNSEL_CORPUS_DIR) / "valid/pdfjs_jbig2_symbol_offset.pdf";
  if (!std::filesystem::exists(file)) GTEST_SKIP() << "no corpus file " << file;
  std::ifstream in(file, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
  auto record = [](std::vector<std::uint8_t> data) {
    auto document = open_document(std::make_shared<const std::vector<std::uint8_t>>(data));
    EXPECT_TRUE(document);
    auto page = record_page(*document, 0, RecordOptions{});
    EXPECT_TRUE(page);
    return std::move(*page);
  };
  EXPECT_FALSE(record(bytes).warnings.contains(RecordWarning::ImageUndecodable));

  // The 132 x 14 image's symbol dictionary: its counts of exported and new symbols (8 each),
  // then its 88 bytes of arithmetic-coded data.
  const std::string text(bytes.begin(), bytes.end());
  const std::size_t stream = text.find("stream", text.find("/JBIG2Decode")) + 8;
  const std::size_t counts = stream + 41 + 4;
  ASSERT_EQ(bytes[counts + 3], 8) << "the corpus file changed";
  struct Case {
    const char* name;
    std::uint32_t symbols;
    std::string data;  // hexadecimal; empty: as it was
  };
  const Case cases[] = {
      // Refused from the counts alone, before the decoder runs.
      {"2^31 - 1 symbols", 0x7fffffff, ""},
      // Counts the data could hold (32 a byte), over data that decodes to made-up symbol sizes:
      // the decoder held a gigabyte for half a minute.
      {"3200 symbols of made-up sizes", 3200,
       "06f039c94816473976474b101f4576e5d3682f3c0aceae6569a9c8ba7e6b6fd51e1a5cb644684bc00f2c"
       "e06f6addbc63a970f61586ac96abcaf6a16d309c5a972f58620ebf30cc919c643ae867aae3ce183c8932"
       "3d6366ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> damaged = bytes;
    for (std::size_t i = 0; i < 8; ++i) {
      damaged[counts + i] = static_cast<std::uint8_t>(c.symbols >> (8 * (3 - i % 4)));
    }
    for (std::size_t i = 0; i + 1 < c.data.size(); i += 2) {
      damaged[counts + 8 + i / 2] =
          static_cast<std::uint8_t>(std::stoi(c.data.substr(i, 2), nullptr, 16));
    }
    EXPECT_TRUE(record(damaged).warnings.contains(RecordWarning::ImageUndecodable));
  }
}

}  // namespace
}  // namespace tunsel
