// Free-grid fitting, gutter texts and the job built from them.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "tunsel-pdf/impose/free_grid.h"
#include "tunsel-pdf/impose/job.h"

namespace tunsel::pdf::impose {
namespace {

// Base request that most tests here copy and alter, with sizes in millimetres. The grids they
// expect follow from these numbers, so a change here means working them out again.
ImpositionDataInput business_cards() {
  ImpositionDataInput r;
  r.custom_sheet_size_width = 320;
  r.custom_sheet_size_height = 450;
  r.custom_item_size_width = 90;
  r.custom_item_size_height = 50;
  r.bleed_type = BleedType::NoBleed;
  r.spacing_horizontal = "0";
  r.spacing_vertical = "0";
  r.automatic_number_of_horizontal_items = true;
  r.automatic_number_of_vertical_items = true;
  return r;
}

TEST(ImposeFreeGrid, AutomaticCountsOnAnSra3Sheet) {
  auto fit = fit_free_grid(business_cards());
  ASSERT_TRUE(fit) << fit.error();
  // Three columns take 270 of 320 mm and a fourth would need 360. Eight rows take 400 of 450 mm; a
  // ninth would fill the sheet exactly and leave nothing for the clearance that automatic counting
  // keeps at the edges.
  EXPECT_EQ(fit->columns, 3u);
  EXPECT_EQ(fit->rows, 8u);
  // Gutters lie between neighbours, so there is one fewer than there are columns or rows.
  EXPECT_EQ(fit->column_spacings_mm, std::vector<double>(2, 0.0));
  EXPECT_EQ(fit->row_spacings_mm, std::vector<double>(7, 0.0));
  EXPECT_FALSE(fit->items_rotated);

  auto job = build_imposition_job(business_cards());
  ASSERT_TRUE(job) << job.error();
  // The job is in points at 2.83465 per millimetre: 320 × 2.83465 = 907.088. The exact 72 / 25.4
  // would give about 907.0866 and fail here.
  EXPECT_DOUBLE_EQ(job->sheet_width_pt, 907.088);
  EXPECT_DOUBLE_EQ(job->sheet_height_pt, 1275.5925);
  EXPECT_DOUBLE_EQ(job->item_width_pt, 255.1185);
  EXPECT_EQ(job->columns, 3u);
  EXPECT_EQ(job->rows, 8u);
  EXPECT_FALSE(job->front_back_alignment);
  EXPECT_EQ(job->source_scale, 1.0);
  EXPECT_FALSE(job->source_width_pt);
}

TEST(ImposeFreeGrid, AutomaticOrientationKeepsTheFirstOfEqualCandidates) {
  ImpositionDataInput r = business_cards();
  r.automatic_sheet_orientation = true;
  r.automatic_item_orientation = true;
  auto fit = fit_free_grid(r);
  ASSERT_TRUE(fit);
  // All four combinations hold 24 items: 3 × 8 as given, 6 × 4 with the item turned, 4 × 6 with
  // the sheet turned and 8 × 3 with both. The checks below therefore show which candidate wins a
  // tie: a later one must be strictly better to replace the unturned one.
  EXPECT_EQ(fit->columns * fit->rows, 24u);
  EXPECT_EQ(fit->columns, 3u);
  EXPECT_EQ(fit->sheet_width_mm, 320);
  EXPECT_FALSE(fit->items_rotated);

  // An item that fits more often turned is turned.
  r.custom_item_size_width = 110;  // 2 × 6 as given, 4 × 4 turned
  r.custom_item_size_height = 70;
  r.automatic_sheet_orientation = false;
  fit = fit_free_grid(r);
  ASSERT_TRUE(fit);
  // Turned, 4 × 70 = 280 mm fits across and 4 × 110 = 440 mm fits down, so 16 items beat 12. The
  // reported item width is the one after turning.
  EXPECT_TRUE(fit->items_rotated);
  EXPECT_EQ(fit->item_width_mm, 70);
  EXPECT_EQ(fit->columns * fit->rows, 16u);
}

TEST(ImposeFreeGrid, GivenCountsIgnoreTheClearance) {
  ImpositionDataInput r = business_cards();
  // Three columns and two gutters take 3 × 100 + 2 × 10 = 320 mm, the whole sheet width. A given
  // count may use it all, while automatic counting must leave the clearance and drops to two
  // columns.
  r.custom_item_size_width = 100;
  r.spacing_horizontal = "10";
  r.automatic_number_of_horizontal_items = false;
  r.num_items_horizontal = 3;
  auto fit = fit_free_grid(r);
  ASSERT_TRUE(fit);
  EXPECT_EQ(fit->columns, 3u);
  r.automatic_number_of_horizontal_items = true;
  fit = fit_free_grid(r);
  ASSERT_TRUE(fit);
  EXPECT_EQ(fit->columns, 2u);
  // A count of 0 with automatic counting off is one column.
  r.automatic_number_of_horizontal_items = false;
  r.num_items_horizontal = 0;
  fit = fit_free_grid(r);
  ASSERT_TRUE(fit);
  EXPECT_EQ(fit->columns, 1u);
  EXPECT_TRUE(fit->column_spacings_mm.empty());
}

TEST(ImposeFreeGrid, GutterListsRepeatTheirLastEntry) {
  ImpositionDataInput r = business_cards();
  r.custom_item_size_width = 50;
  r.automatic_number_of_horizontal_items = false;
  r.num_items_horizontal = 4;
  // Four columns need three gutters but the text names two, so the 7 fills the third place.
  r.spacing_horizontal = "5, 7";
  auto fit = fit_free_grid(r);
  ASSERT_TRUE(fit);
  EXPECT_EQ(fit->column_spacings_mm, (std::vector<double>{5, 7, 7}));
}

TEST(ImposeFreeGrid, SpacingTexts) {
  struct Case {
    const char* text;
    std::vector<double> gutters;  // empty: refused
  };
  const Case cases[] = {
      {"", {0}},
      {"  \t ", {0}},
      {"5", {5}},
      {" 5 ,\u00a07 ", {5, 7}},
      {"-0", {0}},
      {"1e1,.5,2.", {10, 0.5, 2}},
      {"\u30005\u3000", {5}},
      {"-1", {}},
      {"abc", {}},
      {"5;7", {}},
      {"5,", {}},
      {"5,,7", {}},
      {"inf", {}},
      {"nan", {}},
      {"1e999", {}},
      {"1e5", {100000}},
      {"100000.5", {}},
      {"0x10", {}},
      {"+", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto list = parse_spacing_list(c.text);
    if (c.gutters.empty()) {
      ASSERT_FALSE(list);
      EXPECT_EQ(list.error(), "IMPOSITION_INVALID_SPACING");
    } else {
      ASSERT_TRUE(list);
      EXPECT_EQ(*list, c.gutters);
      // -0.0 compares equal to 0.0, so the list comparison alone would let a negative zero from
      // "-0" pass.
      for (double g : *list) EXPECT_FALSE(std::signbit(g));
    }
  }
}

TEST(ImposeFreeGrid, Refusals) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    // Each row spoils one thing in a fresh base request, so the code it gets can come from that
    // change alone. The lambdas must not capture anything, or they would not convert to this plain
    // function pointer.
    void (*change)(ImpositionDataInput&);
    const char* code;
  };
  const Case cases[] = {
      {"zero sheet", [](ImpositionDataInput& r) { r.custom_sheet_size_width = 0; },
       "IMPOSITION_INVALID_DIMENSIONS"},
      {"negative item", [](ImpositionDataInput& r) { r.custom_item_size_height = -5; },
       "IMPOSITION_INVALID_DIMENSIONS"},
      {"enormous sheet", [](ImpositionDataInput& r) { r.custom_sheet_size_height = 1e300; },
       "IMPOSITION_INVALID_DIMENSIONS"},
      {"negative bleed", [](ImpositionDataInput& r) { r.bleed = -1; }, "IMPOSITION_INVALID_BLEED"},
      {"bad gutter", [](ImpositionDataInput& r) { r.spacing_vertical = "1,x"; },
       "IMPOSITION_INVALID_SPACING"},
      {"too large", [](ImpositionDataInput& r) { r.custom_item_size_width = 400; },
       "IMPOSITION_LAYOUT_DOES_NOT_FIT"},
      {"booklet top binding",
       [](ImpositionDataInput& r) {
         // Top binding stacks the two pages, so a grid of two columns and one row contradicts it.
         // Counting is switched off because the fit would otherwise pick the matching grid itself,
         // as BookletGrid shows.
         r.layout = LayoutMode::Booklet;
         r.automatic_number_of_horizontal_items = false;
         r.automatic_number_of_vertical_items = false;
         r.num_items_horizontal = 2;
         r.num_items_vertical = 1;
         r.binding_edge = "TOP";
       },
       "IMPOSITION_BOOKLET_GRID"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImpositionDataInput r = business_cards();
    c.change(r);
    auto fit = fit_free_grid(r);
    ASSERT_FALSE(fit);
    EXPECT_EQ(fit.error(), c.code);
  }
  // NaN makes every ordered comparison false, so a check written as "size <= 0" would let it
  // through. These values need a loop of their own because the captureless lambdas above cannot
  // use the local constants.
  for (double bad : {nan, inf, -inf}) {
    ImpositionDataInput r = business_cards();
    r.custom_item_size_width = bad;
    EXPECT_EQ(fit_free_grid(r).error(), "IMPOSITION_INVALID_DIMENSIONS");
    r = business_cards();
    r.bleed = bad;
    EXPECT_EQ(fit_free_grid(r).error(), "IMPOSITION_INVALID_BLEED");
  }
  ImpositionDataInput r = business_cards();
  // Negative zero is not less than zero, so it counts as no bleed and not as a negative one.
  r.bleed = -0.0;
  EXPECT_TRUE(fit_free_grid(r));
}

TEST(ImposeFreeGrid, BookletGrid) {
  ImpositionDataInput r = business_cards();
  r.layout = LayoutMode::Booklet;
  // Two pages side by side take 296 of 320 mm. With counts given and no binding edge named, the 2
  // × 1 grid is accepted.
  r.custom_item_size_width = 148;
  r.custom_item_size_height = 210;
  r.automatic_number_of_horizontal_items = false;
  r.automatic_number_of_vertical_items = false;
  r.num_items_horizontal = 2;
  r.num_items_vertical = 1;
  auto fit = fit_free_grid(r);
  ASSERT_TRUE(fit) << fit.error();
  EXPECT_EQ(fit->columns, 2u);
  EXPECT_EQ(fit->rows, 1u);
  r.binding_edge = "TOP";
  r.automatic_number_of_horizontal_items = true;
  r.automatic_number_of_vertical_items = true;
  fit = fit_free_grid(r);
  ASSERT_TRUE(fit) << fit.error();
  // Ordinary counting would find room for 2 × 2 pages of this size. A booklet side holds two
  // pages, and top binding puts them one above the other.
  EXPECT_EQ(fit->columns, 1u);
  EXPECT_EQ(fit->rows, 2u);
}

TEST(ImposeFreeGrid, BleedByType) {
  struct Case {
    BleedType type;
    double bleed, used;
  };
  // Fixed types override the given value, as 5 becomes 2 for TwoMmMirror. ContentAwareFast takes a
  // given bleed and falls back to 3 only for 0, and NoBleed drops whatever is given.
  const Case cases[] = {{BleedType::NoBleed, 3, 0},
                        {BleedType::BleedIncluded, 3, 3},
                        {BleedType::OnePointFiveMmScale, 0, 1.5},
                        {BleedType::TwoMmMirror, 5, 2},
                        {BleedType::ContentAwareFast, 0, 3},
                        {BleedType::ContentAwareFast, 2, 2},
                        {BleedType::DifferentialDiffusion, 0, 3}};
  for (const Case& c : cases) {
    ImpositionDataInput r = business_cards();
    r.bleed_type = c.type;
    r.bleed = c.bleed;
    auto fit = fit_free_grid(r);
    ASSERT_TRUE(fit);
    EXPECT_EQ(fit->bleed_mm, c.used);
  }
  // A negative bleed fails even where the type ignores it.
  ImpositionDataInput r = business_cards();
  r.bleed_type = BleedType::TwoMmMirror;
  r.bleed = -1;
  EXPECT_EQ(fit_free_grid(r).error(), "IMPOSITION_INVALID_BLEED");
  // Crop marks widen the clearance to 2 × 6.2646 mm: 3 columns of 100 mm no longer fit 320.
  r = business_cards();
  r.custom_item_size_width = 100;
  r.crop_marks = true;
  r.bleed_type = BleedType::BleedIncluded;
  r.bleed = 1;
  auto fit = fit_free_grid(r);
  ASSERT_TRUE(fit);
  EXPECT_EQ(fit->columns, 3u);  // 300 + 12.53 <= 320
  r.custom_item_size_width = 103;
  fit = fit_free_grid(r);
  ASSERT_TRUE(fit);
  EXPECT_EQ(fit->columns, 2u);  // 309 + 12.53 > 320 although 309 + 8 would fit
}

TEST(ImposeJob, PagePatternAndFittingChoice) {
  ImpositionDataInput r = business_cards();
  // The name must match exactly, without trimming or case folding. An empty text is a set pattern
  // and is refused, while a request that leaves the pattern unset builds.
  for (const char* bad : {"sequential", " SEQUENTIAL", "SEQUENTIAL ", ""}) {
    r.page_pattern = bad;
    EXPECT_EQ(build_imposition_job(r).error(), "Unknown page pattern") << bad;
  }
  r.page_pattern = "ALTERNATING_PAIRS";
  EXPECT_TRUE(build_imposition_job(r));

  // FREE finishing uses the free grid; AEROCUT_ONLY goes to the plan even with a factory job.
  r.finishing = Options{Mode::Free};
  auto job = build_imposition_job(r);
  ASSERT_TRUE(job);
  EXPECT_FALSE(job->finishing_plan);
  r.finishing = Options{Mode::AerocutOnly};
  r.aero_cut = Selection{220};
  EXPECT_EQ(build_imposition_job(r).error(), "FINISHING_LAYOUT_CONFLICT");

  // A factory job forces front/back alignment.
  ImpositionDataInput factory;
  // The request has no sizes of its own, so sheet and item must come from the factory job; zero
  // sizes would otherwise be refused as in the last case below. Alignment is off by default in a
  // request, so the true value is the job's doing. The barcode ends in machine 3 followed by job
  // 220.
  factory.aero_cut = Selection{220, 3};
  job = build_imposition_job(factory);
  ASSERT_TRUE(job) << job.error();
  EXPECT_TRUE(job->front_back_alignment);
  ASSERT_TRUE(job->machine_layout);
  EXPECT_EQ(job->machine_layout->barcode, "ACX3220");

  // An envelope whose data was refused reads as a bare default request: the job then fails
  // on its zero sizes.
  auto request = parse_imposition_request(R"({"data": {"layout": "POSTER"}})");
  ASSERT_TRUE(request);
  EXPECT_EQ(build_imposition_job(*request).error(), "IMPOSITION_INVALID_DIMENSIONS");
}

}  // namespace
}  // namespace tunsel::pdf::impose
