// The marks session on files built in memory: the marked revision reads back as the next run's
// earlier marks, marking again replaces them byte for byte, content that cannot be checked or
// is broken, and how little of a large file a run reads.
#include "tunsel-grommet/marks_session.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/pdf_builder.h"
#include "support/requests.h"

namespace tunsel::grommet {
namespace {

using namespace testing;

constexpr double kPtPerMm = 72 / 25.4;

// Pages of 300 x 200 mm, each with its own content stream; `extra` objects start at 100.
std::string banner(const std::vector<std::string>& contents,
                   const std::map<std::uint32_t, std::string>& extra = {},
                   const std::string& content_entries = "") {
  PdfBuilder b;
  std::string kids;
  for (std::size_t i = 0; i < contents.size(); ++i) {
    const std::uint32_t page = static_cast<std::uint32_t>(3 + 2 * i);
    kids += fmt::format("{} 0 R ", page);
    b.object(page, fmt::format("<< /Type /Page /Parent 2 0 R /Resources << /XObject << /Im 100 "
                               "0 R >> >> /Contents {} 0 R >>",
                               page + 1));
    b.stream(page + 1, content_entries, contents[i]);
  }
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.object(2, fmt::format("<< /Type /Pages /Kids [{}] /Count {} /MediaBox [0 0 {} {}] >>", kids,
                          contents.size(), 300 * kPtPerMm, 200 * kPtPerMm));
  if (!extra.contains(100)) b.object(100, "<< >>");
  for (const auto& [n, body] : extra) b.object(n, body);
  return b.build();
}

std::expected<GrommetSessionResult, GrommetError> session(
    std::string bytes, GrommetRequest request = top_edge_request()) {
  return grommet_session(memory_source(std::move(bytes)), std::move(request), std::nullopt, {});
}

std::string codes(const std::vector<Issue>& issues) {
  std::string out;
  for (const Issue& issue : issues) out += issue.to_json().dump() + " ";
  return out;
}

TEST(MarksSession, MarkingAgainReplacesTheEarlierMarks) {
  const std::string input = banner({"0 0 m 10 10 l S", "Q Q 0 0 m 1 1 l S"});
  auto first = session(input);
  ASSERT_TRUE(first) << first.error().code << ": " << first.error().message;
  EXPECT_EQ(first->base_length, input.size());
  EXPECT_EQ(first->total_count, 8u);
  EXPECT_FALSE(first->inspection.earlier_marks);
  ASSERT_TRUE(first->page_plans);
  EXPECT_EQ(first->page_plans->frames.size(), 2u);
  EXPECT_EQ(first->update_hash, md5_hex(first->appended));
  EXPECT_EQ(first->request_hash, md5_hex(request_json(first->request)));
  // The second page restores two states it never saved: its prefix stream saves three.
  EXPECT_NE(first->appended.find("stream\n\nq\nq\nq\n\nendstream"), std::string::npos);

  const std::string output = input + first->appended;
  auto again = session(output);
  ASSERT_TRUE(again) << again.error().message;
  EXPECT_TRUE(again->inspection.earlier_marks);
  EXPECT_EQ(again->base_length, input.size());
  EXPECT_EQ(again->appended, first->appended);
  EXPECT_NE(codes(again->inspection.warnings).find("marksReplaced"), std::string::npos);
  EXPECT_NE(codes(again->warnings).find("marksReplaced"), std::string::npos);

  // Another change after the marks is refused.
  auto changed = session(append_info_update(output));
  ASSERT_FALSE(changed);
  EXPECT_EQ(changed.error().code, "marks-then-changes");
}

TEST(MarksSession, ContentThatCannotBeCheckedOrIsBroken) {
  auto hex = session(banner({"30203020"}, {}, "/Filter /ASCIIHexDecode"));
  ASSERT_TRUE(hex) << hex.error().message;
  EXPECT_NE(codes(hex->warnings).find(R"({"code":"contentNotChecked","values":{"pages":"1"}})"),
            std::string::npos)
      << codes(hex->warnings);
  EXPECT_TRUE(codes(hex->warnings).ends_with(R"("pages":"1"}} )"));

  auto broken = session(banner({"0 0 m 10 10 l S", "(open string"}));
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().code, "broken-content");
  EXPECT_EQ(broken.error().details["page"], 2);
}

TEST(MarksSession, ShortsTheFingerprintPageList) {
  std::vector<PageRecord> pages(203);
  for (std::size_t i = 0; i < pages.size(); ++i)
    pages[i].page = {static_cast<std::uint32_t>(i + 10), 0};
  pages[1].location.in_object_stream = true;
  pages[1].location.stream = 7;
  pages[2].location.in_object_stream = true;
  pages[2].location.stream = 7;
  const auto list = fingerprint_page_list(pages);
  EXPECT_EQ(list.size(), 199u);
  EXPECT_EQ(list[1], (ObjRef{11, 0}));
  EXPECT_EQ(list[2], (ObjRef{13, 0}));
}

TEST(MarksSession, ReadsOnlyTheStructureOfALargeFile) {
  // Two pages sharing a 24 MiB uncompressed image: none of its data is needed.
  const std::string image =
      "<< /Type /XObject /Subtype /Image /Width 4096 /Height 2048 "
      "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Length 25165824 >>\n"
      "stream\n" +
      std::string(25165824, '\x7f') + "\nendstream";
  const std::string input = banner({"q /Im Do Q", "q /Im Do Q"}, {{100, image}});
  auto result = session(input);
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_LT(result->reads.bytes_read, 2u << 20);
  EXPECT_GT(result->reads.bytes_read, 65536u);  // the end, read for startxref and the fingerprint
}

}  // namespace
}  // namespace tunsel::grommet
