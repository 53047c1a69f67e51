/*
 * Checks how a page tree is walked from the Catalog into a flat list of page records, and which
 * trees are refused. Small documents are built in memory, opened and passed to read_page_tree, and
 * the result is compared either as a refusal text or field by field. The later tests count parsed
 * objects and tokenised bytes, to show that objects shared by many pages are read once and that a
 * work budget stops the walk.
 */
#include "tunsel-grommet/strict/page_tree.h"

#include <utility>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/pdf_builder.h"

namespace tunsel::grommet {
namespace {

using namespace testing;

// Errors from opening and from walking leave by the same way. The document is destroyed on return,
// so the tests rely on the tree alone from then on.
Strict<PageTree> tree_of(const PdfBuilder& builder) {
  auto document = open_bytes(builder.build());
  if (!document) return std::unexpected(document.error());
  return read_page_tree(**document);
}

// The kind stands before the message, so a case fixes both, and "accepted" marks a tree that was
// read without an error.
std::string refusal(const PdfBuilder& builder) {
  auto tree = tree_of(builder);
  if (tree) return "accepted";
  return std::string(kind_name(tree.error().kind)) + ": " + tree.error().message;
}

// The caller writes the root node. The two pages carry no /MediaBox, so they depend on inheriting
// one from it.
PdfBuilder two_pages(const std::string& pages_node) {
  PdfBuilder b;
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.object(2, pages_node);
  b.object(3, "<< /Type /Page /Parent 2 0 R >>");
  b.object(4, "<< /Type /Page /Parent 2 0 R >>");
  return b;
}

TEST(PageTree, RefusesWhatIsNotAProperTree) {
  struct Case {
    PdfBuilder builder;
    const char* expected;
  };
  const std::string box = "/MediaBox [0 0 10 10]";
  // Each case spoils one thing, and a second object() call with the same number replaces the first
  // definition. A /Count of 1000001 is refused as a limit, not as a mismatch with the two pages.
  // The box [0 0 0 10] has no width and counts as invalid. Objects 5 and 9 are not defined, so
  // references to them in the tree give no array, no node and no Catalog.
  Case cases[] = {
      {two_pages("<< /Type /Pages /Kids [3 0 R 3 0 R] /Count 2 " + box + " >>"),
       "unsupportedStructure: the page tree reaches 3 0 R twice (a cycle or a shared node)"},
      {two_pages("<< /Type /Pages /Kids [3 0 R 2 0 R] /Count 2 " + box + " >>"),
       "unsupportedStructure: the page tree reaches 2 0 R twice (a cycle or a shared node)"},
      {two_pages("<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 3 " + box + " >>"),
       "unsupportedStructure: the /Count of 2 0 R is 3, but 2 pages are below it"},
      {two_pages("<< /Type /Pages /Kids [3 0 R 4 0 R] /Count -1 " + box + " >>"),
       "unsupportedStructure: the /Count of 2 0 R is a integer"},
      {two_pages("<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 1000001 " + box + " >>"),
       "limitExceeded: the /Count of 2 0 R is 1000001"},
      {two_pages("<< /Type /Pages /Kids [3 0 R null] /Count 2 " + box + " >>"),
       "unsupportedStructure: a /Kids entry of 2 0 R is a null"},
      {two_pages("<< /Type /Pages /Count 0 >>"),
       "unsupportedStructure: the /Pages node 2 0 R has no /Kids"},
      {two_pages("<< /Kids 5 0 R /Count 0 >>"),
       "unsupportedStructure: the /Kids of 2 0 R is not an array"},
      {two_pages("<< /Type /Pages /Kids [] >>"),
       "unsupportedStructure: the /Pages node 2 0 R has no /Count"},
      {two_pages("<< /Type /Page >>"),
       "unsupportedStructure: the root /Pages is a page, not a /Pages node"},
      {two_pages("<< /Type /Pages /Kids [3 0 R 9 0 R] /Count 2 " + box + " >>"),
       "unsupportedStructure: the page tree node 9 0 R is missing"},
      {two_pages("<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>"),
       "unsupportedStructure: page 1 has no valid /MediaBox"},
      {two_pages("<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 0 10] >>"),
       "unsupportedStructure: page 1 has no valid /MediaBox"},
      {two_pages("<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /Rotate 45 " + box + " >>"),
       "unsupportedStructure: the /Rotate of page 1 is not a multiple of 90"},
      {two_pages("<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /Resources << >> " + box + " >>")
           .object(3, "<< /Type /Foo >>"),
       "unsupportedStructure: the page tree node 3 0 R has /Type /Foo"},
      {two_pages("<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 " + box + " >>").object(4, "7"),
       "unsupportedStructure: the page tree node 4 0 R is a integer"},
      {two_pages("<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 " + box + " >>")
           .object(3, "<< /Type /Page /Contents << >> >>"),
       "unsupportedStructure: the /Contents of page 1 is a dictionary"},
      {two_pages("<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 " + box + " >>")
           .object(3, "<< /Type /Page /Contents [5 0 R 3] >>"),
       "unsupportedStructure: a /Contents entry of page 1 is a integer"},
      {two_pages("<< >>").object(1, "<< /Type /Catalog /Pages << /Kids [] >> >>"),
       "unsupportedStructure: the Catalog has no /Pages reference"},
      {two_pages("<< >>").trailer("/Root 9 0 R"), "unsupportedStructure: /Root is a null"},
      {two_pages("<< >>").trailer(""), "unsupportedStructure: the trailer has no /Root"},
  };
  for (auto& c : cases) EXPECT_EQ(refusal(c.builder), c.expected);
}

// A chain of /Pages nodes `levels` deep (the root is level 1) with one page at the bottom.
PdfBuilder nested(int levels) {
  PdfBuilder b;
  b.object(1, "<< /Type /Catalog /Pages 10 0 R >>");
  // Node 10 + i leads to 11 + i and the last one to page 5: three levels give 10, 11, 12, then 5.
  // Numbering the nodes from 10 keeps them clear of the page and the Catalog.
  for (int i = 0; i < levels; ++i) {
    b.object(10 + i, fmt::format("<< /Type /Pages /Kids [{} 0 R] /Count 1 /MediaBox [0 0 5 5] >>",
                                 i + 1 < levels ? 11 + i : 5));
  }
  b.object(5, "<< /Type /Page >>");
  return b;
}

TEST(PageTree, DepthLimit) {
  // The page at the bottom is not counted as a level: 64 /Pages nodes with a page below them still
  // pass.
  EXPECT_EQ(refusal(nested(64)), "accepted");
  EXPECT_EQ(refusal(nested(65)), "limitExceeded: the page tree is deeper than 64 levels");
}

TEST(PageTree, PageFacts) {
  PdfBuilder b;
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  // The count of 4 is one direct page plus the three below node 10. The box is given with its
  // corners swapped.
  b.object(2,
           "<< /Type /Pages /Kids [3 0 R 10 0 R] /Count 4 /MediaBox [612 792 0 0] /Rotate -90 >>");
  b.object(3,
           "<< /Type /Page /Contents [null 7 0 R null] /UserUnit 2 /TrimBox [10 10 20 20] "
           "/BleedBox (x) >>");
  // This node has no /Type and is still walked as a /Pages node. Its /Rotate replaces the -90 of
  // the root for the pages below it.
  b.object(10,
           "<< /Kids [11 0 R 12 0 R 13 0 R] /Count 3 /CropBox [1 1 50 50] /TrimBox [2 2 3 3] "
           "/Rotate 450 >>");
  b.object(11, "<< /Type /Page /Contents 5 0 R /UserUnit 0 /MediaBox [0 0 100 200 999] >>");
  b.object(12, "<< /Type /Page /Contents 9 0 R /UserUnit (s) /MediaBox [14 0 R 0 30 40] >>");
  // A page without /Type is accepted too. Neither this page nor the others name a /Parent.
  b.object(13,
           "<< /Contents 8 0 R /Rotate /R /Resources << /ColorSpace << /DefaultRGB 99 >> /F 40 0 R "
           ">> >>");
  b.object(5, "[7 0 R 8 0 R]");
  b.object(14, "4");
  auto tree = tree_of(b);
  ASSERT_TRUE(tree) << tree.error().message;
  ASSERT_EQ(tree->pages.size(), 4u);
  const auto& p = tree->pages;
  // The corners are sorted, so [612 792 0 0] becomes 0, 0, 612, 792.
  EXPECT_EQ(p[0].media_box, (BoxRect{0, 0, 612, 792}));
  // -90 is brought into the range from 0 to 359 by adding a full turn.
  EXPECT_EQ(p[0].rotate, 270);
  EXPECT_EQ(p[0].user_unit, 2.0);
  EXPECT_EQ(p[0].trim_box, (BoxRect{10, 10, 20, 20}));
  // A /BleedBox that is a string is dropped without refusing the page, unlike a bad /MediaBox.
  EXPECT_FALSE(p[0].bleed_box);
  EXPECT_EQ(p[0].contents_form, ContentsForm::DirectArray);
  // The two nulls of the array are left out, and the form still records that it was an array.
  ASSERT_EQ(p[0].contents.size(), 1u);
  EXPECT_EQ(p[0].contents[0].text(), "7 0 R");

  // The page's own box wins over the inherited one, and the fifth number is ignored.
  EXPECT_EQ(p[1].media_box, (BoxRect{0, 0, 100, 200}));
  // 450 is one full turn plus 90.
  EXPECT_EQ(p[1].rotate, 90);
  // A /UserUnit of 0 is unusable and falls back to 1, as does the string on the next page.
  EXPECT_EQ(p[1].user_unit, 1.0);
  EXPECT_FALSE(p[1].trim_box);  // an intermediate node's TrimBox is not inherited
  EXPECT_EQ(p[1].crop_box, (BoxRect{1, 1, 50, 50}));
  EXPECT_EQ(p[1].contents_form, ContentsForm::IndirectArray);
  EXPECT_EQ(p[1].contents.size(), 2u);
  // The reference to the array itself is kept beside its two entries.
  EXPECT_EQ(p[1].contents_array->text(), "5 0 R");

  // The first number is the reference 14 0 R, which resolves to 4.
  EXPECT_EQ(p[2].media_box, (BoxRect{4, 0, 30, 40}));
  EXPECT_EQ(p[2].contents_form, ContentsForm::Single);  // 9 0 R is missing: one entry
  EXPECT_EQ(p[2].user_unit, 1.0);

  // The name /R is no number and counts as 0. It still hides the 450 of the parent, which would
  // give 90.
  EXPECT_EQ(p[3].rotate, 0);
  // Being present is enough: the value 99 is no colour space.
  EXPECT_TRUE(p[3].default_rgb);
  EXPECT_FALSE(p[3].default_cmyk);
  // Found in the page's own /Resources, although object 40 does not exist.
  EXPECT_EQ(p[3].highest_reference, 40u);
  // Without a /Parent key in the dictionaries, this can come just from the walk.
  EXPECT_EQ(p[3].parent.text(), "10 0 R");
}

// The driver prints these texts; they stay as written whatever the enumerators are called.
TEST(PageTree, ContentsFormsKeepTheirPrintedNames) {
  const std::pair<ContentsForm, const char*> cases[] = {
      {ContentsForm::None, "none"},
      {ContentsForm::Single, "single"},
      {ContentsForm::DirectArray, "directArray"},
      {ContentsForm::IndirectArray, "indirectArray"}};
  for (const auto& [form, text] : cases) EXPECT_EQ(contents_form_name(form), text);
}

// The 200 pages inherit one /Resources, which leads on to a shared colour space dictionary.
// Reading both again for each page would make 602 parses: 202 for the tree and 400 for the rest.
TEST(PageTree, SharedResourcesAreReadOnce) {
  PdfBuilder b;
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (int i = 0; i < 200; ++i) {
    b.object(10 + i, "<< /Type /Page >>");
    kids += fmt::format("{} 0 R ", 10 + i);
  }
  b.object(
      2, "<< /Type /Pages /Kids [" + kids + "] /Count 200 /MediaBox [0 0 1 1] /Resources 3 0 R >>");
  b.object(3, "<< /ColorSpace 4 0 R >>");
  b.object(4, "<< /DefaultCMYK /DeviceCMYK >>");
  auto document = open_bytes(b.build());
  ASSERT_TRUE(document);
  auto tree = read_page_tree(**document);
  ASSERT_TRUE(tree);
  EXPECT_TRUE(tree->pages[199].default_cmyk);
  // Catalog, root, 200 pages, the resources and the colour spaces: each parsed once.
  EXPECT_EQ((*document)->work().object_parses, 204u);
}

// Many pages share one large /MediaBox array by reference; each page must not parse it again.
std::string shared_media_box_bomb(int pages, int box_elements) {
  PdfBuilder b;
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (int i = 0; i < pages; ++i) {
    b.object(10 + i, "<< /Type /Page /MediaBox 3 0 R >>");
    kids += fmt::format("{} 0 R ", 10 + i);
  }
  b.object(2, fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, pages));
  std::string box = "[0 0 612 792";
  // Starts at 4 because the four numbers above already count, so the array has box_elements
  // elements. The surplus zeros make it long without making the box invalid.
  for (int i = 4; i < box_elements; ++i) box += " 0";
  b.object(3, box + "]");
  return b.build();
}

TEST(PageTree, SharedMediaBoxIsParsedOnce) {
  const int pages = 3000;
  // The array takes about 800 KB. Parsed again for each of 3000 pages, it would cost some 2.4 GB
  // of tokenising.
  const std::string file = shared_media_box_bomb(pages, 400000);
  auto document = open_bytes(file);
  ASSERT_TRUE(document);
  auto tree = read_page_tree(**document);
  ASSERT_TRUE(tree) << tree.error().message;
  EXPECT_EQ(tree->pages.size(), static_cast<std::size_t>(pages));
  EXPECT_EQ(tree->pages.back().media_box, (BoxRect{0, 0, 612, 792}));
  const ParseWork& work = (*document)->work();
  // The three extra parses are the Catalog, the root node and the shared box.
  EXPECT_LE(work.object_parses, static_cast<std::uint64_t>(pages) + 3);
  // The parse count alone would miss repeated scanning of the same bytes, so the bytes are bounded
  // as well.
  EXPECT_LT(work.bytes_tokenised, 2 * file.size());
}

TEST(PageTree, WorkBudgetRefusesWithItsMessage) {
  const std::string file = shared_media_box_bomb(50, 1000);
  auto document = open_bytes(file);
  ASSERT_TRUE(document);
  (*document)->set_work_budget((*document)->work().bytes_tokenised + 4000);
  // The budget is a total that includes what opening has already used, hence the sum above. The
  // 4000 bytes on top would cover the box of about 2000, but not the box and 50 pages together.
  auto tree = read_page_tree(**document);
  ASSERT_FALSE(tree);
  EXPECT_EQ(tree.error().kind, StrictErrorKind::LimitExceeded);
  EXPECT_EQ(tree.error().message, "reading the document needs too much work");
}

}  // namespace
}  // namespace tunsel::grommet
