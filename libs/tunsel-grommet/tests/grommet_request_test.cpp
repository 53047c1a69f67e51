// The grommet request: reading both shapes and every reader message, the compact echo, the
// field checks in their order and the frame check.
#include "tunsel-grommet/grommet_request.h"

#include <gtest/gtest.h>

#include "platform/json/request_reader.h"
#include "tunsel-grommet/grommet_request_reader.h"

namespace tunsel::grommet {
namespace {

// The smallest object the reader takes: these three fields have no default.
constexpr std::string_view kMinimal = R"({"edges":["top"],"spacingMm":100,"insetMm":10})";

// The echo, or the reader's message.
std::string read_text(std::string_view text) {
  // The parsed document is a named local so that it stays alive while the request is read from it.
  const platform::json::RequestDocument document(text);
  auto request = document.read(grommet_request_from_value);
  // Returning message and echo through the same string lets one comparison cover both accepted and
  // refused texts.
  if (!request) return request.error().message;
  return request_json(*request);
}

GrommetRequest read_ok(std::string_view text) {
  const platform::json::RequestDocument document(text);
  auto request = document.read(grommet_request_from_value);
  EXPECT_TRUE(request) << request.error().message;
  // The default request keeps a failed read from dereferencing an error; the expectation above has
  // already recorded it.
  return request ? *request : GrommetRequest{};
}

TEST(GrommetRequest, MinimalObjectReadsWithDefaultsAndEchoes) {
  // The echo lists every field in a fixed order with its default filled in. Millimetre values and
  // the scale print as floating point even when given as integers (100 becomes 100.0), while
  // quarterTurns stays an integer.
  EXPECT_EQ(read_text(kMinimal),
            R"({"edges":["top"],"spacingMm":100.0,"startMm":0.0,"endMm":0.0,"insetMm":10.0,)"
            R"("scale":1.0,"quarterTurns":0,"pages":"all","frame":"file","orderSizeMm":null,)"
            R"("markDiameterMm":6.0})");
}

TEST(GrommetRequest, ShapesThatReadTheSame) {
  const std::string echo = read_text(kMinimal);
  // The height comes first here on purpose: the names decide, not the order of the keys.
  const std::string order = read_text(
      R"({"edges":["top"],"spacingMm":100,"insetMm":10,"orderSizeMm":{"height":297,"width":420}})");
  // An unknown key is ignored even when it appears twice. An array gives the fields by position,
  // starting with edges, spacing, start, end and inset, and may stop after the fifth or list all
  // 11. An edge may also be written as an object with a null value. Negative zero keeps its sign
  // in the echo. An order size given as an array is width, then height.
  struct Case {
    std::string_view text;
    std::string expected;
  } cases[] = {
      {R"({"edges":["top"],"spacingMm":100,"insetMm":10,"color":[1,2],"color":null})", echo},
      {R"([["top"],100,0,0,10])", echo},
      {R"([["top"],100,0,0,10,1,0,"all","file",null,6])", echo},
      {R"({"edges":[{"top":null}],"spacingMm":100.0,"insetMm":10,"startMm":-0.0})",
       R"({"edges":["top"],"spacingMm":100.0,"startMm":-0.0,"endMm":0.0,"insetMm":10.0,)"
       R"("scale":1.0,"quarterTurns":0,"pages":"all","frame":"file","orderSizeMm":null,)"
       R"("markDiameterMm":6.0})"},
      {R"({"edges":["top"],"spacingMm":100,"insetMm":10,"orderSizeMm":[420,297]})", order},
  };
  for (const Case& c : cases) EXPECT_EQ(read_text(c.text), c.expected) << c.text;
  // quarterTurns 7 is read without complaint, because the reader only requires an integer from 0
  // to 255; the field checks refuse it later.
  EXPECT_EQ(read_ok(R"({"edges":[],"spacingMm":30,"insetMm":10,"pages":{"first":null},)"
                    R"("frame":"orderCentered","quarterTurns":7})")
                .pages,
            PageSelection::First);
}

TEST(GrommetRequest, EveryReaderMessage) {
  // Names are matched with exact case, so "Top" is unknown. Missing fields are reported in the
  // order edges, spacingMm, insetMm. For quarterTurns the kind of number matters: 300 and -1 are
  // integers outside 0 to 255 and give an invalid value, while 1.0 is a floating point number and
  // gives an invalid type.
  struct Case {
    std::string_view text;
    std::string_view message;
  } cases[] = {
      {R"({"spacingMm":100,"insetMm":10})", "missing field `edges`"},
      {R"({"edges":[]})", "missing field `spacingMm`"},
      {R"({"edges":[],"spacingMm":100})", "missing field `insetMm`"},
      {R"({"edges":["top"],"edges":["top"],"spacingMm":100,"insetMm":10})",
       "duplicate field `edges`"},
      {R"({"edges":"top","spacingMm":100,"insetMm":10})",
       "invalid type: string \"top\", expected a sequence"},
      {R"({"edges":["Top"],"spacingMm":100,"insetMm":10})",
       "unknown variant `Top`, expected one of `top`, `right`, `bottom`, `left`"},
      {R"({"edges":[],"spacingMm":null,"insetMm":10})", "invalid type: null, expected f64"},
      {R"({"edges":[],"spacingMm":100,"insetMm":10,"startMm":"5"})",
       "invalid type: string \"5\", expected f64"},
      {R"({"edges":[],"spacingMm":100,"insetMm":10,"quarterTurns":300})",
       "invalid value: integer `300`, expected u8"},
      {R"({"edges":[],"spacingMm":100,"insetMm":10,"quarterTurns":-1})",
       "invalid value: integer `-1`, expected u8"},
      {R"({"edges":[],"spacingMm":100,"insetMm":10,"quarterTurns":1.0})",
       "invalid type: floating point `1.0`, expected u8"},
      {R"({"edges":[],"spacingMm":100,"insetMm":10,"pages":"mirroreven"})",
       "unknown variant `mirroreven`, expected one of `all`, `mirrorEven`, `first`"},
      {R"({"edges":[],"spacingMm":100,"insetMm":10,"pages":{}})",
       "invalid value: map, expected map with a single key"},
      {R"({"edges":[],"spacingMm":100,"insetMm":10,"pages":{"all":1}})",
       "invalid type: integer `1`, expected unit variant"},
      {R"({"edges":[],"spacingMm":100,"insetMm":10,"pages":3})",
       "invalid type: integer `3`, expected string or map"},
      {R"({"edges":[],"spacingMm":100,"insetMm":10,"frame":"centered"})",
       "unknown variant `centered`, expected `file` or `orderCentered`"},
      {R"({"edges":[],"spacingMm":100,"insetMm":10,"orderSizeMm":"A4"})",
       "invalid type: string \"A4\", expected struct SizeMm"},
      {R"({"edges":[],"spacingMm":100,"insetMm":10,"orderSizeMm":{"height":297}})",
       "missing field `width`"},
      {R"({"edges":[],"spacingMm":100,"insetMm":10,"orderSizeMm":{"width":1,"width":2}})",
       "duplicate field `width`"},
      {R"({"edges":[],"spacingMm":100,"insetMm":10,"orderSizeMm":[420]})",
       "invalid length 1, expected struct SizeMm with 2 elements"},
      {R"({"edges":[],"spacingMm":100,"insetMm":10,"orderSizeMm":[420,297,1]})",
       "invalid length 3, expected fewer elements in array"},
      {R"([])", "invalid length 0, expected struct GrommetRequest with 11 elements"},
      {R"([["top"]])", "invalid length 1, expected struct GrommetRequest with 11 elements"},
      {R"([["top"],100,0])", "invalid length 4, expected struct GrommetRequest with 11 elements"},
      {R"([["top"],100,0,0,10,1,0,"all","file",null,6,0])",
       "invalid length 12, expected fewer elements in array"},
      {R"([["top"],100,null,0,10])", "invalid type: null, expected f64"},
      {R"("top")", "invalid type: string \"top\", expected struct GrommetRequest"},
      {R"(null)", "invalid type: null, expected struct GrommetRequest"},
  };
  // For a short array the length in the message is the position of the first required element that
  // is absent. [["top"],100,0] has three elements but reports 4: the end at position 3 has a
  // default, and the inset at position 4 has none. Extra elements report the full count, such as
  // 12.
  for (const Case& c : cases) EXPECT_EQ(read_text(c.text), c.message) << c.text;
}

TEST(GrommetRequest, GivenFlagsNameTheKeysPresent) {
  const auto flags = [](std::string_view text) {
    auto value = platform::json::parse_request(text);
    EXPECT_TRUE(value);
    // Works on the parsed JSON and not on the request, where a default looks the same as a value
    // that was given.
    const GivenFlags f = given_flags(*value);
    return std::string(f.scale ? "s" : "") + (f.quarter_turns ? "q" : "") + (f.frame ? "f" : "");
  };
  // The letters come out in the fixed order of the lambda, not in the order of the keys, and
  // values equal to the defaults still count as given.
  EXPECT_EQ(flags(R"({"scale":1,"frame":"file","quarterTurns":0})"), "sqf");
  // Only the presence of the key counts, so null sets the flag as well.
  EXPECT_EQ(flags(R"({"scale":null})"), "s");
  // An array has no keys, so no flag is set although its sixth element is the scale.
  EXPECT_EQ(flags(R"([[],100,0,0,10,1])"), "");
}

TEST(GrommetRequest, FieldChecksReportTheFirstFailingField) {
  const GrommetRequest valid = read_ok(kMinimal);
  // Returns the failing field's name after checking that the message and the "field" detail agree,
  // which every refused case below therefore verifies too.
  const auto field = [](const GrommetRequest& r) -> std::string {
    auto checked = validate_grommet_request(r);
    if (checked) return "ok";
    EXPECT_EQ(checked.error().kind, StrictErrorKind::InvalidRequest);
    EXPECT_EQ(std::get<std::string>(checked.error().details.at("field")), checked.error().message);
    return checked.error().message;
  };
  // Each case changes a valid request. The lambdas capture nothing, so they convert to plain
  // function pointers.
  struct Case {
    void (*change)(GrommetRequest&);
    std::string_view field;
  } cases[] = {
      {[](GrommetRequest&) {}, "ok"},
      {[](GrommetRequest& r) {
         // A repeated edge is refused even when another edge stands between the two; an empty
         // list, as in the next case, passes.
         r.edges = {Edge::Top, Edge::Left, Edge::Top};
       },
       "edges"},
      {[](GrommetRequest& r) { r.edges.clear(); }, "ok"},
      {[](GrommetRequest& r) { r.spacing_mm = 24.9, r.inset_mm = 3; }, "spacingMm"},
      {[](GrommetRequest& r) { r.spacing_mm = 25, r.inset_mm = 5, r.mark_diameter_mm = 2; }, "ok"},
      {[](GrommetRequest& r) { r.inset_mm = 100, r.mark_diameter_mm = 20; }, "ok"},
      {[](GrommetRequest& r) { r.spacing_mm = INFINITY; }, "spacingMm"},
      {[](GrommetRequest& r) { r.start_mm = -0.0; }, "ok"},
      {[](GrommetRequest& r) { r.start_mm = -0.001; }, "startMm"},
      {[](GrommetRequest& r) { r.end_mm = NAN; }, "endMm"},
      {[](GrommetRequest& r) { r.inset_mm = 100.01; }, "insetMm"},
      {[](GrommetRequest& r) { r.scale = 0; }, "scale"},
      {[](GrommetRequest& r) { r.quarter_turns = 7; }, "quarterTurns"},
      {[](GrommetRequest& r) { r.mark_diameter_mm = 1.99; }, "markDiameterMm"},
      {[](GrommetRequest& r) { r.frame = FrameMode::OrderCentered; }, "orderSizeMm"},
      {[](GrommetRequest& r) {
         // With this frame mode the order size is required; the case above leaves it out, and here
         // a side of 200000.5 exceeds the limit of 200000.
         r.frame = FrameMode::OrderCentered;
         r.order_size_mm = SizeMm{200000.5, 10};
       },
       "orderSizeMm"},
      {[](GrommetRequest& r) {
         // The frame mode is still the default "file", so the order size is not checked and even 0
         // x 0 passes.
         r.order_size_mm = SizeMm{0, 0};
       },
       "ok"},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case, so that no change carries over into the next one.
    GrommetRequest r = valid;
    c.change(r);
    EXPECT_EQ(field(r), c.field);
  }
}

TEST(GrommetRequest, FrameCheck) {
  // The limit is inclusive: two sides of exactly 200000 pass.
  EXPECT_TRUE(validate_frame_size(0, 200000, 200000));
  // Only 0.001 too long, which is reported as an exceeded limit and not as an invalid request. The
  // details hold just the index of the frame, the first argument.
  auto long_side = validate_frame_size(3, 200000.001, 10);
  ASSERT_FALSE(long_side);
  EXPECT_EQ(long_side.error().kind, StrictErrorKind::LimitExceeded);
  EXPECT_EQ(long_side.error().message, "a frame side is longer than the limit");
  EXPECT_EQ(long_side.error().to_json()["details"], platform::json::Json::parse(R"({"index":3})"));
  // Sides that are not positive finite numbers are an invalid request. Infinity belongs here as
  // well, although it is also longer than the limit, so this check has to come before the one for
  // length.
  for (double bad : {0.0, -1.0, double(NAN), double(INFINITY)}) {
    auto refused = validate_frame_size(2, 10, bad);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, StrictErrorKind::InvalidRequest);
    EXPECT_EQ(refused.error().to_json()["details"],
              platform::json::Json::parse(R"({"field":"frames","index":2})"));
  }
}

}  // namespace
}  // namespace tunsel::grommet
