// Editable documents read from their file: the saves give what the same edits on the bytes in
// memory give, and a file that changes under the reader is an error.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/pdf/edit_document.h"
#include "platform/pdf/edit_object.h"
#include "support/pdf_builder.h"
#include "support/temp_folder.h"

namespace tunsel::platform::pdf {
namespace {

using testing::PdfBuilder;
using testing::TempFolder;

class EditDocumentFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // A stream of 2.5 MiB puts the end of the file past two whole pieces of the copy.
    PdfBuilder b = PdfBuilder::with_pages({"/MediaBox [0 0 10 10] /Contents 4 0 R"});
    b.stream(4, "", std::string((5u << 20) / 2, '%'));
    original_ = b.build();
    input_ = dir_.write("in.pdf", original_);
  }

  TempFolder dir_;
  std::filesystem::path input_;
  std::string original_;
};

TEST_F(EditDocumentFile, SavesTheBytesThatTheSameEditsInMemoryGive) {
  auto in_memory = EditDocument::open_bytes(
      std::make_shared<const std::vector<std::uint8_t>>(original_.begin(), original_.end()));
  auto from_file = EditDocument::open_file(input_);
  ASSERT_TRUE(in_memory && from_file);
  EXPECT_EQ(from_file->original_size(), original_.size());
  auto head = from_file->original_head(8);
  ASSERT_TRUE(head);
  EXPECT_EQ(std::string(head->begin(), head->end()), original_.substr(0, 8));

  ASSERT_TRUE(from_file->write_original_to(dir_ / "copy.pdf"));
  EXPECT_EQ(TempFolder::read(dir_ / "copy.pdf"), original_);

  for (EditDocument* doc : {&*in_memory, &*from_file}) {
    ASSERT_TRUE(set_entry(doc->reference({3, 0}), "Rotate", int_object(90)));
  }
  auto expected = in_memory->write_incremental();
  ASSERT_TRUE(expected) << expected.error().message;
  // Written over a file that was there, which is emptied first.
  dir_.write("out.pdf", "left over");
  auto written = from_file->write_incremental_to(dir_ / "out.pdf");
  ASSERT_TRUE(written) << written.error().message;
  EXPECT_EQ(TempFolder::read(dir_ / "out.pdf"), std::string(expected->begin(), expected->end()));
  EXPECT_EQ(TempFolder::read(input_), original_);  // the input is only read
}

TEST_F(EditDocumentFile, AFileCutShortAfterOpeningIsAnError) {
  auto doc = EditDocument::open_file(input_);
  ASSERT_TRUE(doc);
  ASSERT_TRUE(set_entry(doc->reference({3, 0}), "Rotate", int_object(90)));
  std::filesystem::resize_file(input_, original_.size() / 2);
  const auto copied = doc->write_original_to(dir_ / "copy.pdf");
  ASSERT_FALSE(copied);
  EXPECT_EQ(copied.error().kind, PdfErrorKind::Io);
  EXPECT_FALSE(doc->write_incremental_to(dir_ / "out.pdf"));
  EXPECT_FALSE(doc->write_incremental());
}

}  // namespace
}  // namespace tunsel::platform::pdf
