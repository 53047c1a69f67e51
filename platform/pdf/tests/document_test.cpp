/*
 * Opens documents from built bytes and from disk, and checks the pages, the error kinds and where
 * the reader's messages go. PdfBuilder makes the input, and a test that needs damage edits the
 * built text before opening it. The encryption fixture writes a plain file, has qpdf encrypt it
 * and opens the result from disk. Its tests are skipped where qpdf is missing.
 */
#include "platform/pdf/document.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "platform/pdf/warning_sink.h"
#include "support/pdf_builder.h"

namespace tunsel::platform::pdf {
namespace {

using testing::PdfBuilder;

std::shared_ptr<const std::vector<std::uint8_t>> text_bytes(const std::string& text) {
  return std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
}

TEST(DocumentOpen, ReadsPagesWithInheritedAttributes) {
  PdfBuilder b =
      PdfBuilder::with_pages({"/MediaBox [0 0 200 100]", "/Rotate 90 /CropBox [10 10 50 50]", ""},
                             "/MediaBox [0 0 612 792] /Rotate 180 /Resources << /Font << >> >>");
  auto doc = Document::open_bytes(b.bytes());
  ASSERT_TRUE(doc) << doc.error().message;
  ASSERT_EQ(doc->page_count(), 3u);
  auto p0 = doc->page(0);
  ASSERT_TRUE(p0 && p0->media_box);
  EXPECT_EQ(*p0->media_box, (Rect{0, 0, 200, 100}));
  // Page 0 has no /Rotate of its own and takes 180 from the page tree node; page 1's own 90 wins
  // over it.
  EXPECT_EQ(p0->rotate, 180);
  EXPECT_TRUE(p0->resources.is_dict());
  auto p1 = doc->page(1);
  EXPECT_EQ(*p1->media_box, (Rect{0, 0, 612, 792}));
  EXPECT_EQ(p1->rotate, 90);
  ASSERT_TRUE(p1->crop_box);
  EXPECT_EQ(*p1->crop_box, (Rect{10, 10, 50, 50}));
  // Three pages have indexes 0 to 2, so 3 is the first one refused.
  EXPECT_FALSE(doc->page(3));
}

TEST(DocumentOpen, MissingMediaBoxIsReportedAsAbsent) {
  auto doc = Document::open_bytes(PdfBuilder::with_pages({""}).bytes());
  ASSERT_TRUE(doc);
  EXPECT_FALSE(doc->page(0)->media_box);
}

TEST(DocumentOpen, PageTreeCycleIsWalkedOnce) {
  PdfBuilder b;
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  // The /Count entries say 3 and 2 while the expected result is 2, so the number of pages comes
  // from walking /Kids.
  b.object(2, "<< /Type /Pages /Kids [3 0 R 2 0 R 4 0 R] /Count 3 >>");
  b.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>");
  b.object(4, "<< /Type /Pages /Kids [2 0 R 3 0 R] /Count 2 >>");
  auto doc = Document::open_bytes(b.bytes());
  ASSERT_TRUE(doc);
  // Node 2 below itself (twice) is a cycle and skipped; page 3 is listed by node 2 and by node
  // 4, two pages.
  EXPECT_EQ(doc->page_count(), 2u);
}

TEST(DocumentOpen, RefusesWhatIsNotAPdf) {
  struct Case {
    const char* name;
    std::string text;
  };
  // A correct header alone is not enough: without any objects the file is as invalid as plain
  // text.
  const Case cases[] = {
      {"text", "hello, this is not a PDF file\n"},
      {"empty", ""},
      {"header only", "%PDF-1.7\n"},
      {"png", "\x89PNG\r\n\x1a\n0000000000000000"},
  };
  for (const Case& c : cases) {
    auto doc = Document::open_bytes(text_bytes(c.text));
    ASSERT_FALSE(doc) << c.name;
    EXPECT_EQ(doc.error().kind, PdfErrorKind::Invalid) << c.name;
  }
}

TEST(DocumentOpen, MissingFileIsNotFound) {
  auto doc = Document::open_file("/nonexistent/dir/file.pdf");
  ASSERT_FALSE(doc);
  EXPECT_EQ(doc.error().kind, PdfErrorKind::NotFound);
  // A directory exists but is no file to read, and it gets the same error kind as a missing path.
  auto dir = Document::open_file(std::filesystem::temp_directory_path());
  ASSERT_FALSE(dir);
  EXPECT_EQ(dir.error().kind, PdfErrorKind::NotFound);
}

TEST(DocumentOpen, ReaderWarningsGoToTheSinkNotStderr) {
  // A wrong xref offset makes the reader repair the file and say so.
  std::string text = PdfBuilder::with_pages({"/MediaBox [0 0 10 10]"}).build();
  // rfind takes the last startxref, the one a reader starts from; the offset 9 put after it does
  // not lead to the table.
  const auto pos = text.rfind("startxref\n");
  text = text.substr(0, pos) + "startxref\n9\n%%EOF\n";
  CollectingWarningSink sink;
  {
    ScopedWarningSink scope(sink);
    ::testing::internal::CaptureStderr();
    auto doc = Document::open_bytes(text_bytes(text));
    // The capture ends before the first ASSERT, since a failed one returns at once and would leave
    // stderr captured.
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(doc);
    EXPECT_TRUE(doc->repaired());
    EXPECT_EQ(doc->page_count(), 1u);
    EXPECT_EQ(err, "");
  }
  // The message may come as a warning or as an error, so one filled list is enough. The sink
  // outlives its scope and can still be read here.
  EXPECT_FALSE(sink.warnings.empty() && sink.errors.empty());
}

TEST(DocumentOpen, DocumentsOpenOnSeveralThreads) {
  // The threads share one constant buffer and each opens its own document on it.
  auto bytes = PdfBuilder::with_pages({"/MediaBox [0 0 10 10]", ""}).bytes();
  std::vector<std::thread> threads;
  // Each thread adds only to its own slot, and the slots are read after the joins, so no lock is
  // needed.
  std::vector<std::size_t> counts(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 20; ++i) {
        auto doc = Document::open_bytes(bytes);
        if (doc) counts[t] += doc->page_count();
      }
    });
  }
  for (auto& th : threads) th.join();
  // 20 rounds of 2 pages make 40; a single failed open would leave the count lower.
  for (std::size_t c : counts) EXPECT_EQ(c, 40u);
}

