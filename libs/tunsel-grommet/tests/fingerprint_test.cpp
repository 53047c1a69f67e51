// The change fingerprint: which bytes it covers and which it leaves alone, the bounded reading
// of a huge page object, and a file that shrank after it was opened.
#include "tunsel-grommet/fingerprint.h"

#include <filesystem>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/pdf_builder.h"

namespace tunsel::grommet {
namespace {

using namespace testing;

struct Built {
  std::string bytes;
  std::uint64_t page_at = 0;   // the page object
  std::uint64_t image_at = 0;  // an image far from the end
};

// 1 Catalog, 2 Pages, 3 the page, 4 its content, 5 an image of `image_bytes`, 6 a trailing
// object of 70 000 bytes, so the image lies outside the last 64 KiB.
// With `page_data`, the page object is a stream holding it.
Built build(std::size_t image_bytes = 100000, const std::string& page_data = "") {
  PdfBuilder b;
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 100 100] >>");
  if (page_data.empty()) {
    b.object(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>");
  } else {
    b.stream(3, "/Type /Page /Parent 2 0 R /Contents 4 0 R", page_data);
  }
  b.stream(4, "", "0 0 m 10 10 l S");
  b.stream(5, "/Subtype /Image", std::string(image_bytes, 'i'));
  b.stream(6, "", std::string(70000, 't'));
  Built out;
  out.bytes = b.build();
  out.page_at = b.offset_of(3);
  out.image_at = b.offset_of(5);
  return out;
}

Fingerprint fingerprint_of(std::string bytes, std::vector<ObjRef> pages = {{3, 0}}) {
  auto document = open_bytes(std::move(bytes));
  EXPECT_TRUE(document) << document.error().message;
  if (!document) return {};
  auto sections = load_all_sections((*document)->chain, (*document)->cache());
  EXPECT_TRUE(sections);
  auto fingerprint = fingerprint_document(**document, pages);
  EXPECT_TRUE(fingerprint) << fingerprint.error().message;
  return fingerprint ? *fingerprint : Fingerprint{};
}

std::string with_byte(std::string bytes, std::uint64_t at, char c) {
  bytes[at] = c;
  return bytes;
}

TEST(Fingerprint, CoversTheEndTheSectionAndThePages) {
  const Built built = build();
  const Fingerprint base = fingerprint_of(built.bytes);
  EXPECT_EQ(base, fingerprint_of(built.bytes));
  // Inside the image, far from the end: not covered.
  EXPECT_EQ(base, fingerprint_of(with_byte(built.bytes, built.image_at + 40, 'j')));
  // The page object (its /Type value), the end (the trailing object's data), the section.
  EXPECT_NE(base, fingerprint_of(with_byte(built.bytes, built.page_at + 18, 'X')));
  EXPECT_NE(base, fingerprint_of(with_byte(built.bytes, built.bytes.size() - 1000, 'u')));
  const std::uint64_t xref = built.bytes.rfind("\nxref\n") + 1;
  EXPECT_NE(base, fingerprint_of(with_byte(built.bytes, xref + 30, '9')));
  // A page no section lists still gives a fingerprint, another one.
  EXPECT_NE(base, fingerprint_of(built.bytes, {{3, 0}, {40, 0}}));
}

TEST(Fingerprint, SmallFileIsCoveredWhole) {
  const std::string bytes = simple_pdf({"0 0 m 1 1 l S"});
  ASSERT_LT(bytes.size(), 65536u);
  EXPECT_NE(fingerprint_of(bytes), fingerprint_of(with_byte(bytes, 10, '%')));
}

TEST(Fingerprint, HugePageObjectIsReadAtItsEdges) {
  // A page object of 20 MiB (a stream object; the reader never parses its data).
  const Built built = build(1000, std::string(20 << 20, 'j'));
  auto document = open_bytes(built.bytes);
  ASSERT_TRUE(document);
  ASSERT_TRUE(load_all_sections((*document)->chain, (*document)->cache()));
  const ReadStats before = (*document)->cache().stats();
  const std::vector<ObjRef> pages = {{3, 0}};
  auto fingerprint = fingerprint_document(**document, pages);
  ASSERT_TRUE(fingerprint) << fingerprint.error().message;
  const ReadStats spent = stats_since((*document)->cache().stats(), before);
  // The page's first and last MiB, 64 KiB of the end, the section and the object's own fetch.
  EXPECT_GT(spent.bytes_read, 2u << 20);
  EXPECT_LT(spent.bytes_read, 3u << 20);
  // Bytes in the middle of the huge object are not covered.
  EXPECT_EQ(*fingerprint, fingerprint_of(with_byte(built.bytes, built.page_at + (10 << 20), 'k')));
}

TEST(Fingerprint, FileThatShrankIsChanged) {
  TempDir dir;
  const Built built = build();
  const auto path = dir.write("in.pdf", built.bytes);
  auto document = open_strict_document(path.string());
  ASSERT_TRUE(document);
  ASSERT_TRUE(load_all_sections((*document)->chain, (*document)->cache()));
  std::filesystem::resize_file(path, built.bytes.size() - 100);
  const std::vector<ObjRef> pages = {{3, 0}};
  auto fingerprint = fingerprint_document(**document, pages);
  ASSERT_FALSE(fingerprint);
  EXPECT_EQ(fingerprint.error().kind, StrictErrorKind::FileChanged);
}

}  // namespace
}  // namespace tunsel::grommet
