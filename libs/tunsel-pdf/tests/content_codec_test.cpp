// Content streams read into operations and written back: the forms that must come back as they
// stood, the refusals, inline images, and the written form of each kind of operand.
#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tunsel-pdf/content/content_encoder.h"
#include "tunsel-pdf/content/content_tokenizer.h"
#include "tunsel-pdf/limits.h"

namespace tunsel::pdf {
namespace {

std::string round_trip(const std::string& content) {
  auto operations = parse_page_content(content);
  if (!operations) return "refused: " + operations.error().message;
  auto bytes = encode_content_operations(*operations);
  if (!bytes) return "not encoded: " + bytes.error().message;
  return *bytes;
}

TEST(ContentCodec, FormsComeBackAsWritten) {
  struct Case {
    std::string content;
    std::string encoded;
  };
  const Case cases[] = {
      {"/A#20B gs", "/A#20B gs"},  // bytes "A B"
      {"/A#23B gs", "/A#23B gs"},  // bytes "A#B": decoded once, escaped once
      {"/PANTONE#20185#20C cs", "/PANTONE#20185#20C cs"},
      {"/A#zz gs", "/A#23zz gs"},  // not an escape: the "#" is a byte of the name
      {"(a\\)b) Tj", "(a\\)b) Tj"},
      {"(x(y)z) Tj", "(x(y)z) Tj"},
      {"(a\\\\b\\r\\101\\n) Tj", "(a\\\\b\\rA\n) Tj"},
      {"(line\\\ncontinued) Tj", "(linecontinued) Tj"},
      {"<41> Tj", "<41> Tj"},
      {"<4 1 5> Tj", "<4150> Tj"},
      {"<abcd> Tj", "<ABCD> Tj"},
      {"[1 /N (s)] 0 d", "[1 /N (s)] 0 d"},
      {"[ ] 0 d", "[] 0 d"},
      {"0.0000001 w", "0.0000001 w"},
      {"-0 w", "-0 w"},
      {"-0.0 w", "-0 w"},
      {"0.1 w 2.0 w +3 w", "0.1 w\n2 w\n3 w"},
      {"1.50 0 0 1 .5 -.25 cm", "1.5 0 0 1 0.5 -0.25 cm"},
      // Past 64 bits: a real. A large real has as many digits whichever way it is written; the
      // exact value of the float is the one nearest to it.
      {"99999999999999999999 w", "100000002004087734272 w"},
      {"falsex", "falsex"},
      {"false f true n null x", "false f\ntrue n\nnull x"},
      {"/Name1/Name2 Tf", "/Name1 /Name2 Tf"},
      {"/P <</MCID 3/T (x)>> BDC EMC", "/P <</MCID 3/T (x)>> BDC\nEMC"},
      {"q\n1 0 0 1 10 20 cm\n/Fm0 Do\nQ", "q\n1 0 0 1 10 20 cm\n/Fm0 Do\nQ"},
      {"% comment only\n", ""},
      {"q % note\r\nQ", "q\nQ"},
      {"", ""},
      {" \t\r\n\f", ""},
      {"0 0 1 rg\xC3\xA9", "0 0 1 rg\xC3\xA9"},  // a UTF-8 operator stays
  };
  for (const Case& c : cases) EXPECT_EQ(round_trip(c.content), c.encoded) << c.content;
}

TEST(ContentCodec, NamesHoldTheirDecodedBytes) {
  auto operations = parse_page_content("/A#20B gs /A#23B gs");
  ASSERT_TRUE(operations);
  ASSERT_EQ(operations->size(), 2u);
  EXPECT_EQ(*(*operations)[0].operands[0].name(), "A B");
  EXPECT_EQ(*(*operations)[1].operands[0].name(), "A#B");
}

TEST(ContentCodec, RefusesWhatDoesNotSplitIntoOperations) {
  const std::string nested_past(limits::kMaxOperandNesting + 1, '[');
  const std::string closed_past =
      nested_past + std::string(limits::kMaxOperandNesting + 1, ']') + " 0 d";
  const std::string cases[] = {
      "1 0 0 1 0 0",  // operands without an operator
      "q ) Q",        // a stray ")"
      "q } Q",
      "q ] Q",
      "q > Q",
      "(abc Tj",          // unterminated string
      "<4G> Tj",          // not hexadecimal
      "[1 2 d",           // unterminated array
      "<< /A >> BDC",     // a key without its value
      "<< 1 2 >> BDC",    // a key that is not a name
      "\xFF\xFE op",      // not UTF-8
      "\xED\xA0\x80 op",  // a surrogate
      "1e5 w",
      "--1 w",
      "1.2.3 w",
      "- w",
      ". w",
      closed_past,
      "1 BI /W 1 ID x EI",  // BI takes no operands
      "BI /W 1 ID",         // no data
      "BI /W 1 IDx EI",     // no white space after ID
      "BI /W 1 ID xyz",     // no EI
      "BI W 1 ID x EI",     // a key that is not a name
  };
  for (const std::string& content : cases) {
    auto operations = parse_page_content(content);
    ASSERT_FALSE(operations) << content;
    EXPECT_EQ(operations.error().code, "unsupported-content");
    EXPECT_EQ(operations.error().message, "Cannot parse the complete PDF content stream safely.");
  }
  const std::string nested_at(limits::kMaxOperandNesting, '[');
  EXPECT_TRUE(
      parse_page_content(nested_at + std::string(limits::kMaxOperandNesting, ']') + " 0 d"));
}

const ContentDict& image_dict(const std::vector<ContentOperation>& operations, std::size_t at) {
  EXPECT_EQ(operations.at(at).op, "BI");
  EXPECT_EQ(operations.at(at).operands.size(), 1u);
  return operations.at(at).operands.at(0).stream()->dict;
}

std::string written(const ContentObject& object) {
  std::string out;
  EXPECT_TRUE(append_content_object(out, object));
  return out;
}

TEST(ContentCodec, InlineImageTakesFullKeys) {
  auto operations =
      parse_page_content("q BI /CS /G /F /Fl /BPC 8 /W 2 /H 2 ID \x01\x02\xFF\x04\nEI Q");
  ASSERT_TRUE(operations);
  ASSERT_EQ(operations->size(), 3u);
  const ContentStream& image = *(*operations)[1].operands[0].stream();
  EXPECT_EQ(written(ContentObject{image.dict}),
            "<</ColorSpace /DeviceGray/Filter /FlateDecode/BitsPerComponent 8/Width 2/Height 2"
            "/Type /XObject/Subtype /Image/Length 5>>");
  EXPECT_EQ(image.data, "\x01\x02\xFF\x04\n");
  EXPECT_EQ((*operations)[2].op, "Q");
}

TEST(ContentCodec, InlineImageValues) {
  struct Case {
    std::string content;
    std::string dict;
  };
  const Case cases[] = {
      {"BI ID x EI", "<</Type /XObject/Subtype /Image/Length 2>>"},
      {"BI /W 2 /Width 3 ID x EI", "<</Width 2/Type /XObject/Subtype /Image/Length 2>>"},
      {"BI /CS [/I /RGB 1 <FF000000FF00>] /F [/AHx /Fl] /DP <</K /Fl>> ID x EI",
       "<</ColorSpace [/Indexed /DeviceRGB 1 <FF000000FF00>]/Filter [/ASCIIHexDecode "
       "/FlateDecode]/DecodeParms <</K /Fl>>/Type /XObject/Subtype /Image/Length 2>>"},
      {"BI /CS /CS0 /IM true /I false /D [1 0] /L 9 ID\r\nx EI",
       "<</ColorSpace /CS0/ImageMask true/Interpolate false/Decode [1 0]/L 9/Type /XObject"
       "/Subtype /Image/Length 2>>"},
  };
  for (const Case& c : cases) {
    auto operations = parse_page_content(c.content);
    ASSERT_TRUE(operations) << c.content;
    EXPECT_EQ(written(ContentObject{image_dict(*operations, 0)}), c.dict) << c.content;
  }
}

TEST(ContentCodec, InlineImageDataMayHoldEI) {
  struct Case {
    std::string content;
    std::string data;
    std::size_t operations;
  };
  const Case cases[] = {
      // Binary bytes behind the first EI: it lies inside the data.
      {"BI /W 1 ID ab EI \x85\x86 EI Q", "ab EI \x85\x86 ", 2},
      // What follows the first EI is no content (a four-letter operator).
      {"BI /W 1 ID ab EI zzzz yy EI Q", "ab EI zzzz yy ", 2},
      // An EI glued to other bytes is no end.
      {"BI /W 1 ID abEIx EI", "abEIx ", 1},
      {"BI /W 1 ID ab EI", "ab ", 1},
      {"BI /W 1 ID ab EI 1 0 0 1 0 0 cm BI /W 1 ID c EI", "ab ", 3},
  };
  for (const Case& c : cases) {
    auto operations = parse_page_content(c.content);
    ASSERT_TRUE(operations) << c.content;
    EXPECT_EQ((*operations)[0].operands[0].stream()->data, c.data) << c.content;
    EXPECT_EQ(operations->size(), c.operations) << c.content;
  }
}

TEST(ContentEncoder, WrittenForms) {
  struct Case {
    ContentObject object;
    std::string written;
  };
  const Case cases[] = {
      {content_name("AB "), "/AB#20"},
      {content_name("a/b(#)%\x7F\xC3"), "/a#2Fb#28#23#29#25#7F#C3"},
      {content_real(0.1f), "0.1"},
      {content_real(2.0f), "2"},
      {content_real(-0.0f), "-0"},
      {content_real(1e-7f), "0.0000001"},
      {content_real(1e30f), "1000000015047466219876688855040"},
      {content_int(-42), "-42"},
      {ContentObject{ContentString{")", StringForm::Literal}}, "(\\))"},
      {ContentObject{ContentString{"()", StringForm::Literal}}, "(())"},
      {ContentObject{ContentString{"(a)(", StringForm::Literal}}, "((a)\\()"},
      {ContentObject{ContentString{")(", StringForm::Literal}}, "(\\)\\()"},
      {ContentObject{ContentString{"\\\r\n", StringForm::Literal}}, "(\\\\\\r\n)"},
      {ContentObject{ContentString{"\xAB\x01", StringForm::Hexadecimal}}, "<AB01>"},
      {ContentObject{ContentArray{content_int(1), ContentObject{}, ContentObject{true}}},
       "[1 null true]"},
      {ContentObject{ContentDict{{"XObject", ContentObject{ContentReference{12, 0}}},
                                 {"A", ContentObject{ContentArray{}}}}},
       "<</XObject 12 0 R/A []>>"},
  };
  for (const Case& c : cases) EXPECT_EQ(written(c.object), c.written) << c.written;
}

TEST(ContentEncoder, OperationsOneALine) {
  const ContentOperation operations[] = {{"q", {}},
                                         {"cm",
                                          {content_int(1), content_int(0), content_int(0),
                                           content_int(1), content_int(10), content_int(20)}},
                                         {"Do", {content_name("Fm0")}},
                                         {"Q", {}}};
  EXPECT_EQ(encode_content_operations(operations), "q\n1 0 0 1 10 20 cm\n/Fm0 Do\nQ");
  const ContentOperation re[] = {
      {"re", {content_int(0), content_int(0), content_real(595.5f), content_int(842)}}};
  EXPECT_EQ(encode_content_operations(re), "0 0 595.5 842 re");
  EXPECT_EQ(encode_content_operations({}), "");
}

TEST(ContentEncoder, RefusesWhatContentCannotHold) {
  ContentObject deep{ContentArray{}};
  for (std::size_t i = 0; i < limits::kMaxOperandNesting; ++i) {
    deep = ContentObject{ContentArray{std::move(deep)}};
  }
  const ContentObject cases[] = {
      content_real(std::numeric_limits<float>::infinity()),
      content_real(std::numeric_limits<float>::quiet_NaN()),
      ContentObject{ContentStream{}},
      deep,
  };
  for (const ContentObject& operand : cases) {
    const ContentOperation operation{"x", {operand}};
    auto bytes = encode_content_operations(std::span(&operation, 1));
    ASSERT_FALSE(bytes);
    EXPECT_EQ(bytes.error().code, "write-failed");
  }
}

// Every real is written as std::to_chars writes it in fixed form (the shortest text, the nearest
// of those), and reads back as the same single-precision value: random bit patterns, and the
// short decimals that content is made of.
TEST(ContentEncoder, RealsAreShortestAndReadBackBitForBit) {
  std::mt19937 random(7);
  std::vector<float> values;
  for (int i = 0; i < 20000; ++i) {
    const float value = std::bit_cast<float>(static_cast<std::uint32_t>(random()));
    if (std::isfinite(value)) values.push_back(value);
    const auto decimals = static_cast<int>(random() % 6);
    values.push_back(static_cast<float>(static_cast<std::int32_t>(random() % 2000001) - 1000000) /
                     static_cast<float>(std::pow(10.0, decimals)));
  }
  std::vector<ContentOperation> operations;
  for (const float value : values) operations.push_back({"w", {content_real(value)}});
  auto bytes = encode_content_operations(operations);
  ASSERT_TRUE(bytes);
  std::size_t line_begin = 0;
  for (const float value : values) {
    const std::size_t line_end = std::min(bytes->find('\n', line_begin), bytes->size());
    char text[64];
    const char* end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed).ptr;
    ASSERT_EQ(bytes->substr(line_begin, line_end - line_begin),
              std::string(text, static_cast<std::size_t>(end - text)) + " w");
    line_begin = line_end + 1;
  }
  auto parsed = parse_page_content(*bytes);
  ASSERT_TRUE(parsed);
  ASSERT_EQ(parsed->size(), operations.size());
  for (std::size_t i = 0; i < operations.size(); ++i) {
    const auto& value = (*parsed)[i].operands[0].value;
    // An integral real reads back as an integer of the same value.
    const float back = std::holds_alternative<float>(value)
                           ? std::get<float>(value)
                           : static_cast<float>(std::get<std::int64_t>(value));
    ASSERT_EQ(back, values[i]) << i;
  }
}

}  // namespace
}  // namespace tunsel::pdf