// Encryption cases are made with qpdf, as the driver test does, when qpdf is installed.
class EncryptedFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v qpdf >/dev/null 2>&1") != 0) GTEST_SKIP() << "qpdf missing";
    // The process id keeps test processes that run at the same time out of each other's folder.
    dir_ =
        std::filesystem::temp_directory_path() / ("tunsel-pdf-enc-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    plain_ = dir_ / "plain.pdf";
    std::ofstream(plain_, std::ios::binary)
        << PdfBuilder::with_pages({"/MediaBox [0 0 100 50]"}).build();
  }
  // GoogleTest calls this after a skipped SetUp too; dir_ is then empty and nothing is removed.
  // The error_code form does not throw when a removal fails.
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  // The quotes keep an empty user password as an argument of its own. They also mean that neither
  // the password nor the path may hold a single quote.
  std::filesystem::path encrypt(const std::string& user, const std::string& name) {
    auto out = dir_ / name;
    std::string cmd = "qpdf --encrypt '" + user + "' owner 256 -- '" + plain_.string() + "' '" +
                      out.string() + "' 2>/dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    return out;
  }
  std::filesystem::path dir_, plain_;
};

TEST_F(EncryptedFiles, UserPasswordIsRefusedAndEmptyPasswordOpens) {
  auto locked = Document::open_file(encrypt("secret", "locked.pdf"));
  ASSERT_FALSE(locked);
  EXPECT_EQ(locked.error().kind, PdfErrorKind::Encrypted);
  EXPECT_EQ(locked.error().message, "PasswordProtected");

  // An empty user password needs no asking: the file opens, yet still reports itself as encrypted.
  auto open = Document::open_file(encrypt("", "open.pdf"));
  ASSERT_TRUE(open) << open.error().message;
  EXPECT_TRUE(open->encrypted());
  ASSERT_EQ(open->page_count(), 1u);
  EXPECT_EQ(*open->page(0)->media_box, (Rect{0, 0, 100, 50}));
}

}  // namespace
}  // namespace tunsel::platform::pdf
