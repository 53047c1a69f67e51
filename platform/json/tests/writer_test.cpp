/*
 * Checks the exact bytes that the JSON writer produces. Numbers and layouts are built as Json
 * values and printed by write_compact or write_pretty, while string escaping is tested directly
 * through quote_string.
 */
#include "platform/json/writer.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace tunsel::platform::json {
namespace {

struct NumberCase {
  double value;
  const char* text;
};

// Whole doubles keep ".0", which tells them from integers. Very large and very small values switch
// to an exponent: 9999999999999998.0 is written out but 1e16 becomes 1e+16, and 0.00001 is written
// out but 1e-7 is not. NaN and the infinities have no JSON form and become null.
TEST(JsonWriter, DoubleForms) {
  const NumberCase cases[] = {
      {300.0, "300.0"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {0.1, "0.1"},
      {0.00001, "0.00001"},
      {1e-7, "1e-7"},
      {1.5e16, "1.5e+16"},
      {1e100, "1e+100"},
      {9999999999999998.0, "9999999999999998.0"},
      {1e16, "1e+16"},
      {-2.5, "-2.5"},
      {123.456, "123.456"},
      {0.000012345, "0.000012345"},
      {static_cast<double>(0.1f), "0.10000000149011612"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(write_compact(Json(c.value)), c.text) << c.text;
}

// Widening 0.1f directly prints 0.10000000149011612, as the table above shows. Going through
// single_for_file gives the short form of the float instead.
TEST(JsonWriter, SingleFieldsForFilesPrintTheirShortestForm) {
  EXPECT_EQ(write_compact(Json(single_for_file(0.1f))), "0.1");
  EXPECT_EQ(write_compact(Json(single_for_file(std::nanf("")))), "null");
}

TEST(JsonWriter, IntegersArePlainDigits) {
  EXPECT_EQ(write_compact(Json(3)), "3");
  EXPECT_EQ(write_compact(Json(-4)), "-4");
  EXPECT_EQ(write_compact(Json(18446744073709551615ull)), "18446744073709551615");
}

TEST(JsonWriter, StringEscapes) {
  EXPECT_EQ(quote_string("a\"b\\c/d"), R"("a\"b\\c/d")");
  EXPECT_EQ(quote_string("\b\t\n\f\r"), R"("\b\t\n\f\r")");
  // The explicit length takes exactly the two control bytes, which have no short escape and so get
  // four hex digits.
  EXPECT_EQ(quote_string(std::string("\x01\x1f", 2)), R"("\u0001\u001f")");
  EXPECT_EQ(quote_string("tab\tż"), "\"tab\\tż\"");
  // Invalid UTF-8 (a lone continuation byte, a truncated sequence, an overlong form, a
  // surrogate) becomes U+FFFD instead of failing.
  EXPECT_EQ(quote_string("a\x80z"), "\"a\xEF\xBF\xBDz\"");
  EXPECT_EQ(quote_string("\xC5"), "\"\xEF\xBF\xBD\"");
  // Each byte of the overlong form is replaced separately, giving two replacement characters, and
  // the three surrogate bytes below give three.
  EXPECT_EQ(quote_string("\xC0\xAF"), "\"\xEF\xBF\xBD\xEF\xBF\xBD\"");
  EXPECT_EQ(quote_string("\xED\xA0\x80"), "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"");
}

// The keys are added as schema, b, a, so sorted output would fail. Empty containers stay on one
// line, and neither layout ends with a newline.
TEST(JsonWriter, PrettyLayoutKeepsKeyOrder) {
  Json value = Json::object();
  value["schema"] = "tunsel.test/1";
  value["b"] = Json::array({1, 2.0});
  value["a"] = Json::object();
  value["empty"] = Json::array();
  value["nested"] = {{"x", nullptr}, {"y", true}};
  EXPECT_EQ(write_pretty(value),
            "{\n"
            "  \"schema\": \"tunsel.test/1\",\n"
            "  \"b\": [\n"
            "    1,\n"
            "    2.0\n"
            "  ],\n"
            "  \"a\": {},\n"
            "  \"empty\": [],\n"
            "  \"nested\": {\n"
            "    \"x\": null,\n"
            "    \"y\": true\n"
            "  }\n"
            "}");
  EXPECT_EQ(
      write_compact(value),
      R"({"schema":"tunsel.test/1","b":[1,2.0],"a":{},"empty":[],"nested":{"x":null,"y":true}})");
}

}  // namespace
}  // namespace tunsel::platform::json
