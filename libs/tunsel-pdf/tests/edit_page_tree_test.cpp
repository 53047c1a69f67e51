/*
 * Checks how pages are found in a page tree and how entries are read through inheritance and
 * references. Each document test writes numbered objects with the builder, opens them as an
 * editable document and looks at the results by object number. The operand tests need no document,
 * since they turn plain objects into names and matrices. Across the readers, a value of the wrong
 * type gives an empty result.
 */
#include <gtest/gtest.h>

#include "platform/pdf/edit_object.h"
#include "support/edit_fixtures.h"
#include "tunsel-pdf/edit/page_tree.h"

namespace tunsel::pdf {
namespace {

using platform::pdf::Object;
using platform::pdf::ObjectId;
using testing::open_edit;
using testing::PdfBuilder;

// Drops the generations, so the expected page order can be written as plain object numbers.
std::vector<std::uint32_t> numbers(const std::vector<ObjectId>& ids) {
  std::vector<std::uint32_t> out;
  for (ObjectId id : ids) out.push_back(id.number);
  return out;
}

TEST(CollectPageIds, TakesFlatTreesWithoutWalkingAndWalksTheRest) {
  const std::string leaves = "<< /Type /Page /Parent 2 0 R >>";
  struct Case {
    std::string name;
    std::string root;
    std::vector<std::uint32_t> expected;
  };
  const Case cases[] = {
      // Kid 5 is listed before 4: a flat tree keeps the array order.
      {"flat", "<< /Type /Pages /Kids [3 0 R 5 0 R 4 0 R] /Count 3 >>", {3, 5, 4}},
      {"count off", "<< /Type /Pages /Kids [3 0 R 5 0 R 4 0 R] /Count 4 >>", {3, 5, 4}},
      // Two intermediate nodes of one page each: the shortcut must not take them as pages.
      {"nested", "<< /Type /Pages /Kids [6 0 R 7 0 R] /Count 2 >>", {3, 4}},
  };
  // All cases share objects 3 to 7 and differ only in the root node, so nodes 6 and 7 stay
  // unreachable in the flat cases. With a Count of 4 for three kids, the pages must still come
  // from the kids themselves.
  for (const Case& c : cases) {
    PdfBuilder b;
    b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.object(2, c.root);
    b.object(3, leaves);
    b.object(4, leaves);
    b.object(5, leaves);
    b.object(6, "<< /Type /Pages /Parent 2 0 R /Kids [3 0 R] /Count 1 >>");
    b.object(7, "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R] /Count 1 >>");
    auto doc = open_edit(b);
    EXPECT_EQ(numbers(collect_page_ids(doc)), c.expected) << c.name;
  }
}

// The root has two kids but counts ten pages, so the order has to come from descending into node 3
// before node 4.
TEST(CollectPageIds, WalksATreeOfTenLeavesInOrder) {
  PdfBuilder b;
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 10 >>");
  std::string left, right;
  // Leaves 10 to 13 go under node 3 and 14 to 19 under node 4, with Parent and Kids kept in
  // agreement.
  for (int i = 0; i < 10; ++i) {
    b.object(10 + i, "<< /Type /Page /Parent " + std::string(i < 4 ? "3" : "4") + " 0 R >>");
    (i < 4 ? left : right) += std::to_string(10 + i) + " 0 R ";
  }
  b.object(3, "<< /Type /Pages /Parent 2 0 R /Count 4 /Kids [" + left + "] >>");
  b.object(4, "<< /Type /Pages /Parent 2 0 R /Count 6 /Kids [" + right + "] >>");
  auto doc = open_edit(b);
  EXPECT_EQ(numbers(collect_page_ids(doc)),
            (std::vector<std::uint32_t>{10, 11, 12, 13, 14, 15, 16, 17, 18, 19}));
}

TEST(InheritedPageEntries, FindResourcesAndBoxesOnAncestors) {
  PdfBuilder b;
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /Resources << /Font << >> >> >>");
  b.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox 5 0 R >>");
  b.object(4, "<< /Type /Page /Parent 2 0 R /Resources 7 /MediaBox /Letter >>");
  b.object(5, "[0 0 612 792]");
  auto doc = open_edit(b);
  // The inheritance readers take the resolved page dictionary and climb from it through Parent.
  Object page3 = doc.reference({3, 0}).resolve();
  Object page4 = doc.reference({4, 0}).resolve();
  auto resources = inherited_page_entry(doc, page3, "Resources");
  ASSERT_TRUE(resources);
  EXPECT_TRUE(resources->get("Font").is_dict());
  // The nearest entry wins even when its type is unusable: page 4's own 7 hides the dictionary on
  // node 2.
  EXPECT_FALSE(inherited_page_entry(doc, page4, "Resources"));  // an Integer decides
  auto media = inherited_page_value(doc, page3, "MediaBox");
  ASSERT_TRUE(media);
  // MediaBox on page 3 is a reference to object 5, so getting four elements shows that the value
  // was resolved.
  ASSERT_EQ(media->size(), 4u);
  EXPECT_EQ((*media)[2].as_number(), 612);
  EXPECT_FALSE(inherited_page_value(doc, page4, "MediaBox"));
  EXPECT_FALSE(inherited_page_value(doc, page3, "TrimBox"));
}

TEST(PageTreeReaders, ResourceNamesAndMatrices) {
  using platform::pdf::int_object;
  using platform::pdf::name_object;
  using platform::pdf::real_object;
  using platform::pdf::string_object;
  EXPECT_EQ(resource_name(name_object("Im1")), "Im1");
  EXPECT_EQ(resource_name(string_object("/Im1")), "Im1");
  // All leading slashes are removed, not just one.
  EXPECT_EQ(resource_name(string_object("//X")), "X");
  // The byte 0xFF is not valid UTF-8 and turns into U+FFFD, written as the three bytes EF BF BD.
  EXPECT_EQ(resource_name(string_object("A\xff")), "A\xef\xbf\xbd");
  EXPECT_FALSE(resource_name(int_object(1)));

  auto items = [](std::vector<Object> v) { return v; };
  const auto six = items({int_object(1), int_object(0), int_object(0), int_object(1),
                          real_object(10.5f), int_object(20)});
  EXPECT_EQ(matrix_from_operands(six), (Affine{1, 0, 0, 1, 10.5, 20}));
  // Only the first six operands count, so a trailing seventh is ignored even when it is a name.
  auto seven = six;
  seven.push_back(name_object("x"));
  EXPECT_EQ(matrix_from_operands(seven), (Affine{1, 0, 0, 1, 10.5, 20}));
  // Five operands, or a name among the six, give no matrix at all; nothing is filled in with
  // defaults.
  EXPECT_FALSE(matrix_from_operands(std::span(six).first(5)));
  auto named = six;
  named[2] = name_object("N");
  EXPECT_FALSE(matrix_from_operands(named));
}

TEST(PageTreeReaders, ResolvedCopiesAreIndependent) {
  PdfBuilder b = PdfBuilder::with_pages({"/Contents 5 0 R"});
  b.stream(5, "/Kind /Content", "q Q");
  b.object(6, "<< /Ref 5 0 R >>");
  auto doc = open_edit(b);
  // Resolving a stream yields its dictionary, which is why Kind can be read from the result
  // directly.
  auto stream_dict = resolve_object(doc, doc.reference({5, 0}));
  ASSERT_TRUE(stream_dict);
  EXPECT_TRUE(stream_dict->get("Kind").is_name("Content"));
  // A missing object and a plain integer both come back empty, so callers cannot tell the two
  // apart.
  EXPECT_FALSE(resolve_object(doc, doc.reference({50, 0})));
  EXPECT_FALSE(resolve_object(doc, platform::pdf::int_object(3)));
  auto copy = resolved_copy(doc, doc.reference({6, 0}));
  ASSERT_TRUE(copy);
  // The copy is shallow: object 6 itself is resolved, but the reference inside it stays a
  // reference.
  EXPECT_TRUE(dictionary_entry(*copy, "Ref")->is_reference());
  ASSERT_TRUE(platform::pdf::set_entry(*copy, "Ref", platform::pdf::int_object(0)));
  // Overwriting Ref in the copy must leave the document's object 6 as it was.
  EXPECT_TRUE(doc.reference({6, 0}).get("Ref").is_reference());
  EXPECT_FALSE(dictionary_entry(*copy, "Missing"));
}

}  // namespace
}  // namespace tunsel::pdf
