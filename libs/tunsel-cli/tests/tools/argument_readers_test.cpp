/*
 * Checks how tool arguments are read from JSON: which forms each reader accepts, what value comes
 * out, and the exact message of each refusal. A table drives the readers, which are first wrapped
 * into one common function type so that their different results can be compared as JSON. The
 * second test covers the reader that combines several of them into render options, where the order
 * of reading decides which refusal is reported.
 */
#include "tunsel-cli/tools/argument_readers.h"

#include <gtest/gtest.h>

namespace tunsel::cli {
namespace {

Json args(std::string_view text) { return Json::parse(text); }

// Each row: the arguments, the reader, and its value as JSON or the refusal's message.
TEST(ArgumentReaders, AcceptOnlyTheirJsonForms) {
  using Reader = std::function<std::expected<Json, CliError>(const Json&)>;
  // Turns a reader with its own result type into a Reader that returns Json. The lambda takes its
  // argument as auto, so each reader gets its own instance, and errors pass through unchanged.
  auto lift = [](auto read) -> Reader {
    return [read](const Json& a) -> std::expected<Json, CliError> {
      auto value = read(a);
      if (!value) return std::unexpected(value.error());
      // The branch is chosen at compile time by whether the value has has_value(). An optional
      // result that is empty becomes JSON null, and a filled one is unwrapped twice, once for
      // expected and once for optional. Plain results such as a bool go to the other branch.
      if constexpr (requires { value->has_value(); }) {
        if (!value->has_value()) return Json();
        return Json(**value);
      } else {
        return Json(*value);
      }
    };
  };
  const Reader first_page =
      lift([](const Json& a) { return positive_integer_argument(a, "first_page"); });
  // Only the kind is checked, not the range: 0, -5 and 1e300 all pass. The result is a double, so
  // the integer 0 reads as 0.0.
  const Reader dpi = lift([](const Json& a) { return number_argument(a, "dpi"); });
  // This reader has no empty result: null reads as false. The string "true" is refused, not
  // converted.
  const Reader dry_run = lift([](const Json& a) { return bool_argument(a, "dry_run"); });
  // The key is not passed in, as this reader has the fixed name hide. Its entries are kept as
  // written, so "Black" and "black" both remain.
  const Reader hide = lift([](const Json& a) { return string_list_argument(a); });
  // Page numbers run from 1 to 4294967295, the largest 32-bit value; one more is refused rather
  // than wrapped round to 0.
  const Reader sheets = lift([](const Json& a) { return page_list_argument(a); });
  // Exactly two numbers are needed, both above zero, so one, three or a zero width are all refused
  // with the same message.
  const Reader size = lift([](const Json& a) { return size_pair_argument(a, "size_mm"); });
  // The result is text whatever the input. A number keeps the form it had in the JSON: 500 gives
  // "500" and 500.0 gives "500.0".
  const Reader spacing = lift([](const Json& a) { return spacing_argument(a); });
  // An empty string counts as present and is accepted, while null counts as missing.
  const Reader path = lift([](const Json& a) { return required_path_argument(a); });
  const Reader x = lift([](const Json& a) { return required_number_argument(a, "x"); });

  // Each row sets exactly one of value and refused and leaves the other null; the loop below picks
  // its branch from value.
  struct Case {
    const char* arguments;
    const Reader* reader;
    const char* value;    // JSON of the value read, when accepted
    const char* refused;  // the message, when refused
  };
  // For integers the JSON kind decides, not the value: 3.0 is refused although it equals 3. A
  // first_page of 0 is passed on as 0, and parse_page_range then starts at page 1. Null and a
  // missing key read the same for optional arguments.
  const Case cases[] = {
      {R"({"first_page": 3})", &first_page, "3", nullptr},
      {R"({"first_page": 0})", &first_page, "0", nullptr},
      {R"({"first_page": null})", &first_page, "null", nullptr},
      {R"({})", &first_page, "null", nullptr},
      {R"({"first_page": 3.0})", &first_page, nullptr,
       "the argument `first_page` must be a positive integer"},
      {R"({"first_page": "3"})", &first_page, nullptr,
       "the argument `first_page` must be a positive integer"},
      {R"({"first_page": -1})", &first_page, nullptr,
       "the argument `first_page` must be a positive integer"},
      {R"({"dpi": 0})", &dpi, "0.0", nullptr},
      {R"({"dpi": -5})", &dpi, "-5.0", nullptr},
      {R"({"dpi": 72.5})", &dpi, "72.5", nullptr},
      {R"({"dpi": 1e300})", &dpi, "1e300", nullptr},
      {R"({"dpi": "72"})", &dpi, nullptr, "the argument `dpi` must be a number"},
      {R"({"dry_run": null})", &dry_run, "false", nullptr},
      {R"({"dry_run": true})", &dry_run, "true", nullptr},
      {R"({"dry_run": "true"})", &dry_run, nullptr, "the argument `dry_run` must be true or false"},
      {R"({"hide": []})", &hide, "[]", nullptr},
      {R"({"hide": ["Black", "black"]})", &hide, R"(["Black","black"])", nullptr},
      {R"({"hide": ["Black", 1]})", &hide, nullptr,
       "the argument `hide` must be an array of strings"},
      {R"({"sheets": []})", &sheets, "[]", nullptr},
      {R"({"sheets": [1, 4294967295]})", &sheets, "[1,4294967295]", nullptr},
      {R"({"sheets": [0]})", &sheets, nullptr,
       "the argument `sheets` must be a list of page numbers from 1"},
      {R"({"sheets": [2.0]})", &sheets, nullptr,
       "the argument `sheets` must be a list of page numbers from 1"},
      {R"({"sheets": [4294967296]})", &sheets, nullptr,
       "the argument `sheets` must be a list of page numbers from 1"},
      {R"({"size_mm": [210, 297.5]})", &size, "[210.0,297.5]", nullptr},
      {R"({"size_mm": [0, 297]})", &size, nullptr,
       "the argument `size_mm` must be two positive numbers: [width, height]"},
      {R"({"size_mm": [210]})", &size, nullptr,
       "the argument `size_mm` must be two positive numbers: [width, height]"},
      {R"({"size_mm": [1, 2, 3]})", &size, nullptr,
       "the argument `size_mm` must be two positive numbers: [width, height]"},
      {R"({"spacing_mm": 500})", &spacing, R"("500")", nullptr},
      {R"({"spacing_mm": -3})", &spacing, R"("-3")", nullptr},
      {R"({"spacing_mm": 500.0})", &spacing, R"("500.0")", nullptr},
      {R"({"spacing_mm": 500.5})", &spacing, R"("500.5")", nullptr},
      {R"({"spacing_mm": "500, 250"})", &spacing, R"("500, 250")", nullptr},
      {R"({"spacing_mm": true})", &spacing, nullptr,
       "the argument `spacing_mm` must be a number, or numbers separated by commas"},
      {R"({"path": ""})", &path, R"("")", nullptr},
      {R"({"path": null})", &path, nullptr, "the argument `path` is missing"},
      {R"({"path": 7})", &path, nullptr, "the argument `path` must be a string"},
      {R"({"x": 1})", &x, "1.0", nullptr},
      {R"({})", &x, nullptr, "the argument `x` is missing"},
      {R"({"x": "1"})", &x, nullptr, "the argument `x` must be a number"},
  };
  for (const Case& c : cases) {
    auto read = (*c.reader)(args(c.arguments));
    if (c.value != nullptr) {
      // The assertion comes first because the value of a refused result must not be read.
      ASSERT_TRUE(read) << c.arguments << ": " << read.error().message;
      EXPECT_EQ(*read, Json::parse(c.value)) << c.arguments;
    } else {
      ASSERT_FALSE(read) << c.arguments;
      EXPECT_EQ(read.error().code, "invalid-option");
      EXPECT_EQ(read.error().message, c.refused);
      // These refusals carry no hint, so the message has to name the argument and the accepted
      // form by itself.
      EXPECT_FALSE(read.error().hint);
    }
  }
}

TEST(RenderRangeArguments, ReadsInOrderWithTheToolsDefault) {
  // With no dpi in the arguments, the second parameter supplies it: 96 here.
  auto options = render_range_arguments(args(R"({"first_page": 2, "cmyk_profile": "c.icc"})"), 96);
  ASSERT_TRUE(options);
  EXPECT_EQ(options->dpi, 96);
  EXPECT_EQ(options->first_page, 2u);
  EXPECT_FALSE(options->last_page);
  EXPECT_EQ(options->cmyk_profile, "c.icc");
  // Neither limit nor tile_size was given, so both show the defaults of the options.
  EXPECT_EQ(options->limit, 300);
  EXPECT_EQ(options->tile_size, 256);
  // The first refusal in reading order decides: dpi before the pages and the profiles.
  auto refused =
      render_range_arguments(args(R"({"rgb_profile": 1, "last_page": -2, "dpi": "x"})"), 150);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "the argument `dpi` must be a number");
  // With dpi gone the next refusal is for last_page, although rgb_profile stands first in the
  // JSON. The reading order counts, not the order of the keys.
  refused = render_range_arguments(args(R"({"rgb_profile": 1, "last_page": -2})"), 150);
  EXPECT_EQ(refused.error().message, "the argument `last_page` must be a positive integer");
}

}  // namespace
}  // namespace tunsel::cli
