// The bounds of the PDF edit helpers, each with the small file that goes past it (and, where
// it is cheap, the one that stays at it).
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "platform/pdf/edit_object.h"
#include "support/edit_fixtures.h"
#include "tunsel-pdf/edit/color_labels.h"
#include "tunsel-pdf/edit/decoded_stream.h"
#include "tunsel-pdf/edit/object_lookup.h"
#include "tunsel-pdf/edit/page_tree.h"
#include "tunsel-pdf/limits.h"

namespace tunsel::pdf {
namespace {

using testing::open_edit;
using testing::PdfBuilder;

// Zeros of `size` bytes as a Flate stream: a few hundred kilobytes for hundreds of megabytes.
std::string flate_zeros(std::size_t size) {
  z_stream z{};
  deflateInit(&z, 9);
  std::string out;
  std::vector<unsigned char> zeros(1 << 20, 0);
  std::vector<unsigned char> chunk(1 << 16);
  std::size_t left = size;
  int flush = Z_NO_FLUSH;
  do {
    const std::size_t n = std::min(left, zeros.size());
    left -= n;
    flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    z.next_in = zeros.data();
    z.avail_in = static_cast<uInt>(n);
    do {
      z.next_out = chunk.data();
      z.avail_out = static_cast<uInt>(chunk.size());
      deflate(&z, flush);
      out.append(reinterpret_cast<char*>(chunk.data()), chunk.size() - z.avail_out);
    } while (z.avail_out == 0);
  } while (flush != Z_FINISH);
  deflateEnd(&z);
  return out;
}

TEST(EditLimits, ADecodedStreamStopsAtItsCap) {
  static_assert(limits::kMaxDecodedStreamBytes <= limits::kMaxDecodedBytesPerEdit);
  PdfBuilder b = PdfBuilder::with_pages({""});
  b.stream(5, "/Filter /FlateDecode", flate_zeros(limits::kMaxDecodedStreamBytes + 1));
  auto doc = open_edit(b);
  auto bomb = decoded_stream_content(doc.reference({5, 0}));
  ASSERT_FALSE(bomb);
  EXPECT_EQ(bomb.error().code, "unsupported-content");
}

TEST(EditLimits, ReferenceChainsAndParentChainsAreBounded) {
  struct Case {
    std::size_t length;
    bool found;
  };
  const Case chains[] = {{limits::kMaxReferenceChain, true},
                         {limits::kMaxReferenceChain + 1, false}};
  for (const Case& c : chains) {
    // c.length references in a row: the one looked up names object 10, which holds a
    // reference to 11, and so on; the last object is a dictionary.
    PdfBuilder b = PdfBuilder::with_pages({""});
    for (std::size_t i = 0; i + 1 < c.length; ++i) {
      b.object(static_cast<int>(10 + i), std::to_string(11 + i) + " 0 R");
    }
    b.object(static_cast<int>(10 + c.length - 1), "<< /End true >>");
    auto doc = open_edit(b);
    auto found = get_object_checked(doc, doc.reference({10, 0}));
    EXPECT_EQ(found.has_value(), c.found) << c.length;
  }

  const Case parents[] = {{limits::kMaxInheritanceNodes, true},
                          {limits::kMaxInheritanceNodes + 1, false}};
  for (const Case& c : parents) {
    // A page under c.length - 1 Pages nodes; Resources on the topmost.
    PdfBuilder b;
    b.object(1, "<< /Type /Catalog /Pages 10 0 R >>");
    const int top = 10;
    const int page = top + static_cast<int>(c.length) - 1;
    b.object(top, "<< /Type /Pages /Kids [" + std::to_string(top + 1) +
                      " 0 R] /Count 1 /Resources << /Marker 1 >> >>");
    for (int n = top + 1; n < page; ++n) {
      b.object(n, "<< /Type /Pages /Parent " + std::to_string(n - 1) + " 0 R /Kids [" +
                      std::to_string(n + 1) + " 0 R] /Count 1 >>");
    }
    b.object(page, "<< /Type /Page /Parent " + std::to_string(page - 1) + " 0 R >>");
    auto doc = open_edit(b);
    auto resources = inherited_page_entry(
        doc, doc.reference({static_cast<std::uint32_t>(page), 0}).resolve(), "Resources");
    EXPECT_EQ(resources.has_value(), c.found) << c.length;
  }
}

TEST(EditLimits, TheSoftMaskScanSkipsWhatNestsTooDeep) {
  const std::size_t depths[] = {limits::kMaxSoftMaskScanDepth, limits::kMaxSoftMaskScanDepth + 1};
  for (std::size_t depth : depths) {
    // The mask dictionary sits `depth` arrays below an object of its own; built through the
    // API, since the parser stops nesting much earlier than a scan must cope with.
    auto doc = platform::pdf::EditDocument::create();
    ASSERT_TRUE(doc);
    auto group = doc->add_object(doc->new_dict());
    ASSERT_TRUE(group);
    platform::pdf::Object value = doc->new_dict();
    ASSERT_TRUE(platform::pdf::set_entry(value, "S", platform::pdf::name_object("Alpha")));
    ASSERT_TRUE(platform::pdf::set_entry(value, "G", doc->reference(*group)));
    for (std::size_t i = 0; i < depth; ++i) {
      platform::pdf::Object outer = doc->new_array();
      ASSERT_TRUE(platform::pdf::push_item(outer, value));
      value = outer;
    }
    ASSERT_TRUE(doc->add_object(value));
    EXPECT_EQ(soft_mask_group_ids(*doc).size(), depth <= limits::kMaxSoftMaskScanDepth ? 1u : 0u)
        << depth;
  }
}

}  // namespace
}  // namespace tunsel::pdf
