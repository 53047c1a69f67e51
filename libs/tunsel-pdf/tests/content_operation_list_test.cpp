// The compact operation list against the object model: the same operations, the same bytes
// written back, the same refusals, and copies between lists that keep every operand.
#include "tunsel-pdf/content/content_operation_list.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tunsel-pdf/content/content_encoder.h"
#include "tunsel-pdf/content/content_tokenizer.h"

namespace tunsel::pdf {
namespace {

const std::string kContents[] = {
    "/A#20B gs /A#23B gs /A#zz gs",
    "(a\\)b) Tj (x(y)z) Tj (a\\\\b\\r\\101\\n) Tj (line\\\ncontinued) Tj <4 1 5> Tj <abcd> Tj",
    "[1 /N (s) <41> true null -0.5] 0 d [ ] 0 d",
    "[(A) -120 (B) 3.5 <0041>] TJ",
    "[[1 2] 3] 0 d [<< /A 1 >> 2] 0 d",  // arrays that hold containers
    "/P <</MCID 3/T (x)>> BDC EMC /OC /oc1 BDC EMC",
    "0.0000001 w -0 w -0.0 w 0.1 w 2.0 w +3 w 99999999999999999999 w 12345678901 w",
    "1.50 0 0 1 .5 -.25 cm 10 20 m 30 40 l 1 2 3 4 5 6 c 1 2 3 4 v 1 2 3 4 y h 0 0 10 10 re f*",
    "false f true n null x falsex /Name1/Name2 Tf",
    "q BI /W 2 /H 1 /BPC 8 /CS /G /F /AHx ID 00ff> EI Q",
    "0 0 1 rg\xC3\xA9 % comment\r\nQ",
    "",
};

TEST(ContentOperationList, MatchesTheObjectModel) {
  for (const std::string& content : kContents) {
    auto objects = parse_page_content(content);
    auto list = parse_content_operations(content);
    ASSERT_TRUE(objects) << content;
    ASSERT_TRUE(list) << content;
    ASSERT_EQ(list->size(), objects->size()) << content;
    for (std::size_t i = 0; i < list->size(); ++i)
      EXPECT_EQ(list->operation(i), (*objects)[i]) << content << " at " << i;
    // Content cannot hold a stream: the inline image is left to the object-model check above.
    if (content.find("BI") != std::string::npos) continue;
    auto from_objects = encode_content_operations(*objects);
    auto from_list = encode_content_operations(*list);
    ASSERT_TRUE(from_objects && from_list) << content;
    EXPECT_EQ(*from_list, *from_objects) << content;
  }
}

TEST(ContentOperationList, RefusesLikeTheObjectModel) {
  const std::string cases[] = {"1 0 0 1 0 0",       "q ) Q",
                               "(abc Tj",           "[1 2 d",
                               "[(a) [1 d",         "<< /A >> BDC",
                               "\xFF\xFE op",       "1e5 w",
                               "1 BI /W 1 ID x EI", "[" + std::string(300, '[') + "] 0 d"};
  for (const std::string& content : cases) {
    auto list = parse_content_operations(content);
    ASSERT_FALSE(list) << content;
    EXPECT_EQ(list.error(), parse_page_content(content).error()) << content;
  }
}

// Content handed over in pieces reads as the whole bytes wherever the pieces end: inside a
// number, a name, an operator, a string, a comment or an inline image.
TEST(ContentOperationList, PiecesReadLikeTheWholeBytes) {
  std::vector<std::string> contents(std::begin(kContents), std::end(kContents));
  for (const char* refused : {"q ) Q", "(abc Tj", "1 0 0 1 0 0", "\xFF\xFE op"}) {
    contents.emplace_back(refused);
  }
  for (const std::string& content : contents) {
    auto whole = parse_content_operations(content);
    for (std::size_t piece = 1; piece <= 9; ++piece) {
      for (std::size_t batch : {1, 3}) {
        std::size_t handed = 0;
        const ContentPieces more = [&](std::string& out, std::size_t count) -> EditResult<bool> {
          const std::size_t n = std::min(count, content.size() - handed);
          out.append(content, handed, n);
          handed += n;
          return n > 0;
        };
        std::vector<ContentOperation> read;
        auto done = parse_content_in_batches(
            more, batch,
            [&](const ContentOperationList& list, std::size_t first) {
              EXPECT_EQ(first, read.size());
              for (std::size_t i = 0; i < list.size(); ++i) read.push_back(list.operation(i));
              return true;
            },
            piece);
        const std::string where = content + " in pieces of " + std::to_string(piece);
        if (!whole) {
          ASSERT_FALSE(done) << where;
          EXPECT_EQ(done.error(), whole.error()) << where;
          continue;
        }
        ASSERT_TRUE(done) << where;
        ASSERT_EQ(read.size(), whole->size()) << where;
        for (std::size_t i = 0; i < read.size(); ++i) {
          EXPECT_EQ(read[i], whole->operation(i)) << where << " at " << i;
        }
      }
    }
  }
  const ContentPieces failing = [](std::string& out, std::size_t) -> EditResult<bool> {
    if (!out.empty()) return edit_failure("unsupported-content", "cut short");
    out = "1 w 2 w ";
    return true;
  };
  auto cut = parse_content_in_batches(
      failing, 1, [](const ContentOperationList&, std::size_t) { return true; }, 4);
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.error().message, "cut short");
}

TEST(ContentOperationList, CopiesKeepEveryOperand) {
  auto list = parse_content_operations(kContents[1] + std::string(" ") + kContents[2] + " " +
                                       kContents[4] + " " + kContents[5]);
  ASSERT_TRUE(list);
  ContentOperationList copy;
  for (std::size_t i = 0; i < list->size(); ++i) copy.append_operation(*list, i);
  // Operand by operand, with a renamed first operand, from a list into itself.
  copy.add_name("New");
  copy.add_operand(copy, copy.operands(0).front());
  const std::size_t marked = list->size() - 4;  // "/P <<...>> BDC": its dictionary is boxed
  copy.add_operand(*list, list->operands(marked)[1]);
  copy.finish_operation("op");
  ASSERT_EQ(copy.size(), list->size() + 1);
  for (std::size_t i = 0; i < list->size(); ++i) EXPECT_EQ(copy.operation(i), list->operation(i));
  const ContentOperation last = copy.operation(list->size());
  ASSERT_EQ(last.operands.size(), 3u);
  EXPECT_EQ(*last.operands[0].name(), "New");
  EXPECT_EQ(last.operands[1], list->operation(0).operands[0]);
  EXPECT_EQ(last.operands[2], list->operation(marked).operands[1]);
  EXPECT_NE(last.operands[2].dict(), nullptr);
}

TEST(ContentOperationList, BuildsFromObjects) {
  auto objects = parse_page_content(kContents[2] + std::string(" ") + kContents[4]);
  ASSERT_TRUE(objects);
  ContentOperationList list;
  for (const ContentOperation& operation : *objects) list.append_operation(operation);
  ASSERT_EQ(list.size(), objects->size());
  for (std::size_t i = 0; i < list.size(); ++i) EXPECT_EQ(list.operation(i), (*objects)[i]);
  EXPECT_EQ(list.elements(list.operands(0).front()).size(), 7u);  // flat: one element each
  EXPECT_EQ(list.operands(2).front().kind, OperandKind::Boxed);   // holds an array
}

}  // namespace
}  // namespace tunsel::pdf
