/*
 * Feeds short texts to the request parser and to the record reading built on it, then compares the
 * error wording, the place or the resulting tree with fixed expectations. Syntax tests go through
 * parse_request, which gives either a whole tree or one error. Record tests go through
 * RequestDocument, which keeps whatever tree it built even when the text is broken, so that
 * reading can report a wrong value standing before the syntax error. Sample, its field table and
 * read_sample are the record that those tests share. Lines and columns count from 1, and columns
 * count bytes.
 */
#include "platform/json/request_reader.h"

#include <array>
#include <random>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace tunsel::platform::json {
namespace {

// Success becomes the word "ok", so one string comparison covers accepted and refused texts alike,
// and an unexpected success shows up as a plain mismatch.
std::string error_text(std::string_view text) {
  const auto parsed = parse_request(text);
  return parsed ? std::string("ok") : parsed.error().text();
}

// The column is that of the byte at which the parser gives up. In {"a": 1.} the point is column 8,
// and the error stands at 9, where a digit had to follow. A text that ends too early reports its
// last byte instead: "[1, 2" has five bytes and fails at column 5. The empty text gives column 0,
// and so does a text ending in a newline, on the line after it.
TEST(RequestReader, SyntaxErrorsNameTheFaultAndItsPlace) {
  struct Case {
    std::string_view text;
    std::string_view expected;
  };
  // Some places depend on how far a token is read. 1e400 is refused at its last digit, column 11,
  // because the range is known only once the number is complete. A leading surrogate followed by a
  // complete escape that is no trailing one fails at the end of that second escape, column 14,
  // while one followed by a plain character fails at that character, column 9.
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   \n", "EOF while parsing a value at line 2 column 0"},
      {"{", "EOF while parsing an object at line 1 column 1"},
      {"[1, 2", "EOF while parsing a list at line 1 column 5"},
      {"[1,", "EOF while parsing a value at line 1 column 3"},
      {"{\"a\": \"text", "EOF while parsing a string at line 1 column 11"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{\"a\": 1 \"b\": 2}", "expected `,` or `}` at line 1 column 9"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{a: 1}", "key must be a string at line 1 column 2"},
      {"{\"a\": 1,}", "trailing comma at line 1 column 9"},
      {"[1,\n 2,\n]", "trailing comma at line 3 column 1"},
      {"{} {}", "trailing characters at line 1 column 4"},
      {"1 // comment", "trailing characters at line 1 column 3"},
      {"{\"a\": tru}", "expected ident at line 1 column 10"},
      {"{\"a\": nul", "EOF while parsing a value at line 1 column 9"},
      {"{\"a\": +1}", "expected value at line 1 column 7"},
      {"{\"a\": 01}", "invalid number at line 1 column 8"},
      {"{\"a\": 1.}", "invalid number at line 1 column 9"},
      {"{\"a\": -x}", "invalid number at line 1 column 8"},
      {"{\"a\": 1e}", "invalid number at line 1 column 9"},
      {"{\"a\": 1e400}", "number out of range at line 1 column 11"},
      {"[\"a\\x\"]", "invalid escape at line 1 column 5"},
      {"[\"\\u12G4\"]", "invalid escape at line 1 column 7"},
      {"[\"\\uD800x\"]", "unexpected end of hex escape at line 1 column 9"},
      {"[\"\\uD800\\u0041\"]", "lone leading surrogate in hex escape at line 1 column 14"},
      {"[\"\\uDC00\"]", "lone trailing surrogate in hex escape at line 1 column 8"},
      {"[\"a\tb\"]",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 4"},
      {"[\"\xC3\x28\"]", "invalid unicode code point at line 1 column 3"},
      {"[\"\xED\xA0\x80\"]", "invalid unicode code point at line 1 column 3"},
      {"'a'", "expected value at line 1 column 1"},
      {"{\n  \"a\": 1,\n  \"b\": [1, 2,, 3]\n}", "expected value at line 3 column 14"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_text(c.text), c.expected) << c.text;
}

// The three bytes of the mark are not skipped: the first of them is already the fault, hence
// column 1. The second check shows that the same braces parse without it.
TEST(RequestReader, ByteOrderMarkIsTextBeforeTheValue) {
  EXPECT_EQ(error_text("\xEF\xBB\xBF{}"), "expected value at line 1 column 1");
  EXPECT_EQ(error_text("{}"), "ok");
}

// Number kinds follow the spelling as well as the value. 18446744073709551615 is the largest
// 64-bit unsigned integer, and one more turns into a floating value instead of an error. 2e0 is
// floating because of its exponent, though it is whole, and -0 counts as an unsigned integer.
// 1e-400 is too small for a double and becomes 0.0, whereas 1e400 is refused as out of range.
TEST(RequestReader, AcceptsStrictJsonValues) {
  const auto parsed = parse_request(
      " {\"s\": \"a\\\"\\\\\\/\\b\\f\\n\\r\\t\\u00e9\\ud83d\\ude00\xC3\xA9\", \"t\": true,"
      " \"f\": false, \"n\": null, \"u\": 18446744073709551615, \"i\": -9223372036854775808,"
      " \"big\": 18446744073709551616, \"x\": 2e0, \"tiny\": 1e-400, \"z\": -0, \"e\": [], \"o\": "
      "{}}\r\n");
  ASSERT_TRUE(parsed) << parsed.error().text();
  const RequestValue& root = *parsed;
  ASSERT_EQ(root.kind(), ValueKind::Object);
  EXPECT_EQ(root.find_member("s")->value.string(),
            "a\"\\/\b\f\n\r\t\xC3\xA9\xF0\x9F\x98\x80\xC3\xA9");
  EXPECT_TRUE(root.find_member("t")->value.boolean());
  EXPECT_EQ(root.find_member("f")->value.kind(), ValueKind::Boolean);
  EXPECT_TRUE(root.find_member("n")->value.is_null());
  EXPECT_EQ(root.find_member("u")->value.unsigned_integer(), 18446744073709551615ULL);
  EXPECT_EQ(root.find_member("i")->value.negative_integer(), INT64_MIN);
  EXPECT_EQ(root.find_member("big")->value.kind(), ValueKind::Floating);
  EXPECT_EQ(root.find_member("x")->value.kind(), ValueKind::Floating);
  EXPECT_EQ(root.find_member("tiny")->value.number(), 0.0);
  EXPECT_EQ(root.find_member("z")->value.kind(), ValueKind::UnsignedInteger);
  EXPECT_TRUE(root.find_member("e")->value.elements().empty());
  EXPECT_TRUE(root.find_member("o")->value.members().empty());
  EXPECT_EQ(root.find_member("missing"), nullptr);
}

TEST(RequestReader, EveryValueKnowsItsLineAndColumn) {
  const auto parsed = parse_request("{\n  \"sheet\": [320,\n    450.5],\n  \"name\": \"x\"\n}");
  ASSERT_TRUE(parsed);
  const RequestMember& sheet = parsed->members()[0];
  EXPECT_EQ(sheet.key_first.line, 2u);
  EXPECT_EQ(sheet.key_first.column, 3u);
  EXPECT_EQ(sheet.key_last.column, 9u);
  EXPECT_EQ(sheet.value.first().column, 12u);
  EXPECT_EQ(sheet.value.last().line, 3u);
  EXPECT_EQ(sheet.value.last().column, 10u);
  const RequestValue& second = sheet.value.elements()[1];
  EXPECT_EQ(second.first().line, 3u);
  EXPECT_EQ(second.first().column, 5u);
  EXPECT_EQ(second.last().column, 9u);
  EXPECT_EQ(parsed->members()[1].value.last().column, 13u);
  EXPECT_EQ(parsed->last().line, 5u);
  EXPECT_EQ(parsed->last().column, 1u);
}

// Parsing alone doesn't refuse a repeated key, since only the record reader knows which keys are
// fields. Code that walks members() sees both entries, while find_member returns the first.
TEST(RequestReader, RepeatedKeysStayInTheTree) {
  const auto parsed = parse_request(R"({"edges": ["top"], "color": 1, "edges": [], "color": 2})");
  ASSERT_TRUE(parsed);
  ASSERT_EQ(parsed->members().size(), 4u);
  EXPECT_EQ(parsed->members()[0].key, "edges");
  EXPECT_EQ(parsed->members()[2].key, "edges");
  EXPECT_EQ(parsed->members()[3].value.unsigned_integer(), 2u);
  // Comparing addresses proves more than comparing values: the result points into the tree, at the
  // first "edges" and not the third member.
  EXPECT_EQ(parsed->find_member("edges"), &parsed->members()[0]);
}

// The innermost value is the number 1, so `levels` counts containers only. At exactly the limit
// the text still parses, which shows that a scalar inside the deepest container uses up no level.
std::string nested(std::size_t levels, std::string_view open, std::string_view close) {
  std::string text;
  for (std::size_t i = 0; i < levels; ++i) text += open;
  text += "1";
  for (std::size_t i = 0; i < levels; ++i) text += close;
  return text;
}

// The error stands at the opening bracket that goes one level too deep. With 128 levels allowed,
// that is column 129 for plain arrays. Each {"a": takes five bytes, so the 129th brace comes after
// 128 * 5 = 640 bytes, at column 641.
TEST(RequestReader, NestingLimitRefusesTheLevelAboveIt) {
  EXPECT_EQ(error_text(nested(kMaxRequestNesting, "[", "]")), "ok");
  EXPECT_EQ(error_text(nested(kMaxRequestNesting + 1, "[", "]")),
            "recursion limit exceeded at line 1 column 129");
  EXPECT_EQ(error_text(nested(kMaxRequestNesting, "{\"a\":", "}")), "ok");
  EXPECT_EQ(error_text(nested(kMaxRequestNesting + 1, "{\"a\":", "}")),
            "recursion limit exceeded at line 1 column 641");
  // Far deeper than any stack would take without the limit.
  EXPECT_EQ(error_text(std::string(1'000'000, '[')),
            "recursion limit exceeded at line 1 column 129");
  const RequestDocument document(std::string(1'000'000, '['));
  // The root exists although parsing stopped with an error: the tree built up to the fault is kept
  // for the record readers.
  EXPECT_NE(document.root(), nullptr);
}

TEST(RequestReader, ValueCountIsBounded) {
  // The array itself is one value.
  std::string text = "[";
  // Starting at 2 leaves two values out: the array, which counts as one, and the last zero, which
  // the checks below add. With "0]" the total is exactly kMaxRequestValues.
  for (std::size_t i = 2; i < kMaxRequestValues; ++i) text += "0,";
  EXPECT_EQ(error_text(text + "0]"), "ok");
  // Adding two zeros makes one value too many. The error stands at the second of them, three bytes
  // after the common text: zero, comma, zero.
  EXPECT_EQ(error_text(text + "0,0]"),
            fmt::format("too many values at line 1 column {}", text.size() + 3));
}

// A small record in the shape the request records use.
struct Sample {
  double width = 0;
  std::uint64_t count = 0;
  // Stays empty both when the key is absent and when its value is null.
  std::optional<std::uint8_t> turns;
  std::size_t mode = 0;
};

// Messages about an unknown variant list these names in this order.
constexpr std::array<std::string_view, 3> kModes = {"FREE", "AEROCUT_ONLY", "AEROCUT_GUILLOTINE"};
// The order matters three times: it gives the index handed to the callback in read_sample, the
// element each field takes in the array form, and the order of names in the unknown field message.
// The flag says whether the field must be present.
constexpr std::array<RecordField, 4> kSampleFields = {
    {{"width", true}, {"count", false}, {"turns", false}, {"mode", true}}};

// read_record does the work common to all records, such as finding keys and refusing duplicates or
// missing fields, and calls back with a field index and its value. The callback only converts and
// stores. The sample is returned only when every step succeeded, so a half-filled one never gets
// out.
std::expected<Sample, ReadError> read_sample(const RequestValue& value, UnknownKeys unknown) {
  Sample sample;
  const RecordShape shape{"Sample", kSampleFields, unknown};
  // Passes a failed reading on unchanged, so the error keeps the place of the value it concerns,
  // and assigns only on success.
  const auto store = [](auto& target, auto read) -> std::expected<void, ReadError> {
    if (!read) return std::unexpected(read.error());
    target = *read;
    return {};
  };
  auto read =
      read_record(value, shape,
                  [&](std::size_t field, const RequestValue& v) -> std::expected<void, ReadError> {
                    // The numbers are positions in kSampleFields. Moving an entry there without
                    // changing the cases here would store values in the wrong members.
                    switch (field) {
                      case 0: return store(sample.width, read_f64(v));
                      case 1: return store(sample.count, read_u64(v));
                      case 2: return store(sample.turns, read_optional(v, read_u8));
                      default: return store(sample.mode, read_variant(v, kModes));
                    }
                  });
  if (!read) return std::unexpected(read.error());
  return sample;
}

// Uses RequestDocument instead of parse_request, so a text with a syntax error still reaches
// read_sample, and either kind of fault can come out as the result.
std::string read_text(std::string_view text, UnknownKeys unknown = UnknownKeys::Skip) {
  const RequestDocument document(text);
  const auto sample = document.read([&](const RequestValue& v) { return read_sample(v, unknown); });
  return sample ? std::string("ok") : sample.error().text();
}

// A wrong scalar is reported at its last byte: "320" with its quotes covers columns 11 to 15, so
// the error says 15. A wrong array or object is reported at its opening bracket, a duplicate or
// unknown key at its closing quote, and a missing field at the closing brace of the record.
TEST(RequestReader, TypedReadingErrorsNameKeyValueAndPlace) {
  struct Case {
    std::string_view text;
    std::string_view expected;
    UnknownKeys unknown = UnknownKeys::Skip;
  };
  // In the array form, the length in the message is the position of the first required field that
  // the array doesn't reach. [1] gives 3 and not 1, because count and turns may be left out and
  // mode, at index 3, may not. Numbers in messages are printed from the value and not copied from
  // the text, so 2e0 appears as 2.0. Repeating an unknown key is accepted when unknown keys are
  // skipped.
  const Case cases[] = {
      {R"({"width": 320, "mode": "FREE"})", "ok"},
      {R"({"width": 320.0, "count": 3, "turns": null, "mode": {"FREE": null}, "x": [{}]})", "ok"},
      {R"({"mode": "FREE"})", "missing field `width` at line 1 column 16"},
      {"{\n  \"width\": 1\n}", "missing field `mode` at line 3 column 1"},
      {R"({"width": 1, "width": 2, "mode": "FREE"})",
       "duplicate field `width` at line 1 column 20"},
      {R"({"x": 1, "x": 2, "width": 1, "mode": "FREE"})", "ok"},
      {R"({"width": 1, "mode": "FREE", "extra": 1})",
       "unknown field `extra`, expected one of `width`, `count`, `turns`, `mode` at line 1 column "
       "36",
       UnknownKeys::Refuse},
      {R"({"width": "320", "mode": "FREE"})",
       "invalid type: string \"320\", expected f64 at line 1 column 15"},
      {R"({"width": null, "mode": "FREE"})",
       "invalid type: null, expected f64 at line 1 column 14"},
      {R"({"width": [1], "mode": "FREE"})",
       "invalid type: sequence, expected f64 at line 1 column 11"},
      {R"({"width": 1, "count": 3.0, "mode": "FREE"})",
       "invalid type: floating point `3.0`, expected u64 at line 1 column 25"},
      {R"({"width": 1, "count": 2e0, "mode": "FREE"})",
       "invalid type: floating point `2.0`, expected u64 at line 1 column 25"},
      {R"({"width": 1, "count": -1, "mode": "FREE"})",
       "invalid value: integer `-1`, expected u64 at line 1 column 24"},
      {R"({"width": 1, "count": true, "mode": "FREE"})",
       "invalid type: boolean `true`, expected u64 at line 1 column 26"},
      {R"({"width": 1, "turns": 256, "mode": "FREE"})",
       "invalid value: integer `256`, expected u8 at line 1 column 25"},
      {R"({"width": 1, "turns": 1e16, "mode": "FREE"})",
       "invalid type: floating point `1e16`, expected u8 at line 1 column 26"},
      {R"({"width": 1, "mode": "free"})",
       "unknown variant `free`, expected one of `FREE`, `AEROCUT_ONLY`, `AEROCUT_GUILLOTINE` at "
       "line 1 column 27"},
      {R"({"width": 1, "mode": {}})",
       "invalid value: map, expected map with a single key at line 1 column 22"},
      {R"({"width": 1, "mode": {"FREE": 1}})",
       "invalid type: integer `1`, expected unit variant at line 1 column 31"},
      {R"({"width": 1, "mode": 3})",
       "invalid type: integer `3`, expected string or map at line 1 column 22"},
      {R"([1, 0, null, "FREE"])", "ok"},
      {R"([1])", "invalid length 3, expected struct Sample with 4 elements at line 1 column 3"},
      {R"([])", "invalid length 0, expected struct Sample with 4 elements at line 1 column 2"},
      {R"([1, 0, null, "FREE", 5])",
       "invalid length 5, expected fewer elements in array at line 1 column 23"},
      {R"("text")", "invalid type: string \"text\", expected struct Sample at line 1 column 6"},
  };
  for (const Case& c : cases) EXPECT_EQ(read_text(c.text, c.unknown), c.expected) << c.text;
}

// The reported fault is the one a parser would meet first if it checked fields while reading,
// although here the tree is built before the record is read. A wrong value beats a later syntax
// error. A missing field can be known only at the closing bracket, so it gives way when the text
// ends before that.
TEST(RequestReader, FirstFaultInTextOrderWins) {
  struct Case {
    std::string_view text;
    std::string_view expected;
  };
  const Case cases[] = {
      // A wrong value before the syntax error is what a reading parser meets first.
      {R"({"width": "x", "mode": )",
       "invalid type: string \"x\", expected f64 at line 1 column 13"},
      {R"({"width": 1, "width": )", "duplicate field `width` at line 1 column 20"},
      // Faults that could only be seen at a closing bracket come after the syntax error.
      {R"({"width": 1, "mode": "FREE")", "EOF while parsing an object at line 1 column 27"},
      {R"({"width": 1)", "EOF while parsing an object at line 1 column 11"},
      {R"([1, 0)", "EOF while parsing a list at line 1 column 5"},
      {R"({"width": 1, "mode": "FRE)", "EOF while parsing a string at line 1 column 25"},
      {R"({"width": 1, "mode": "FREE"} x)", "trailing characters at line 1 column 30"},
      {R"({"width": 1, "mode": "NONE"} x)",
       "unknown variant `NONE`, expected one of `FREE`, `AEROCUT_ONLY`, `AEROCUT_GUILLOTINE` at "
       "line 1 column 27"},
      {R"({"width": 1, "mode": 3 x})",
       "invalid type: integer `3`, expected string or map at line 1 column 22"},
      {R"(x)", "expected value at line 1 column 1"},
  };
  for (const Case& c : cases) EXPECT_EQ(read_text(c.text), c.expected) << c.text;
}

// Hostile texts: every cut and byte change of a valid request parses or fails cleanly, the
// error stands inside the text, and record reading over the partial tree stays sound.
TEST(RequestReader, MutatedTextsFailCleanly) {
  const std::string valid =
      "{\"width\": 320.5, \"count\": 3, \"mode\": {\"FREE\": null}, \"x\": [\"\\u00e9\", [true, "
      "{}]],"
      " \"turns\": null}";
  // The mutations mean something only if the unchanged text is accepted, so the test stops here
  // otherwise.
  ASSERT_EQ(read_text(valid), "ok");
  // The fixed seed makes each run try the same texts, so a failure can be repeated.
  std::mt19937 random(11);
  // Holds JSON punctuation, characters found in numbers, literals and escapes, a newline, and the
  // bytes 80, C3 and FF, which can break the UTF-8 encoding.
  const std::string alphabet = "{}[]\",:\\ 0-1.eE+tfnu\x80\xC3\xFF\n";
  for (int trial = 0; trial < 20000; ++trial) {
    std::string text = valid;
    const int edits = 1 + static_cast<int>(random() % 3);
    // A cut at position 0 leaves the text empty. The check ends the edits then, because the
    // remainder by a size of zero would be undefined.
    for (int e = 0; e < edits && !text.empty(); ++e) {
      const std::size_t at = random() % text.size();
      switch (random() % 3) {
        case 0: text[at] = alphabet[random() % alphabet.size()]; break;
        // erase stops at the end of the text, so a count reaching past it is harmless as long as
        // `at` is inside.
        case 1: text.erase(at, 1 + random() % 4); break;
        default: text.resize(at); break;
      }
    }
    const RequestDocument document(text);
    if (const ReadError* error = document.syntax_error()) {
      // Equality is allowed because an error about a text that ends too early may stand just past
      // the last byte.
      EXPECT_LE(error->position.offset, text.size()) << text;
      EXPECT_FALSE(error->message.empty());
    }
    // Runs even after a syntax error, to take the readers over partial trees as well as complete
    // ones.
    const auto read =
        document.read([](const RequestValue& v) { return read_sample(v, UnknownKeys::Skip); });
    if (!read) {
      EXPECT_LE(read.error().position.offset, text.size()) << text;
    }
    // A syntax error must never end in a successful read, even if every field was filled before
    // the fault.
    if (document.syntax_error()) {
      EXPECT_FALSE(read) << text;
    }
  }
}

// The wording changes with the count: one name stands alone, two are joined by "or", and three get
// "one of" with commas.
TEST(RequestReader, ExpectedListWording) {
  constexpr std::array<std::string_view, 1> one = {"A"};
  constexpr std::array<std::string_view, 2> two = {"file", "orderCentered"};
  constexpr std::array<std::string_view, 3> three = {"all", "mirrorEven", "first"};
  EXPECT_EQ(expected_list(one), "`A`");
  EXPECT_EQ(expected_list(two), "`file` or `orderCentered`");
  EXPECT_EQ(expected_list(three), "one of `all`, `mirrorEven`, `first`");
}

// Scalars are shown with their value, arrays and objects only by kind, so a large container can't
// swell a message. The string case is decoded by the parser and escaped again here, which keeps a
// newline in the input from breaking the message into two lines.
TEST(RequestReader, DescribesValuesForMessages) {
  struct Case {
    std::string_view text;
    std::string_view description;
  };
  const Case cases[] = {
      {"null", "null"},
      {"false", "boolean `false`"},
      {"300", "integer `300`"},
      {"-7", "integer `-7`"},
      {"1.5", "floating point `1.5`"},
      {"1e-7", "floating point `1e-7`"},
      {"-0.0", "floating point `-0.0`"},
      {R"("a\"b\n")", "string \"a\\\"b\\n\""},
      {"[1]", "sequence"},
      {"{}", "map"},
  };
  for (const Case& c : cases) {
    const auto parsed = parse_request(c.text);
    ASSERT_TRUE(parsed) << c.text;
    EXPECT_EQ(describe_value(*parsed), c.description) << c.text;
  }
}

}  // namespace
}  // namespace tunsel::platform::json
