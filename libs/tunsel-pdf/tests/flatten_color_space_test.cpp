// The colour space of flattened pages: DeviceCMYK for process inks, otherwise NChannel DeviceN
// whose tint transform multiplies the white each ink leaves.
#include "tunsel-pdf/flatten/flatten_color_space.h"

#include <gtest/gtest.h>

#include "platform/pdf/edit_document.h"
#include "tunsel-pdf/edit/decoded_stream.h"
#include "tunsel/function.h"

namespace tunsel::pdf {
namespace {

namespace ppdf = platform::pdf;

// Spots are added in list order and take the tint positions after the four process inks: the first
// is input 4, the second input 5. The values are the CMYK of the spot at full tint.
ColorantTable with_spots(
    std::initializer_list<std::pair<const char*, std::array<float, 4>>> spots) {
  ColorantTable table;
  for (const auto& [name, cmyk] : spots) table.find_or_add_colorant(name, cmyk);
  return table;
}

// Runs the program through the PDF function evaluator, so that the tests check its results and not
// just its text.
std::vector<float> evaluate(const std::string& program, std::size_t inputs,
                            std::vector<float> tints) {
  std::vector<float> domain;
  // One 0 to 1 range for each input; the four output ranges are fixed because the alternate space
  // is CMYK.
  for (std::size_t i = 0; i < inputs; ++i) domain.insert(domain.end(), {0, 1});
  auto function =
      PdfFunction::make(domain, {0, 1, 0, 1, 0, 1, 0, 1}, ppdf::PostScriptFunctionData{program});
  EXPECT_TRUE(function.has_value());
  // -1 lies outside the output range, so a value left unwritten cannot pass for a result.
  std::vector<float> out(4, -1);
  EXPECT_TRUE((*function)->evaluate(tints, out));
  return out;
}

TEST(FlattenColorSpace, ProcessInksOnlyAreDeviceCmykAndAddNothing) {
  auto doc = ppdf::EditDocument::create();
  ASSERT_TRUE(doc);
  // Compared again after the call: a plain DeviceCMYK name needs no new object.
  const std::uint32_t before = doc->next_object_number();
  auto space = rewrite_flatten_color_spaces(*doc, ColorantTable{});
  ASSERT_TRUE(space);
  EXPECT_TRUE(space->is_name("DeviceCMYK"));
  EXPECT_EQ(doc->next_object_number(), before);
}

TEST(FlattenColorSpace, OneSpotGivesTheProgramAndObjectsInOrder) {
  auto doc = ppdf::EditDocument::create();
  ASSERT_TRUE(doc);
  // Taken before anything is written, since the new objects are numbered from here.
  const std::uint32_t first = doc->next_object_number();
  const ColorantTable table = with_spots({{"Spot One", {0.1f, 0.5f, 0, 0.2f}}});
  // The stack starts as C M Y K S. "4 index" copies C, "1 index" the spot, and 1 − (1 − C)(1 − 0.1
  // S) is left on top; C = 0 and S = 1 give 0.1. Each result pushes the inputs one deeper, so 4
  // reaches the next process ink while the spot's index grows from 1 to 4. "9 4 roll" then moves
  // the four results below the five inputs, which the pops remove.
  EXPECT_EQ(flatten_tint_program(table),
            "{ 4 index 1 exch sub 1 index 0.1 mul 1 exch sub mul 1 exch sub 4 index 1 exch sub 2 "
            "index 0.5 mul 1 exch sub mul 1 exch sub 4 index 1 exch sub 3 index 0 mul 1 exch sub "
            "mul 1 exch sub 4 index 1 exch sub 4 index 0.2 mul 1 exch sub mul 1 exch sub 9 4 "
            "roll pop pop pop pop pop  }");
  auto space = rewrite_flatten_color_spaces(*doc, table);
  ASSERT_TRUE(space);
  ASSERT_TRUE(space->is_array());
  ASSERT_EQ(space->size(), 5u);
  EXPECT_TRUE(space->at(0).is_name("DeviceN"));
  const ppdf::Object names = space->at(1);
  ASSERT_EQ(names.size(), 5u);
  const char* expected[] = {"Cyan", "Magenta", "Yellow", "Black", "Spot One"};
  // The names must follow the order of the program's inputs, because tints are matched to inks by
  // position.
  for (std::size_t i = 0; i < 5; ++i) EXPECT_TRUE(names.at(i).is_name(expected[i])) << i;
  EXPECT_TRUE(space->at(2).is_name("DeviceCMYK"));

  // The tint stream first, then the spot's function.
  ASSERT_EQ(space->at(3).id()->number, first);
  const ppdf::Object tint = space->at(3).resolve();
  EXPECT_EQ(tint.get("FunctionType").as_int(), 4);
  // A pair of bounds for each value: 5 inks in, 4 inks out.
  EXPECT_EQ(tint.get("Domain").size(), 10u);
  EXPECT_EQ(tint.get("Range").size(), 8u);
  auto program = decoded_stream_content(space->at(3));
  ASSERT_TRUE(program);
  EXPECT_EQ(std::string(program->begin(), program->end()), flatten_tint_program(table));

  const ppdf::Object attributes = space->at(4);
  EXPECT_TRUE(attributes.get("Subtype").is_name("NChannel"));
  // The position of the keys is checked as well, so writing them in another order fails here.
  EXPECT_EQ(attributes.key_at(0), "Subtype");
  EXPECT_EQ(attributes.key_at(1), "Colorants");
  EXPECT_EQ(attributes.key_at(2), "Process");
  const ppdf::Object separation = attributes.get("Colorants").get("Spot One");
  ASSERT_EQ(separation.size(), 4u);
  EXPECT_TRUE(separation.at(0).is_name("Separation"));
  EXPECT_TRUE(separation.at(1).is_name("Spot One"));
  // The tint stream took `first`, so the function of the spot is the next object.
  EXPECT_EQ(separation.at(3).id()->number, first + 1);
  const ppdf::Object function = separation.at(3).resolve();
  EXPECT_EQ(function.get("FunctionType").as_int(), 2);
  // C1 is the colour at full tint; index 1 is magenta, 0.5 for this spot.
  EXPECT_FLOAT_EQ(*function.get("C1").at(1).as_number(), 0.5);
  const ppdf::Object process = attributes.get("Process");
  EXPECT_TRUE(process.get("ColorSpace").is_name("DeviceCMYK"));
  EXPECT_EQ(process.get("Components").size(), 4u);
}

TEST(FlattenColorSpace, TintTransformMultipliesTheWhiteEachInkLeaves) {
  // The tints below are C, M, Y, K, Red, Half in that order.
  const ColorantTable table = with_spots({{"Red", {0, 1, 0, 0}}, {"Half", {0.5f, 0, 0.5f, 0}}});
  const std::string program = flatten_tint_program(table);
  // In the third case half cyan meets a spot with half cyan: yellow comes from the spot alone as
  // 0.5, and Red at tint 0 changes nothing. In the last, magenta is 1 − 0.5 × 0 = 1, since a full
  // ink leaves no white.
  struct Case {
    std::vector<float> tints;
    std::array<float, 4> cmyk;
  } cases[] = {
      {{0, 0, 0, 0, 0, 0}, {0, 0, 0, 0}},
      {{0, 0, 0, 0, 1, 0}, {0, 1, 0, 0}},
      {{0.5f, 0, 0, 0, 0, 1}, {0.75f, 0, 0.5f, 0}},  // 1 − 0.5 × 0.5
      {{0, 0.5f, 0, 1, 1, 0}, {0, 1, 0, 1}},
  };
  for (const Case& c : cases) {
    const std::vector<float> out = evaluate(program, 6, c.tints);
    // The tolerance allows for single-precision rounding.
    for (int e = 0; e < 4; ++e) EXPECT_NEAR(out[e], c.cmyk[e], 1e-6) << e;
  }
}

}  // namespace
}  // namespace tunsel::pdf
