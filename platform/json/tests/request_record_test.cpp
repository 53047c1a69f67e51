// Record readers: every key fills the member it names, with the reading that member's type
// implies or the one given with it, in the object and the array form.
#include "platform/json/request_record.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/json/request_reader.h"

namespace tunsel::platform::json {
namespace {

enum class Finish : std::uint8_t { Matte, Gloss };
// In the order of the enumerators: a name's position is the value it stands for, so GLOSS at index
// 1 gives Finish::Gloss. A new enumerator needs its name at the same position.
constexpr std::array<std::string_view, 2> kFinishes = {"MATTE", "GLOSS"};

struct Mark {
  double x = 0;
  double y = 0;
};

struct Sheet {
  std::uint16_t job = 0;
  // A default other than zero lets the test tell a member left alone from one overwritten with
  // zero.
  std::uint8_t machine = 7;
  double width = 0;
  double height = 0;
  bool turned = false;
  std::string label;
  std::optional<std::uint64_t> copies;
  std::vector<std::string> notes;
  Finish finish = Finish::Matte;
  std::optional<Mark> origin;
  std::vector<Mark> marks;
};

// Must be defined before kSheet, whose initializer uses it: objects in one file are initialized in
// the order of their definitions.
const RecordReader<Mark> kMark{"Mark", {{"x", &Mark::x, kRequired}, {"y", &Mark::y, kRequired}}};

// Most entries name only a key and a member, and the member's type picks the reading and its
// range. The third argument marks a field as required, lists the names of an enum or gives the
// reader for a nested record. kMark serves both the optional origin and the vector of marks. The
// order here is also that of the array form.
const RecordReader<Sheet> kSheet{"Sheet",
                                 {{"job", &Sheet::job, kRequired},
                                  {"machine", &Sheet::machine},
                                  {"width", &Sheet::width},
                                  {"height", &Sheet::height},
                                  {"turned", &Sheet::turned},
                                  {"label", &Sheet::label},
                                  {"copies", &Sheet::copies},
                                  {"notes", &Sheet::notes},
                                  {"finish", &Sheet::finish, kFinishes},
                                  {"origin", &Sheet::origin, kMark},
                                  {"marks", &Sheet::marks, kMark}},
                                 UnknownKeys::Refuse};

// The document is a temporary that ends with this statement. The sheet can outlive it because its
// strings and vectors own their contents.
std::expected<Sheet, ReadError> read_sheet(std::string_view text) {
  return RequestDocument(text).read(kSheet);
}

// The keys come in the reverse of the reader's order, with machine left out, which shows that the
// object form matches by name and not by position.
TEST(RequestRecord, EveryKeyFillsTheMemberItNames) {
  // Width and height differ, and so do the two coordinates, so that a key bound to the
  // wrong member shows.
  const auto sheet = read_sheet(R"({"marks": [{"y": 4, "x": 3}], "origin": {"x": 1, "y": 2},
      "finish": "GLOSS", "notes": ["a", "b"], "copies": 9, "label": "cards", "turned": true,
      "height": 450, "width": 320, "job": 221})");
  ASSERT_TRUE(sheet) << sheet.error().text();
  EXPECT_EQ(sheet->job, 221);
  EXPECT_EQ(sheet->machine, 7);  // absent: the record's own default
  EXPECT_EQ(sheet->width, 320);
  EXPECT_EQ(sheet->height, 450);
  EXPECT_TRUE(sheet->turned);
  EXPECT_EQ(sheet->label, "cards");
  EXPECT_EQ(sheet->copies, 9u);
  EXPECT_EQ(sheet->notes, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(sheet->finish, Finish::Gloss);
  ASSERT_TRUE(sheet->origin);
  EXPECT_EQ(sheet->origin->x, 1);
  EXPECT_EQ(sheet->origin->y, 2);
  ASSERT_EQ(sheet->marks.size(), 1u);
  EXPECT_EQ(sheet->marks[0].x, 3);
  EXPECT_EQ(sheet->marks[0].y, 4);

  // The array form follows the order the reader lists its fields in.
  const auto listed = read_sheet(R"([5, 2, 10, 20, false, "x", null, [], "MATTE", [6, 8]])");
  ASSERT_TRUE(listed) << listed.error().text();
  EXPECT_EQ(listed->job, 5);
  EXPECT_EQ(listed->machine, 2);
  EXPECT_EQ(listed->width, 10);
  EXPECT_EQ(listed->height, 20);
  EXPECT_FALSE(listed->copies);
  ASSERT_TRUE(listed->origin);
  EXPECT_EQ(listed->origin->y, 8);
}

// Range errors use the first value that doesn't fit, such as 65536 for a 16-bit member. Faults
// inside nested records keep their own place: the missing y is reported at column 29, the inner
// closing brace, and not at the end of the sheet.
TEST(RequestRecord, EachMemberIsReadAsItsTypeSays) {
  struct Case {
    std::string_view text;
    std::string_view expected;
  };
  const Case cases[] = {
      {R"({"job": 65536})", "invalid value: integer `65536`, expected u16 at line 1 column 13"},
      {R"({"job": 1, "machine": 256})",
       "invalid value: integer `256`, expected u8 at line 1 column 25"},
      {R"({"job": 1, "copies": "9"})",
       "invalid type: string \"9\", expected u64 at line 1 column 24"},
      {R"({"job": 1, "notes": [1]})",
       "invalid type: integer `1`, expected a string at line 1 column 22"},
      {R"({"job": 1, "finish": "SATIN"})",
       "unknown variant `SATIN`, expected `MATTE` or `GLOSS` at line 1 column 28"},
      {R"({"job": 1, "origin": {"x": 1}})", "missing field `y` at line 1 column 29"},
      {R"({"job": 1, "marks": {"x": 1, "y": 2}})",
       "invalid type: map, expected a sequence at line 1 column 21"},
      {R"({"job": 1, "marks": [[1]]})",
       "invalid length 1, expected struct Mark with 2 elements at line 1 column 24"},
      {R"({"job": 1, "colour": "red"})",
       "unknown field `colour`, expected one of `job`, `machine`, `width`, `height`, `turned`, "
       "`label`, `copies`, `notes`, `finish`, `origin`, `marks` at line 1 column 19"},
      {R"({"width": 1})", "missing field `job` at line 1 column 12"},
  };
  for (const Case& c : cases) {
    const auto sheet = read_sheet(c.text);
    // An accepted text gives "ok", which matches no expectation here, so it fails as a mismatch
    // without asking for an error that isn't there.
    EXPECT_EQ(sheet ? std::string("ok") : sheet.error().text(), c.expected) << c.text;
  }
}

}  // namespace
}  // namespace tunsel::platform::json
