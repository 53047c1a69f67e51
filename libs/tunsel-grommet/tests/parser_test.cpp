/*
 * Checks the parser that turns PDF text into values, from plain objects up to the "n g obj" form
 * with a stream behind it. Most tests run small inputs through a helper that folds the value and
 * the end position, or the error, into one string. The window flag tells the parser whether more
 * bytes may follow, which decides between an error and a request for more data. Further tests
 * cover the limits on nesting and item count, dictionary lookups, the search for references and
 * the reading of /Rotate.
 */
#include "tunsel-grommet/strict/parser.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace tunsel::grommet {
namespace {

// The parsed value as PDF text with the position after it, or the error.
std::string parse(std::string_view data, bool final_window = true) {
  Parser parser{Lexer(data, final_window)};
  auto value = parse_value(parser);
  if (!value) {
    // A value cut off at the end of a window that is not final is no syntax error; the caller can
    // retry with more bytes.
    if (value.error().kind == LexError::Kind::NeedMoreData) return "MORE";
    return "ERR " + syntax_error(value.error(), 0).message;
  }
  // The position shows whether tokens read ahead were given back.
  return fmt::format("{} @{}", to_pdf_text(*value), parser.lexer.position());
}

TEST(ObjectParser, Values) {
  struct Case {
    const char* input;
    bool final_window;
    const char* expected;
  };
  // A reference needs three tokens. When the third is not R, the result is the first integer and
  // the position returns to its end, so "1 0 obj" stops at 1. 4294967296 does not fit 32 bits and
  // 65536 does not fit 16, so neither can be part of a reference and the number stands alone. The
  // same "[1 2" is an error in a final window and a request for more data otherwise.
  const Case cases[] = {
      {"1 0 R", true, "1 0 R @5"},
      {"1 0 obj", true, "1 @1"},
      {"4294967296 0 R", true, "4294967296 @10"},
      {"1 65536 R", true, "1 @1"},
      {"-1 0 R", true, "-1 @2"},
      {"[1 2", true, "ERR unterminated array at byte 4"},
      {"[1 2", false, "MORE"},
      {"[1 (a) /N [true false null] << /K 1 0 R >>]", true,
       "[1 (a) /N [true false null] << /K 1 0 R >>] @43"},
      {"<< /A >>", true, "ERR missing dictionary value at byte 8"},
      {"<< /A", true, "ERR missing dictionary value at byte 5"},
      {"<< 1 2 >>", true, "ERR dictionary key is not a name at byte 4"},
      {"<< /A 1", true, "ERR unterminated dictionary at byte 7"},
      {"]", true, "ERR unexpected delimiter at byte 1"},
      {"{", true, "ERR unexpected delimiter at byte 1"},
      {"obj", true, "ERR unexpected keyword at byte 3"},
      {"", true, "ERR expected an object at byte 0"},
      {"3.5", true, "3.5 @3"},
  };
  for (const auto& c : cases) EXPECT_EQ(parse(c.input, c.final_window), c.expected) << c.input;
}

TEST(ObjectParser, NestingLimit) {
  const std::string ok = std::string(64, '[') + std::string(64, ']');
  EXPECT_EQ(parse(ok).substr(0, 3), "[[[");
  // The tails close the arrays, end the input, or add junk with an open string. The error is the
  // same for each, so it is raised at the 65th bracket, before the rest matters.
  for (const std::string& tail : {
           std::string(65, ']'),
           std::string(),
           std::string(" junk ("),
       }) {
    const std::string input = std::string(65, '[') + tail;
    Parser parser{Lexer(input, true)};
    auto value = parse_value(parser);
    ASSERT_FALSE(value);
    EXPECT_EQ(syntax_error(value.error(), 0).message, "objects nest deeper than 64 levels");
  }
  // Dictionaries and arrays count alike.
  std::string mixed;
  // Each round opens a dictionary and an array, so 33 rounds ask for 66 levels. With separate
  // counts of 33 each, the input would pass the limit.
  for (int i = 0; i < 33; ++i) mixed += "<< /A [";
  Parser parser{Lexer(mixed, true)};
  auto value = parse_value(parser);
  ASSERT_FALSE(value);
  EXPECT_EQ(value.error().kind, LexError::Kind::TooDeep);
}

TEST(ObjectParser, ItemLimitCoversAllLevels) {
  const auto items = [](std::size_t n) {
    std::string s = "[";
    for (std::size_t i = 0; i < n; ++i) s += "0 ";
    return s + "]";
  };
  {
    // Exactly the limit is still accepted; the next block adds one element.
    const std::string input = items(1048576);
    Parser parser{Lexer(input, true)};
    auto value = parse_value(parser);
    ASSERT_TRUE(value);
    EXPECT_EQ(value->as_array()->size(), 1048576u);
  }
  {
    const std::string input = items(1048577);
    Parser parser{Lexer(input, true)};
    auto value = parse_value(parser);
    ASSERT_FALSE(value);
    const StrictError e = syntax_error(value.error(), 0);
    EXPECT_EQ(e.kind, StrictErrorKind::LimitExceeded);
    EXPECT_EQ(e.message, "an object has more than 1048576 items");
  }
  {
    // 524288 elements in each of two nested arrays, plus the inner array itself and a dict entry.
    const std::string half = items(524288);
    // Cutting the first bracket off the second half puts its elements into the outer array, and
    // its last bracket closes that array. The closing ">>" is left out because the count passes
    // the limit before the parser gets there.
    const std::string input = "<< /A [" + half + " " + half.substr(1);
    Parser parser{Lexer(input, true)};
    auto value = parse_value(parser);
    ASSERT_FALSE(value);
    EXPECT_EQ(value.error().kind, LexError::Kind::TooManyItems);
  }
}

TEST(ObjectParser, DictionaryAccessorsTakeTheLastEntry) {
  Parser parser{Lexer("<< /A 1 /A 2 /B (x) /A#42 3 /Size 12 /Root 1 0 R /N null >>", true)};
  auto value = parse_value(parser);
  ASSERT_TRUE(value);
  const PdfDict& d = *value->as_dict();
  EXPECT_EQ(*dict_get(d, "A")->as_integer(), 2);
  // #42 is the hexadecimal escape for B, so the key /A#42 is found as "AB".
  EXPECT_EQ(*dict_get(d, "AB")->as_integer(), 3);
  // The raw text is the value as it stands in the input, not a new rendering.
  EXPECT_EQ(*dict_get_raw(d, "Size"), "12");
  EXPECT_EQ(*dict_get_raw(d, "Root"), "1 0 R");
  EXPECT_EQ(dict_get_ref(d, "Root")->text(), "1 0 R");
  // A null value counts like a missing key and gives the default.
  EXPECT_EQ(dict_get_int_or(d, "N", 7).value(), 7);
  EXPECT_EQ(dict_get_int_or(d, "Missing", 8).value(), 8);
  // A value of the wrong type is an error and does not fall back to the default.
  EXPECT_EQ(dict_get_int_or(d, "B", 0).error(), "/B is a string");

  Parser second{Lexer("<< /A 1 /A (x) >>", true)};
  auto v2 = parse_value(second);
  // The last entry decides even when it is unusable; the lookup does not go back to the earlier 1.
  EXPECT_EQ(dict_get_int_or(*v2->as_dict(), "A", 0).error(), "/A is a string");
}

TEST(ObjectParser, RawValuesOnlyAtTheTop) {
  Parser parser{Lexer("<< /Inner << /X 5 >> >>", true)};
  auto value = parse_value(parser);
  ASSERT_TRUE(value);
  const PdfDict& outer = *value->as_dict();
  EXPECT_EQ(*dict_get_raw(outer, "Inner"), "<< /X 5 >>");
  // The inner value is still found, but its raw text is empty: the source text is kept just for
  // the entries of the outermost dictionary.
  EXPECT_TRUE(dict_get_raw(*dict_get(outer, "Inner")->as_dict(), "X")->empty());
}

// "n g obj" forms: the value, whether a stream follows, and where the object ends.
std::string indirect(std::string_view data, bool final_window = true) {
  Parser parser{Lexer(data, final_window)};
  auto object = parse_indirect_object(parser);
  if (!object) {
    if (object.error().kind == LexError::Kind::NeedMoreData) return "MORE";
    return "ERR " + syntax_error(object.error(), 0).message;
  }
  return fmt::format("{} {} {} {} @{}", object->number, object->generation,
                     to_pdf_text(object->value), object->is_stream ? "stream" : "plain",
                     object->end_or_data_start);
}

TEST(ObjectParser, IndirectObjects) {
  struct Case {
    const char* input;
    bool final_window;
    const char* expected;
  };
  // With endobj the end lies behind the keyword, at 16; without it, or with junk there, it lies
  // right after the value, at 9. The keyword stream ends at 20, and a following CR LF moves the
  // data start to 22, a lone CR or LF to 21, while a space already belongs to the data. If the
  // input stops after the keyword, a final window makes it an error and an open one asks for more.
  const Case cases[] = {
      {"5 0 obj 7 endobj", true, "5 0 7 plain @16"},
      {"5 0 obj 7", true, "5 0 7 plain @9"},
      {"5 0 obj 7 junk", true, "5 0 7 plain @9"},
      {"5 0 obj << >> stream\r\nDATA", true, "5 0 << >> stream @22"},
      {"5 0 obj << >> stream\rDATA", true, "5 0 << >> stream @21"},
      {"5 0 obj << >> stream\nDATA", true, "5 0 << >> stream @21"},
      {"5 0 obj << >> stream DATA", true, "5 0 << >> stream @20"},
      {"5 0 obj << >> stream", true, "ERR stream data is missing at byte 14"},
      {"5 0 obj << >> stream\r", true, "ERR stream data is missing at byte 14"},
      {"5 0 obj << >> stream", false, "MORE"},
      {"5 0 obj [1] stream\n", true, "ERR stream without a dictionary at byte 12"},
      {"x 0 obj 1", true, "ERR expected an object number at byte 1"},
      {"5 70000 obj 1", true, "ERR expected a generation number at byte 7"},
      {"5 0 ob 1", true, "ERR expected 'obj' at byte 6"},
      {"5 0", true, "ERR expected 'obj' at byte 3"},
      {"5", true, "ERR expected a generation number at byte 1"},
  };
  for (const auto& c : cases) EXPECT_EQ(indirect(c.input, c.final_window), c.expected) << c.input;
}

TEST(ObjectParser, HelpersWalkWithoutRecursion) {
  Parser parser{Lexer("[1 0 R << /A [9 0 R] /B 3 0 R >> (x)]", true)};
  auto value = parse_value(parser);
  ASSERT_TRUE(value);
  // The 9 sits in an array inside a dictionary inside the array, and comes after a smaller number,
  // so every level has to be searched.
  EXPECT_EQ(highest_referenced_object(std::span<const PdfObject>(&*value, 1)), 9u);
  const PdfObject none[1] = {PdfObject(std::int64_t{1})};
  // No reference at all gives an empty result rather than object 0.
  EXPECT_FALSE(highest_referenced_object(none));

  struct Rotation {
    PdfObject value;
    std::optional<std::uint16_t> expected;
  };
  // An empty result means a number that is no quarter turn, which callers can refuse. Something
  // that is not a number, like the name R, counts as 0 instead. A real such as 180.0 is accepted
  // because its value is a multiple of 90.
  const Rotation rotations[] = {
      {PdfObject(std::int64_t{-90}), 270},
      {PdfObject(std::int64_t{450}), 90},
      {PdfObject(180.0), 180},
      {PdfObject(std::int64_t{45}), std::nullopt},
      {PdfObject(90.5), std::nullopt},
      {PdfObject(PdfName{"R"}), 0},
  };
  for (const auto& r : rotations)
    EXPECT_EQ(read_rotation(&r.value), r.expected) << to_pdf_text(r.value);
  EXPECT_EQ(read_rotation(nullptr), 0);
}

}  // namespace
}  // namespace tunsel::grommet
