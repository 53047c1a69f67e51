/*
 * Tests the content stream scanner, the plan derived from its result, and the check that decides
 * whether an EI really ends an inline image. Two helpers feed streams to a scanner and turn the
 * result into a short text, so that most cases are a single comparison. A randomized test feeds
 * the same content whole and in small chunks and expects equal results.
 */
#include "tunsel-grommet/strict/content_scan.h"

#include <random>

#include <gtest/gtest.h>

#include "platform/json/writer.h"

namespace tunsel::grommet {
namespace {

ScanResult scan(std::initializer_list<std::string_view> streams) {
  ContentScanner scanner;
  bool first = true;
  for (auto s : streams) {
    // Marks the boundary between two streams, so it runs before every stream except the first. The
    // last stream gets no finish() before scan_content().
    if (!first) scanner.finish();
    first = false;
    scanner.push_chunk(s);
  }
  return scanner.scan_content();
}

// "ok" only means that no error is reported; the depth may still be off zero and operators may be
// left open, as the table below shows.
std::string verdict(const ScanResult& r) {
  auto error = broken_content_error(r);
  return error ? error->message : "ok";
}

TEST(ContentScan, DepthsStagesAndScopes) {
  struct Case {
    // A C string, so a row cannot contain a zero byte.
    const char* content;
    const char* verdict;
    std::int64_t final_depth;
    std::uint64_t u, p;
    std::vector<std::string> closing;
  };
  // In each row p equals u + final_depth + 1: "q q" gives 0 + 2 + 1 = 3, and a lone surplus Q
  // gives 1 - 1 + 1 = 1. The second and third rows differ only in the painting after the surplus
  // Q, and that alone turns "ok" into unbalanced. Closing lines come innermost first, EMC before
  // ET.
  const Case cases[] = {
      {"q 1 0 0 RG Q Q 0 0 m 10 10 l S", "ok", -1, 1, 1, {}},
      {"1 0 0 RG Q 0 0 m 10 10 l S", "content scan: unbalanced (Neutral)", -1, 1, 1, {}},
      {"1 0 0 RG Q", "ok", -1, 1, 1, {}},
      {"q q", "ok", 2, 0, 3, {}},
      {"BT /F1 12 Tf (a) Tj", "ok", 0, 0, 1, {"ET"}},
      {"BT BMC", "ok", 0, 0, 1, {"EMC", "ET"}},
      {"0 0 m 1 1 l", "ok", 0, 0, 1, {"n"}},
      {"BT BT ET", "ok", 0, 0, 1, {}},
      {"BT BMC ET EMC", "ok", 0, 0, 1, {}},
      {"(abc", "content scan: openToken (InString)", 0, 0, 1, {}},
      {"<<", "content scan: openToken (InDict)", 0, 0, 1, {}},
      {"[1 2", "content scan: openToken (InArray)", 0, 0, 1, {}},
      {"<4142", "content scan: openToken (InHexString)", 0, 0, 1, {}},
      {"BI /W 1 ID \x80\x81", "content scan: openToken (InInlineImage)", 0, 0, 1, {}},
      {"BI /W 1 /H 1", "content scan: openToken (InInlineImage)", 0, 0, 1, {}},
      {"[/q Q] 12345678q Qabcdefghi 1Q", "ok", 0, 0, 1, {}},
      {"1 0 0 RG Q (Q) Tj", "content scan: unbalanced (Neutral)", -1, 1, 1, {}},
      {"% q\nq", "ok", 1, 0, 2, {}},
  };
  for (const auto& c : cases) {
    const ScanResult r = scan({c.content});
    EXPECT_EQ(verdict(r), c.verdict) << c.content;
    EXPECT_EQ(r.final_depth, c.final_depth) << c.content;
    const ContentPlan plan = ContentPlan::from_scan(r);
    EXPECT_EQ(plan.u, c.u) << c.content;
    EXPECT_EQ(plan.p, c.p) << c.content;
    EXPECT_EQ(plan.closing_lines, c.closing) << c.content;
  }
}

TEST(ContentScan, Limits) {
  std::string bx;
  for (int i = 0; i < 1025; ++i) bx += "BX ";
  EXPECT_EQ(verdict(scan({bx})), "content scan: limit (Neutral)");
  // Every bracket is closed, so only the nesting depth can cause the error. The pair of checks
  // pins the bound: 256 levels pass and 257 do not.
  const std::string deep = std::string(257, '[') + std::string(257, ']');
  EXPECT_EQ(verdict(scan({deep})), "content scan: limit (Neutral)");
  EXPECT_EQ(verdict(scan({std::string(256, '[') + std::string(256, ']')})), "ok");
}

TEST(ContentScan, InlineImageEnd) {
  // A space, EI, a space and a byte of 128 or more: image data goes on.
  EXPECT_EQ(verdict(scan({"q BI /W 1 ID \x01 EI \x90 more Q"})),
            "content scan: openToken (InInlineImage)");
  // A depth of 0 shows that the Q after EI was read as an operator and not as image data.
  const ScanResult ended = scan({"q BI /W 1 ID \x01\x02 EI Q "});
  EXPECT_EQ(verdict(ended), "ok");
  EXPECT_EQ(ended.final_depth, 0);
  // Nothing follows this EI, and the end of the content is enough to accept it.
  EXPECT_EQ(verdict(scan({"BI /W 1 ID \x01\x02 EI"})), "ok");
  // "1 0 cm" does not match cm's count, "Q" then ends the image.
  EXPECT_EQ(scan({"q BI ID x EI 1 0 cm q EI Q"}).final_depth, 1);
}

// A split is a token that touches the boundary on both sides. Whitespace on either side prevents
// it, and a string left open across the boundary counts as one.
TEST(ContentScan, StreamBoundaries) {
  EXPECT_TRUE(scan({"0 0 m B", "T"}).split);
  EXPECT_FALSE(scan({"0 0 m B ", "T"}).split);
  EXPECT_FALSE(scan({"0 0 m B", " T"}).split);
  EXPECT_TRUE(scan({"(abc", "def)"}).split);
}

TEST(ContentScan, GivesUpOnEndlessImageCandidates) {
  // Every " EI" is a candidate whose lookahead reads as content until a byte of 128 or more
  // rejects it, so each byte is examined again many times.
  std::string content = "BI /W 1 ID ";
  std::string block;
  // Each block is 62 bytes with 20 candidates, and the byte that rejects them stands at its end.
  for (int i = 0; i < 20; ++i) block += " EI";
  block += " \x90";
  while (content.size() < 300000) content += block;
  const ScanResult r = scan({content});
  // Giving up is not an error: the verdict is "ok" although the image never ends, and the plan
  // keeps p at 1.
  EXPECT_TRUE(r.gave_up);
  EXPECT_EQ(verdict(r), "ok");
  EXPECT_EQ(ContentPlan::from_scan(r).p, 1u);
}

// Below its work limit, the result does not depend on how the content is cut into chunks.
TEST(ContentScan, ResultDoesNotDependOnChunking) {
  // Unbalanced pieces such as "<<", "(" and "<4" are included so that error states are compared
  // too. Pieces without a trailing space can join with the next: "<4" and "1> " form one hex
  // string.
  const std::string pieces[] = {
      "q ",
      "Q ",
      "1 0 0 RG ",
      "0 0 m 1 1 l S ",
      "BT /F1 12 Tf (a\\)b(c)) Tj ET ",
      "<</A [1 2]>> BDC ",
      "EMC ",
      "BX ",
      "EX ",
      "[(x) 3 <41 42>] TJ ",
      "% comment q\n",
      "BI /W 2 /H 2 ID \x01\x02 EI Q ",
      "BI ID xx EI \x90 EI q ",
      "/Name#20x ",
      "abcdefghijk ",
      "<<",
      ">>",
      "[",
      "]",
      "(",
      ")",
      "<4",
      "1> ",
      "re ",
      "f* ",
      "n ",
      "\"",
      "' ",
      "cm ",
      "Do ",
  };
  // The fixed seed gives the same engine output on every run, so a failure can be repeated.
  std::mt19937 rng(12345);
  for (int round = 0; round < 300; ++round) {
    std::string content;
    const int parts = 1 + static_cast<int>(rng() % 40);
    for (int i = 0; i < parts; ++i) content += pieces[rng() % std::size(pieces)];
    ContentScanner whole;
    whole.push_chunk(content);
    // Comparing the JSON text covers every field that to_json() writes, not just the verdict.
    const std::string expected = platform::json::write_compact(whole.scan_content().to_json());
    ContentScanner cut;
    std::size_t at = 0;
    while (at < content.size()) {
      // Chunks of 1 to 7 bytes cut operators, strings and the bytes around EI at changing places.
      // substr shortens the last chunk, and at may then pass the end, which stops the loop.
      const std::size_t n = 1 + rng() % 7;
      cut.push_chunk(std::string_view(content).substr(at, n));
      at += n;
    }
    ASSERT_EQ(platform::json::write_compact(cut.scan_content().to_json()), expected) << content;
  }
}

// Feeds the bytes that follow an EI. Undecided means that more data is needed: " 1 0 cm" without
// final data could still continue, whereas a single space is accepted once it is marked as final.
TEST(EiCheck, Verdicts) {
  struct Case {
    const char* after;
    bool final_data;
    EiCheck::Verdict verdict;
  };
  using V = EiCheck::Verdict;
  const Case cases[] = {
      {" Q ", false, V::Accepted},
      {" 1 0 0 1 0 0 cm ", false, V::Accepted},
      {" \x90", false, V::Rejected},
      {" \x01", false, V::Rejected},
      {" )", false, V::Rejected},
      {" >a", false, V::Rejected},
      {" [1 2] 0 d ", false, V::Accepted},
      {" [0.5 g ", false, V::Rejected},
      {" xyz ", false, V::Rejected},
      {" ", true, V::Accepted},
      {" 1 0 cm", false, V::Undecided},
      {" 1 2 3 sc ", false, V::Accepted},
      {" 1 2 3 4 5 sc ", false, V::Undecided},
  };
  for (const auto& c : cases) {
    EiCheck check;
    check.reset();
    EXPECT_EQ(check.feed(c.after, c.final_data), c.verdict) << c.after;
  }
  std::string numbers;
  while (numbers.size() < 64) numbers += " 1";
  EiCheck check;
  check.reset();
  // The text holds 32 operands and no operator, yet 64 bytes of lookahead are enough for
  // acceptance even though the data is not final.
  EXPECT_EQ(check.feed(numbers.substr(0, 64), false), V::Accepted);
}

}  // namespace
}  // namespace tunsel::grommet
