// Files written by qpdf inside the test (classic table, object streams with a cross-reference
// stream, encryption), and incremental updates appended by the test itself.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/pdf_builder.h"
#include "tunsel-grommet/strict/object_fetch.h"
#include "tunsel-grommet/strict/page_tree.h"
#include "xref/objstm.h"

namespace tunsel::grommet {
namespace {

using namespace testing;

// gtest builds a new fixture for each test, so each one gets its own directory and source file,
// and outputs with the same name do not meet.
class QpdfFixtures : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so the bodies can count on the tool
    // and the source file.
    if (!have_tool("qpdf")) GTEST_SKIP() << "qpdf missing";
    // Three content streams give three pages, which the tests below count on.
    source_ = dir_.write("source.pdf",
                         simple_pdf({"0 0 m 10 10 l S", "q 1 0 0 RG Q", "BT ET"}, "[0 0 595 842]"));
  }
  // Converts the source file with the given options and returns the output path. A failed run is
  // recorded but does not stop the test, so the path may then name no file.
  std::filesystem::path qpdf(const std::string& name, const std::string& options) {
    const auto out = dir_.path() / name;
    const auto ran =
        run_command(fmt::format("qpdf {} '{}' '{}' 2>&1", options, source_.string(), out.string()));
    EXPECT_TRUE(ran) << options;
    return out;
  }
  TempDir dir_;
  std::filesystem::path source_;
};

TEST_F(QpdfFixtures, ClassicTableOpens) {
  const auto file = qpdf("classic.pdf", "--object-streams=disable");
  auto document = open_strict_document(file.string());
  ASSERT_TRUE(document) << document.error().message;
  // Without object streams qpdf writes a plain table, so this fixes which of the two readers is
  // being tested.
  EXPECT_EQ((*document)->kind, XrefKind::Table);
  auto tree = read_page_tree(**document);
  ASSERT_TRUE(tree) << tree.error().message;
  ASSERT_EQ(tree->pages.size(), 3u);
  EXPECT_EQ(tree->pages[1].media_box, (BoxRect{0, 0, 595, 842}));
  EXPECT_EQ(tree->pages[0].contents.size(), 1u);
}

TEST_F(QpdfFixtures, ObjectStreamsWithAnXrefStreamOpen) {
  const auto file = qpdf("objstm.pdf", "--object-streams=generate");
  auto document = open_strict_document(file.string());
  ASSERT_TRUE(document) << document.error().message;
  EXPECT_EQ((*document)->kind, XrefKind::Stream);
  auto tree = read_page_tree(**document);
  ASSERT_TRUE(tree) << tree.error().message;
  ASSERT_EQ(tree->pages.size(), 3u);
  // The page dictionary itself is stored compressed, so the walk had to go through the object
  // stream to reach it.
  EXPECT_TRUE(tree->pages[0].location.in_object_stream);
  EXPECT_EQ(tree->pages[2].media_box, (BoxRect{0, 0, 595, 842}));
  // The pages share one object stream, decoded once.
  EXPECT_EQ((*document)->object_streams->entries.size(), 1u);
}

TEST_F(QpdfFixtures, EncryptedFileIsRefused) {
  // The last "--" ends the encryption options, so that the file names after it are not taken as
  // part of them.
  const auto file = qpdf("encrypted.pdf", "--encrypt user owner 256 --");
  auto document = open_strict_document(file.string());
  // The refusal comes from opening, before any page is read.
  ASSERT_FALSE(document);
  EXPECT_EQ(document.error().kind, StrictErrorKind::Encrypted);
  EXPECT_EQ(document.error().message, "the trailer has /Encrypt");
}

