/*
 * Checks the JSON form of two records, an endpoint and a file-open request, together with token
 * comparison and the conversion between path bytes and 16-bit units. Each record is written,
 * compared as text and read back, so a change in key order or spacing shows up separately from a
 * parsing failure. A request carries its paths as arrays of such units, and the last test fixes
 * how they are derived from bytes and restored.
 */
#include "tunsel-app/single_instance/hand_off_records.h"

#include <gtest/gtest.h>

#include "tunsel-app/single_instance/utf16_path.h"

namespace tunsel::app {
namespace {

// Byte i holds i * 8, so 32 bytes run from 0 to 31 * 8 = 248 and still fit in a byte. The values
// are distinct, which makes a swapped or dropped byte visible.
InstanceToken counting_token() {
  InstanceToken token{};
  for (std::size_t i = 0; i < token.size(); ++i) token[i] = static_cast<std::uint8_t>(i * 8);
  return token;
}

// Writes count ones; a nonzero last replaces the final element, so token_text(32, 256) has a valid
// length and one value too big for a byte. Zero means "keep the 1".
std::string token_text(std::size_t count, int last = 0) {
  std::string out = "[";
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) out += ",";
    out += std::to_string(i + 1 == count && last != 0 ? last : 1);
  }
  return out + "]";
}

TEST(HandOffRecords, EndpointIsCompactAndReadsBack) {
  const Endpoint endpoint{40123, 4294967295u, counting_token()};
  const std::string text = endpoint_json(endpoint);
  EXPECT_TRUE(text.starts_with(R"({"port":40123,"pid":4294967295,"token":[0,8,16,)")) << text;
  EXPECT_TRUE(text.ends_with(",248]}")) << text;
  EXPECT_EQ(text.find(' '), std::string::npos);
  auto back = parse_endpoint(text);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, endpoint);
}

TEST(HandOffRecords, RequestReadsBackWithItsPaths) {
  // Covers a plain path, an empty one and units that are not text by themselves: 0xDC80 must come
  // out as the number 56448.
  FileOpenRequest request{counting_token(), {{0x2F, 0x61}, {}, {0xDC80, 0xFFFF}}};
  const std::string text = request_json(request);
  EXPECT_TRUE(text.ends_with(R"(,"files":[[47,97],[],[56448,65535]]})")) << text;
  auto back = parse_file_open_request(text);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, request);
}

TEST(HandOffRecords, RefusesWhatIsNotExactlyTheRecord) {
  const std::string good_token = token_text(32);
  const struct {
    std::string text;
    std::string fault;
  } cases[] = {
      {R"({"token":)" + token_text(31) + R"(,"files":[]})", "invalid length 31"},
      {R"({"token":)" + token_text(33) + R"(,"files":[]})", "invalid length 33"},
      {R"({"token":)" + token_text(32, 256) + R"(,"files":[]})", "expected u8"},
      {R"({"token":)" + good_token + R"(,"files":[[65536]]})", "expected u16"},
      {R"({"token":)" + good_token + R"(,"files":[[-1]]})", "expected u16"},
      {R"({"token":)" + good_token + R"(,"files":["/a"]})", "invalid type"},
      {R"({"token":)" + good_token + "}", "missing field `files`"},
      {R"({"token":)" + good_token + R"(,"files":[],"files":[]})", "duplicate field `files`"},
      {R"({"token":)" + good_token + R"(,"files":[]} [])", "trailing characters"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_file_open_request(c.text);
    // Stops here on an unexpected success, because error() may be read only from a failed result.
    ASSERT_FALSE(parsed) << c.text;
    EXPECT_NE(parsed.error().find(c.fault), std::string::npos) << parsed.error();
  }
  // Other keys are skipped.
  EXPECT_TRUE(parse_file_open_request(R"({"v":2,"token":)" + good_token + R"(,"files":[]})"));
  // 70000 is above the 16-bit limit of 65535, and the pid below is one past the 32-bit limit.
  EXPECT_FALSE(parse_endpoint(R"({"port":70000,"pid":1,"token":)" + good_token + "}"));
  EXPECT_FALSE(parse_endpoint(R"({"port":1,"pid":4294967296,"token":)" + good_token + "}"));
  EXPECT_FALSE(parse_endpoint("[1,1," + good_token + "]"));  // the record, not its fields
}

TEST(HandOffRecords, TokensCompareInFull) {
  InstanceToken a = counting_token();
  InstanceToken b = a;
  EXPECT_TRUE(tokens_equal(a, b));
  // One bit in the last byte, then one in the first, so a comparison that skips either end fails.
  b[31] ^= 1;
  EXPECT_FALSE(tokens_equal(a, b));
  b = a;
  b[0] ^= 0x80;
  EXPECT_FALSE(tokens_equal(a, b));
}

TEST(Utf16Path, InvalidBytesTravelAsLoneSurrogatesAndComeBack) {
  // A byte outside valid UTF-8 becomes 0xDC00 plus its value, so 0xFF turns into 0xDCFF.
  const struct {
    std::string bytes;
    std::vector<std::uint16_t> units;
  } cases[] = {
      {"/tmp/a.pdf", {'/', 't', 'm', 'p', '/', 'a', '.', 'p', 'd', 'f'}},
      {"/\xC5\x82\xC3\xB3"
       "d\xC5\xBA",
       {'/', 0x0142, 0x00F3, 'd', 0x017A}},              // /łódź
      {"/\xF0\x9F\x93\x84", {'/', 0xD83D, 0xDCC4}},      // a page emoji
      {"/\xFF\xC5", {'/', 0xDCFF, 0xDCC5}},              // not UTF-8, cut sequence
      {"/\xED\xB2\x80", {'/', 0xDCED, 0xDCB2, 0xDC80}},  // an encoded surrogate is not UTF-8
      {"/\xC0\xAF", {'/', 0xDCC0, 0xDCAF}},              // overlong
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf16_from_path(c.bytes), c.units) << c.bytes;
    EXPECT_EQ(path_from_utf16(c.units).native(), c.bytes) << c.bytes;
  }
  // A lone surrogate outside the byte range keeps its three-byte form.
  EXPECT_EQ(path_from_utf16({'/', 0xD800}).native(), "/\xED\xA0\x80");
}

}  // namespace
}  // namespace tunsel::app
