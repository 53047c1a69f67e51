/*
 * Pins how valid_utf8 repairs text: one replacement character for each rejected byte.
 */
#include "platform/text/utf8.h"

#include <gtest/gtest.h>

namespace tunsel::platform::text {
namespace {

TEST(Utf8, InvalidSequencesBecomeReplacementCharacters) {
  EXPECT_EQ(valid_utf8("ok\xFF"), "ok\xEF\xBF\xBD");
  EXPECT_EQ(valid_utf8("tab\tż"), "tab\tż");
  EXPECT_EQ(valid_utf8("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(valid_utf8("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
  // A cut-off sequence: E2 lacks its third byte, then 82 cannot start one.
  EXPECT_EQ(valid_utf8("\xE2\x82"), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

}  // namespace
}  // namespace tunsel::platform::text
