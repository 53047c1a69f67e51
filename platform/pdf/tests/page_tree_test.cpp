// The page tree as other readers count it (repeated leaves, shared subtrees, cycles), the
// numbers of its boxes as the file writes them, and files whose cross-reference data hides the
// pages.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/pdf/document.h"
#include "platform/pdf/edit_document.h"
#include "platform/pdf/edit_object.h"
#include "platform/pdf/page_list.h"
#include "platform/pdf/warning_sink.h"
#include "support/pdf_builder.h"

namespace tunsel::platform::pdf {
namespace {

using testing::PdfBuilder;

std::string page(double height = 10) {
  return "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 " + std::to_string(height) + "] >>";
}

TEST(PageTree, CountsEveryListingOfAPageButNoCycle) {
  struct Case {
    const char* name;
    const char* pages;  // object 2
    const char* node;   // object 5 (a second Pages node), may be empty
    std::size_t count;
  };
  const Case cases[] = {
      {"a page listed twice", "<< /Type /Pages /Kids [3 0 R 4 0 R 3 0 R] /Count 3 >>", "", 3},
      {"a subtree listed twice", "<< /Type /Pages /Kids [5 0 R 5 0 R] /Count 4 >>",
       "<< /Type /Pages /Parent 2 0 R /Kids [3 0 R 4 0 R] /Count 2 >>", 4},
      {"a node below itself", "<< /Type /Pages /Kids [5 0 R] /Count 1 >>",
       "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 5 0 R] /Count 1 >>", 1},
  };
  for (const Case& c : cases) {
    PdfBuilder b;
    b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.object(2, c.pages);
    b.object(3, page(30));
    b.object(4, page(40));
    if (*c.node != '\0') b.object(5, c.node);
    auto doc = Document::open_bytes(b.bytes());
    ASSERT_TRUE(doc) << c.name << ": " << doc.error().message;
    EXPECT_EQ(doc->page_count(), c.count) << c.name;
  }
}

// MuPDF counts the references to an object in 16 bits and keeps an object whose count passes
// 32,767 for good, which the leak checker reports: 50,000 page entries of one page object, and
// of the resources they inherit, must hold each object once.
TEST(PageTree, APageListedFiftyThousandTimes) {
  std::string kids;
  for (int i = 0; i < 25'000; ++i) kids += "3 0 R 4 0 R ";
  PdfBuilder b;
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.object(2, "<< /Type /Pages /Kids [" + kids + "] /Count 50000 /Resources << /Font << >> >> >>");
  b.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Resources << >> >>");
  b.object(4, page(20));
  auto doc = Document::open_bytes(b.bytes());
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->page_count(), 50'000u);
  EXPECT_EQ(doc->page(49'998)->media_box, (Rect{0, 0, 10, 10}));
  EXPECT_EQ(doc->page(49'999)->media_box, (Rect{0, 0, 10, 20}));
  EXPECT_EQ(doc->page(49'998)->resources.size(), 0u);
  EXPECT_TRUE(doc->page(49'999)->resources.get("Font").is_dict());
  EXPECT_EQ(doc->page(0)->dict.identity(), doc->page(49'998)->dict.identity());
}

// Corpus files with damaged page trees or cross-reference data, and the pages qpdf lists for
// them (qpdf --show-pages) where MuPDF can read them: one file lists page 13 twice (and keeps
// its page 27 in an object stream inside an object stream, which MuPDF cannot load: qpdf lists
// 30), one has a second subtree that only loops (qpdf and pdfinfo report its /Count of 2).
TEST(PageTree, CorpusFilesHaveTheirPages) {
  const std::filesystem::path root = TUNSEL_CORPUS_DIR;
  if (!std::filesystem::exists(root)) GTEST_SKIP() << "no corpus at " << root;
  struct Case {
    const char* file;
    std::size_t pages;
  };
  const Case cases[] = {
      {"malformed/qpdf_xref-compressed-in-compressed.pdf", 29},
      {"malformed/pdfjs_Pages-tree-refs.pdf", 1},
      {"malformed/qpdf_append-xref-loop.pdf", 30},
      {"malformed/qpdf_bad11.pdf", 1},
  };
  for (const Case& c : cases) {
    CollectingWarningSink sink;
    ScopedWarningSink scope(sink);
    auto doc = Document::open_file(root / c.file);
    ASSERT_TRUE(doc) << c.file << ": " << doc.error().message;
    EXPECT_EQ(doc->page_count(), c.pages) << c.file;
  }
}

TEST(PageTree, AFileWithoutPagesIsReadAgainFromItsObjects) {
  const char* trees[] = {
      "<< /Type /Pages /Kids [] /Count 0 >>",
      "<< /Type /Pages /Kids [7 0 R] /Count 1 >>",  // a missing object
  };
  for (const char* tree : trees) {
    PdfBuilder b;
    b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.object(2, tree);
    CollectingWarningSink sink;
    ScopedWarningSink scope(sink);
    auto doc = Document::open_bytes(b.bytes());
    ASSERT_TRUE(doc) << tree;
    EXPECT_EQ(doc->page_count(), 0u) << tree;
    EXPECT_TRUE(doc->repaired()) << tree;
  }
}

// Numbers past 32 bits are read from the file's digits, not as MuPDF's lexer wraps them.
TEST(PageTree, BoxNumbersAreReadAsWritten) {
  struct Case {
    const char* name;
    std::string page_entries;
    std::string extra;  // object 4
    Rect media;
  };
  const Case cases[] = {
      {"a large height", "/MediaBox [0 0 200 1215752192]", "", {0, 0, 200, 1215752192.0}},
      {"through a reference", "/MediaBox 4 0 R", "[0 0 200 2147483000]", {0, 0, 200, 2147483000.0}},
      {"a negative corner", "/MediaBox [-2147483000 0 200 10]", "", {-2147483000.0, 0, 200, 10}},
      // Reals stay in MuPDF's single precision, as every other reader of the object sees them.
      {"reals", "/MediaBox [0.5 0 841.89 877.264]", "", {0.5, 0, 841.89f, 877.264f}},
      {"a reference beside",
       "/Resources 4 0 R /MediaBox [0 0 2000000000 10]",
       "<< >>",
       {0, 0, 2000000000.0, 10}},
  };
  for (const Case& c : cases) {
    PdfBuilder b;
    b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.object(3, "<< /Type /Page /Parent 2 0 R " + c.page_entries + " >>");
    if (!c.extra.empty()) b.object(4, c.extra);
    auto doc = Document::open_bytes(b.bytes());
    ASSERT_TRUE(doc) << c.name << ": " << doc.error().message;
    EXPECT_EQ(doc->page(0)->media_box, c.media) << c.name;
  }
}

// A page no size can be measured from is listed with the reason and without its boxes; the
// file and its other pages stay readable.
TEST(PageTree, APageWithABoxPastTheCoordinateLimitStandsAlone) {
  struct Case {
    const char* box;
    const char* key;
  };
  const Case cases[] = {
      {"/MediaBox [0 0 200 4294967496]", "MediaBox"},  // MuPDF alone reads 200
      {"/MediaBox [0 0 200 99999999999]", "MediaBox"},
      {"/MediaBox [0 0 200 200] /CropBox [0 0 200 -4294967296]", "CropBox"},
      {"/MediaBox [0 0 200 99999999999.5]", "MediaBox"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.box);
    auto doc = EditDocument::open_bytes(
        PdfBuilder::with_pages({"/MediaBox [0 0 200 200]", c.box}).bytes());
    ASSERT_TRUE(doc) << doc.error().message;
    ASSERT_EQ(doc->document().page_count(), 2u);
    EXPECT_EQ(doc->page_ids().size(), 2u);
    const auto first = doc->document().page(0);
    EXPECT_EQ(first->media_box, (Rect{0, 0, 200, 200}));
    EXPECT_FALSE(first->box_error);
    EXPECT_FALSE(doc->document().page_box_error({3, 0}));
    const auto second = doc->document().page(1);
    EXPECT_FALSE(second->media_box);
    EXPECT_FALSE(second->crop_box);
    const std::string reason = std::string("the page's ") + c.key +
                               " has a number past 2147483647 points, so no page size can be "
                               "measured";
    EXPECT_EQ(second->box_error, reason);
    EXPECT_EQ(doc->document().page_box_error({4, 0}), reason);
  }
}

TEST(PageTree, RotateAndUserUnitAreReadAsWritten) {
  struct Case {
    const char* entries;
    std::int64_t rotate;
    std::optional<double> user_unit;
  };
  const Case cases[] = {
      {"/Rotate 90.0", 90, std::nullopt},
      {"/Rotate -270", -270, std::nullopt},
      {"/Rotate 4294967386", 4294967386, std::nullopt},  // wraps to 90 in MuPDF
      {"/Rotate 45.5", 0, std::nullopt},                 // not a whole number: not used
      {"/UserUnit 4294967298", 0, 4294967298.0},
  };
  for (const Case& c : cases) {
    auto doc = Document::open_bytes(PdfBuilder::with_pages({c.entries}).bytes());
    ASSERT_TRUE(doc) << c.entries;
    EXPECT_EQ(doc->page(0)->rotate, c.rotate) << c.entries;
    EXPECT_EQ(doc->page(0)->user_unit, c.user_unit) << c.entries;
  }
}

// A page whose entries were changed in memory is read from its objects again, not from the
// file's text (which still holds the entries as they were).
TEST(PageTree, EntriesChangedInMemoryAreReadFromTheObjects) {
  struct Case {
    const char* name;
    const char* key;
    Object value;
    std::optional<Rect> crop;
    std::int64_t rotate;
  };
  auto doc = EditDocument::open_bytes(
      PdfBuilder::with_pages({"/MediaBox [0 0 300 300] /CropBox [20 20 280 280] /Rotate 90"})
          .bytes());
  ASSERT_TRUE(doc) << doc.error().message;
  Object box = doc->new_array();
  for (double v : {50.0, 50.0, 250.0, 250.0}) {
    ASSERT_TRUE(push_item(box, real_object(static_cast<float>(v))));
  }
  const Case cases[] = {
      {"CropBox", "CropBox", box, Rect{50, 50, 250, 250}, 90},
      {"Rotate", "Rotate", int_object(0), Rect{50, 50, 250, 250}, 0},
  };
  const Object page = doc->reference(doc->page_ids().at(0)).resolve();
  for (const Case& c : cases) {
    ASSERT_TRUE(set_entry(page, c.key, c.value)) << c.name;
    reread_page_list(doc->document());
    auto entry = doc->document().page(0);
    ASSERT_TRUE(entry) << c.name;
    EXPECT_EQ(entry->crop_box, c.crop) << c.name;
    EXPECT_EQ(entry->rotate, c.rotate) << c.name;
    EXPECT_EQ(entry->media_box, (Rect{0, 0, 300, 300})) << c.name;
  }
}

}  // namespace
}  // namespace tunsel::platform::pdf
