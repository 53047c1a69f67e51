#include <gtest/gtest.h>

#include "tunsel-app-ui/text_input_model.h"

namespace tunsel::app {
namespace {

TextInputModel with(std::string text, std::size_t start, std::size_t end, bool caret_at_start) {
  TextInputModel m;
  m.content = std::move(text);
  m.start = start;
  m.end = end;
  m.caret_at_start = caret_at_start;
  return m;
}

TEST(TextInputModel, TheSelectionTable) {
  enum Op { L, R, SL, SR, Home, End, All };
  const struct {
    std::size_t start, end;
    bool flag;
    std::vector<Op> ops;
    std::size_t want_start, want_end;
    bool want_flag;
  } cases[] = {
      {5, 5, false, {SL, SL}, 3, 5, true},
      {5, 5, false, {SL, SL, SR, SR, SR}, 5, 6, false},  // flips as it crosses 5
      {2, 6, false, {L}, 2, 2, false},
      {2, 6, true, {L}, 2, 2, true},
      {2, 6, true, {R}, 6, 6, true},
      {2, 6, false, {R}, 6, 6, false},
      {0, 0, false, {L}, 0, 0, false},
      {8, 8, false, {R}, 8, 8, false},
      {3, 3, false, {All}, 0, 8, false},
      {3, 5, false, {Home}, 0, 0, false},
      {3, 5, false, {End}, 8, 8, false},
  };
  for (const auto& c : cases) {
    TextInputModel m = with("abcdefgh", c.start, c.end, c.flag);
    for (Op op : c.ops) {
      switch (op) {
        case L: m.left(); break;
        case R: m.right(); break;
        case SL: m.select_left(); break;
        case SR: m.select_right(); break;
        case Home: m.home(); break;
        case End: m.end_of_line(); break;
        case All: m.select_all(); break;
      }
    }
    EXPECT_EQ(m.start, c.want_start) << c.start << ".." << c.end << " / " << c.ops.size();
    EXPECT_EQ(m.end, c.want_end) << c.start << ".." << c.end << " / " << c.ops.size();
    EXPECT_EQ(m.caret_at_start, c.want_flag) << c.start << ".." << c.end << " / " << c.ops.size();
  }
}

TEST(TextInputModel, GraphemesAndUtf16Offsets) {
  // "e" with two combining marks is one cluster: Right skips it, Backspace removes it whole.
  TextInputModel m = with("xe\xCC\x81\xCC\xA3y", 1, 1, false);
  m.right();
  EXPECT_EQ(m.start, 6u);
  m.backspace();
  EXPECT_EQ(m.content, "xy");
  EXPECT_EQ(m.start, 1u);

  // U+1F600 is two UTF-16 units; an offset inside it maps to the next character.
  const std::string text =
      "a\xF0\x9F\x98\x80"
      "b";
  EXPECT_EQ(byte_to_utf16(text, 5), 3u);
  EXPECT_EQ(utf16_to_byte(text, 2), 5u);
  EXPECT_EQ(utf16_to_byte(text, 3), 5u);
  EXPECT_EQ(utf16_to_byte(text, 99), text.size());
  EXPECT_EQ(utf16_to_byte("", 4), 0u);
}

TEST(TextInputModel, EditsPasteCutAndComposition) {
  TextInputModel m = with("one", 3, 3, false);
  m.paste("two\nlines");
  EXPECT_EQ(m.content, "onetwo lines");
  EXPECT_EQ(m.start, 12u);

  // Cut takes exactly what Copy would put on the clipboard.
  m = with("hello world", 0, 5, false);
  EXPECT_EQ(m.copy(), "hello");
  EXPECT_EQ(m.cut(), "hello");
  EXPECT_EQ(m.content, " world");
  EXPECT_FALSE(m.cut()) << "an empty selection cuts nothing";

  // While composing, Cut does nothing at all; a replace prefers the composed range.
  m = with("ab", 0, 1, false);
  m.compose_utf16(Utf16Range{2, 2}, "ka", std::nullopt);
  ASSERT_TRUE(m.composition);
  m.start = 0;
  m.end = 1;
  EXPECT_FALSE(m.cut());
  EXPECT_EQ(m.content, "abka");
  m.replace_utf16(std::nullopt, "\xE3\x81\x8B");
  EXPECT_EQ(m.content, "ab\xE3\x81\x8B");
  EXPECT_FALSE(m.composition);

  // A replace-and-mark of empty text ends the composition with a caret at the range start.
  m = with("abc", 1, 1, false);
  m.compose_utf16(Utf16Range{1, 2}, "", Utf16Range{0, 1});
  EXPECT_EQ(m.content, "ac");
  EXPECT_FALSE(m.composition);
  EXPECT_EQ(m.start, 1u);
  EXPECT_EQ(m.end, 1u);
}

}  // namespace
}  // namespace tunsel::app