// Appends a new revision of the first page (the same dictionary with another MediaBox, the last
// key winning) and a section whose /Prev is the previous startxref unless given.
std::string append_update(const std::string& base,
                          std::optional<std::uint64_t> prev_override = std::nullopt) {
  auto document = open_bytes(base);
  EXPECT_TRUE(document);
  auto tree = read_page_tree(**document);
  EXPECT_TRUE(tree);
  const PageRecord& page = tree->pages.front();
  std::string dict = to_pdf_text(PdfObject(page.dictionary));
  // The text ends with ">>", so the new key goes in right before these two characters, behind the
  // existing keys. An older /MediaBox may stay, since lookups take the last entry.
  dict.insert(dict.size() - 2, "/MediaBox [0 0 300 400] ");
  const std::string root = *dict_get_raw((*document)->trailer, "Root");
  std::string out = base;
  // The new object starts where the old file ends, so the length before appending is its offset.
  const std::uint64_t object = out.size();
  out += fmt::format("{} {} obj\n{}\nendobj\n", page.page.num, page.page.generation, dict);
  const std::uint64_t xref = out.size();
  // The section lists one object under its old number and generation, so /Size and /Root carry
  // over unchanged. Each entry must be exactly 20 bytes: 10 digits, a space, 5 digits, a space, n,
  // a space and the newline.
  out += fmt::format(
      "xref\n{} 1\n{:010} {:05} n \ntrailer\n<< /Size {} /Root {} /Prev {} "
      ">>\nstartxref\n{}\n%%EOF\n",
      page.page.num, object, page.page.generation, (*document)->size, root,
      prev_override.value_or((*document)->startxref), xref);
  return out;
}

TEST_F(QpdfFixtures, IncrementalUpdateAppendedByTheTestOpens) {
  const auto file = qpdf("classic.pdf", "--object-streams=disable");
  const std::string updated = append_update(read_file(file));
  auto document = open_bytes(updated);
  ASSERT_TRUE(document) << document.error().message;
  // The count covers the appended section and the one it names as /Prev.
  EXPECT_EQ(load_all_sections((*document)->chain, (*document)->cache()).value(), 2u);
  auto tree = read_page_tree(**document);
  ASSERT_TRUE(tree) << tree.error().message;
  EXPECT_EQ(tree->pages[0].media_box, (BoxRect{0, 0, 300, 400}));
  // The second page is not in the new section, so it must still be found through the older one.
  EXPECT_EQ(tree->pages[1].media_box, (BoxRect{0, 0, 595, 842}));

  // The same update over the object-stream form mixes a table with a stream section.
  const auto objstm = qpdf("objstm.pdf", "--object-streams=generate");
  auto mixed = open_bytes(append_update(read_file(objstm)));
  ASSERT_TRUE(mixed) << mixed.error().message;
  // The kind is that of the newest section, a table here, although its /Prev leads to a stream.
  EXPECT_EQ((*mixed)->kind, XrefKind::Table);
  auto mixed_tree = read_page_tree(**mixed);
  ASSERT_TRUE(mixed_tree) << mixed_tree.error().message;
  // The plain object of the update wins over the compressed page of the same number.
  EXPECT_EQ(mixed_tree->pages[0].media_box, (BoxRect{0, 0, 300, 400}));
}

TEST_F(QpdfFixtures, PrevLoopIsRefused) {
  const auto file = qpdf("classic.pdf", "--object-streams=disable");
  const std::string base = read_file(file);
  // The new section's /Prev names the new section itself.
  std::string probe = append_update(base);
  // The last startxref is the appended one; the 9 skips the word itself, and stoull skips the line
  // break after it.
  const std::uint64_t own = std::stoull(probe.substr(probe.rfind("startxref") + 9));
  // The section starts before its own /Prev is written, so another /Prev value does not move it,
  // and the offset taken from the probe is still right here.
  const std::string looped = append_update(base, own);
  auto document = open_bytes(looped);
  // Opening succeeds, since the loop comes to light when the older sections are followed.
  ASSERT_TRUE(document) << document.error().message;
  auto all = load_all_sections((*document)->chain, (*document)->cache());
  ASSERT_FALSE(all);
  EXPECT_EQ(all.error().message, fmt::format("/Prev loop at offset {}", own));
}

}  // namespace
}  // namespace tunsel::grommet
