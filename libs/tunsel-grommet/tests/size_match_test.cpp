// The frame box, the frame size, the match against order sizes and the request it adjusts.
#include "tunsel-grommet/size_match.h"

#include <cmath>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace tunsel::grommet {
namespace {

const std::vector<SizeMm> kA4{{210, 297}};

// Fields at their default are left out, so an expected text such as "match index 0 order 210x297"
// also checks that there is no scale, turn, ambiguity or margin.
std::string described(const SizeMatch& m) {
  std::string text = std::string(size_state_name(m.state));
  if (m.scale != 1) text += fmt::format(" scale {}", m.scale);
  if (m.quarter_turns) text += fmt::format(" turns {}", m.quarter_turns);
  if (m.turn_ambiguous) text += " ambiguous";
  if (m.margin_mm) text += fmt::format(" margin {}", *m.margin_mm);
  if (m.expected_index) text += fmt::format(" index {}", *m.expected_index);
  if (m.order_size_mm)
    text += fmt::format(" order {}x{}", m.order_size_mm->width, m.order_size_mm->height);
  return text;
}

// Covers the choice of box first, then the size. A usable TrimBox goes before the CropBox, and
// that before the MediaBox; a box that fails its check is passed over for the next one.
TEST(SizeMatch, FrameBoxAndSize) {
  PageRecord page;
  page.media_box = {0, 0, 600, 800};
  page.crop_box = BoxRect{10, 10, 590, 790};
  page.trim_box = BoxRect{-5, 0, 600, 800};  // more than the slack outside the MediaBox
  EXPECT_EQ(choose_frame_box(page).kind, BoxKind::Crop);
  page.trim_box = BoxRect{-1, 0, 601, 800};  // within the slack
  EXPECT_EQ(choose_frame_box(page).kind, BoxKind::Trim);
  page.trim_box.reset();
  // Left and right are both 10, so the CropBox has no width and the MediaBox is taken.
  page.crop_box = BoxRect{10, 10, 10, 790};
  EXPECT_EQ(choose_frame_box(page).kind, BoxKind::Media);
  page.user_unit = 2;
  // A turn of 270 degrees swaps the sides, so the height of 800 becomes the width: 800 * 2 * 25.4
  // / 72 is about 564.4 mm, with the user unit doubling each point.
  page.rotate = 270;
  const SizeMm size = frame_size_mm(page);
  EXPECT_DOUBLE_EQ(size.width, 800 * 2 * 25.4 / 72);
  EXPECT_DOUBLE_EQ(size.height, 600 * 2 * 25.4 / 72);
}

TEST(SizeMatch, MatchTable) {
  // Two orders of different shape, to check that the index follows the order that fits and not the
  // length of the list.
  const std::vector<SizeMm> two{{100, 100}, {210, 297}};
  // The rows sit on both sides of each rule. 216 x 303 is 6 mm over A4 on both sides, a margin of
  // 3, while 216 x 307 is 6 and 10 over and matches nothing. An excess of 1.8 mm still counts as a
  // match and not as a margin, and 102 mm is too much for one. Half size gives scale 2, but a
  // factor of 6 is refused although both sides agree on it.
  struct Case {
    double w, h;
    BoxKind kind;
    std::vector<SizeMm> orders;
    std::string_view expected;
  } cases[] = {
      {210.4, 297.6, BoxKind::Media, kA4, "match index 0 order 210x297"},
      {216, 303, BoxKind::Crop, kA4, "margin margin 3 index 0 order 210x297"},
      {216, 303, BoxKind::Trim, kA4, "trimMargin margin 3 index 0 order 210x297"},
      {211.8, 298.8, BoxKind::Media, kA4, "match index 0 order 210x297"},
      {312, 399, BoxKind::Media, kA4, "none order 210x297"},
      {216, 307, BoxKind::Media, kA4, "none order 210x297"},
      {105, 148.5, BoxKind::Media, kA4, "scaled scale 2 index 0 order 210x297"},
      {105, 148.5, BoxKind::Media, {{630, 891}}, "none order 630x891"},
      {297, 210, BoxKind::Media, kA4, "turned turns 1 ambiguous index 0 order 210x297"},
      {297, 210, BoxKind::Media, {{210, 297}, {297, 210}}, "match index 1 order 297x210"},
      {210, 297, BoxKind::Media, {}, "noOrderSize"},
      {210, 297, BoxKind::Media, {{0, 0}}, "noOrderSize"},
      {210, 297, BoxKind::Media, {{0, 0}, {210, 297}}, "match index 1 order 210x297"},
      {NAN, 297, BoxKind::Media, kA4, "none order 210x297"},
      {100, 100, BoxKind::Media, two, "match index 0 order 100x100"},
  };
  // An exact match later in the list wins over a turned one before it, and an order of 0 x 0 is
  // skipped but keeps its place, so the A4 behind it has index 1. A NaN width ends as "none".
  for (const Case& c : cases) {
    EXPECT_EQ(described(match_page_size(c.w, c.h, c.kind, c.orders)), c.expected)
        << c.w << " x " << c.h;
  }
}

struct Applied {
  std::string text;  // findings "code/severity: message" joined by newlines, or the refusal
  GrommetRequest request;
};

// Runs the match and its application for a file with one frame. The given flags mark the settings
// the caller chose, which the match must then leave alone.
Applied apply(double w, double h, BoxKind kind, const std::optional<SizeMm>& order,
              GivenFlags given, std::vector<Edge> edges = {Edge::Top}) {
  std::vector<SizeMm> orders;
  // Without an order the list stays empty, which leads to the noOrderSize state.
  if (order) orders.push_back(*order);
  const SizeMatch match = match_page_size(w, h, kind, orders);
  const SizeMm frames[] = {{w, h}};
  GrommetRequest request;
  request.edges = std::move(edges);
  request.spacing_mm = 100;
  request.inset_mm = 10;
  auto findings = apply_size_match(match, frames, request, order, given);
  // The request is copied after the call, so it shows the adjustments the match made.
  Applied out{"", request};
  if (!findings) {
    // A refusal has no severity and so no slash, which keeps it distinct from a finding in the
    // compared text.
    out.text = findings.error().code + ": " + findings.error().message;
    return out;
  }
  for (const auto& f : *findings) {
    if (!out.text.empty()) out.text += "\n";
    out.text += f.code + "/" + f.severity + ": " + f.message;
  }
  return out;
}

TEST(SizeMatch, ApplyingTheMatch) {
  const SizeMm a4{210, 297};
  EXPECT_EQ(apply(210, 297, BoxKind::Trim, a4, {}).text, "");

  // The page is 6 mm larger both ways, so the request changes to the order frame, and the order
  // size is stored with it.
  const Applied margin = apply(216, 303, BoxKind::Crop, a4, {});
  EXPECT_EQ(margin.text,
            "order-size-centered/info: The page (216.0 x 303.0 mm) is larger than the order (210 "
            "x 297 mm) by the same margin on each side: the marks are planned on the order size in "
            "the middle.");
  EXPECT_EQ(margin.request.frame, FrameMode::OrderCentered);
  EXPECT_EQ(margin.request.order_size_mm, a4);
  // With the frame given, the mode stays at File, yet the warning is still reported. The code is
  // trim-margin here because the size came from the TrimBox.
  const Applied kept = apply(216, 303, BoxKind::Trim, a4, {.frame = true});
  EXPECT_TRUE(kept.text.starts_with("trim-margin/warning: The page (216.0 x 303.0 mm)"));
  EXPECT_EQ(kept.request.frame, FrameMode::File);

  // 105 x 148.5 doubled is 210 x 297, so the request gets scale 2; a given scale stays at its 1.
  const Applied scaled = apply(105, 148.5, BoxKind::Media, a4, {});
  EXPECT_EQ(scaled.text, "scaled/warning: The file is drawn at 1:2: the marks use this scale.");
  EXPECT_EQ(scaled.request.scale, 2);
  EXPECT_EQ(apply(105, 148.5, BoxKind::Media, a4, {.scale = true}).request.scale, 1);

  // Only the top edge has marks, so one turn and three turns put them on opposite edges, and the
  // choice has to be reported.
  const Applied turned = apply(297, 210, BoxKind::Media, a4, {});
  EXPECT_EQ(turned.text,
            "turned/warning: The file is turned against the order: the marks are planned with 1 "
            "clockwise quarter turn(s).\n"
            "turn-ambiguous/warning: The file can be turned either way, and the two turns give "
            "different marks. The marks use one clockwise turn; give 3 turns for the other "
            "direction.");
  EXPECT_EQ(turned.request.quarter_turns, 1);
  // Marks on all four edges from the corners are the same under a half turn.
  const std::vector<Edge> all{Edge::Top, Edge::Right, Edge::Bottom, Edge::Left};
  EXPECT_EQ(apply(297, 210, BoxKind::Media, a4, {}, all).text.find("turn-ambiguous"),
            std::string::npos);
  // A given turn is kept and shown; no ambiguity is reported then.
  EXPECT_EQ(apply(297, 210, BoxKind::Media, a4, {.quarter_turns = true}).text,
            "turned/warning: The file is turned against the order: the marks are planned with 0 "
            "clockwise quarter turn(s).");

  EXPECT_EQ(apply(210, 297, BoxKind::Media, std::nullopt, {}).text,
            "file-size-used/info: No order size was given: the marks are planned on the file size "
            "(210.0 x 297.0 mm).");
  // 630 / 105 and 891 / 148.5 are both 6, which is no accepted scale, so the plan is refused. With
  // the scale given, the same sizes pass without a finding.
  EXPECT_EQ(apply(105, 148.5, BoxKind::Media, SizeMm{630, 891}, {}).text,
            "size-mismatch: The page size (105.0 x 148.5 mm) matches no order size (630 x 891 mm). "
            "Give a scale, or plan on the file size or on the order size in the middle.");
  EXPECT_EQ(apply(105, 148.5, BoxKind::Media, SizeMm{630, 891}, {.scale = true}).text, "");
  // Page sizes print with one decimal, while order sizes print only the digits they need, so 420.5
  // and 0.1 must appear unrounded.
  EXPECT_EQ(apply(100, 100, BoxKind::Media, SizeMm{420.5, 0.1}, {}).text,
            "size-mismatch: The page size (100.0 x 100.0 mm) matches no order size (420.5 x 0.1 "
            "mm). Give a scale, or plan on the file size or on the order size in the middle.");
}

}  // namespace
}  // namespace tunsel::grommet
