/*
 * Runs one small sample table through both of its uses: reading the JSON arguments of a call, and
 * producing the input schema that clients see. The position of a row in the array decides when it
 * is read, and so which refusal a bad call gets. Its shown_at number decides its place in the
 * schema, where 0 keeps it out. The tests cover refusals, defaults and the schema in turn.
 */
#include "tunsel-cli/tools/tool_table.h"

#include <gtest/gtest.h>

#include "platform/json/writer.h"
#include "tunsel-cli/tools/tool_rows.h"

namespace tunsel::cli {
namespace {

// Fits number rows only, because std::get throws when the value holds another type. Zero passes.
std::optional<CliError> refuse_negative(const ArgumentValue& value) {
  if (std::get<double>(value) < 0) return CliError{"invalid-option", "below zero"};
  return std::nullopt;
}

// The first text is what a client sends and the schema lists, the second is what the reader hands
// back: "fast" comes out as "FAST".
constexpr TextChoice kModes[] = {{"fast", "FAST"}, {"fine", "FINE"}};

// Read in this order; advertised in another, some not at all.
constexpr ToolArgument kRows[] = {
    {.name = "level",
     .kind = ArgumentKind::Number,
     .shown_at = 3,
     .type = "number",
     .description = "Default: {0}.",
     .number_default = 2.5,
     .check = refuse_negative},
    shared_dpi(96, 0),
    {.name = "mode",
     .kind = ArgumentKind::Choice,
     .shown_at = 2,
     .type = "string",
     .description = "The mode.",
     .text_default = "fine",
     .keywords = kShowEnum,
     .choices = kModes,
     .expected = "fast or fine"},
    {.name = "gap",
     .kind = ArgumentKind::Number,
     .shown_at = 4,
     .type = "number",
     .description = "Only with a mode.",
     .only_with = "mode"},
    shared_dry_run(0, "Not advertised."),
    shared_path(1),
};

constexpr ToolTable kTool{
    .name = "sample", .title = "Sample", .description = "A sample.", .arguments = kRows};

std::expected<ToolArguments, CliError> read(std::string_view arguments) {
  return read_tool_arguments(kTool, Json::parse(arguments));
}

// Reading ends at the first bad row, so a call can hold several faults and still give one message.
// The dry_run case also lacks a path, but path is the last row and is never reached. A null path
// counts as missing, not as a wrong type.
TEST(ToolTable, ReadsRowsInOrderAndStopsAtTheFirstRefusal) {
  const struct {
    const char* arguments;
    const char* message;
  } refusals[] = {
      // `level` is read and checked first, so its refusal wins over the others.
      {R"({"level": "x", "dpi": "x"})", "the argument `level` must be a number"},
      {R"({"level": -1, "dpi": "x"})", "below zero"},
      {R"({"dpi": "x", "path": 1})", "the argument `dpi` must be a number"},
      {R"({"mode": "slow", "path": 1})", "the argument `mode` must be fast or fine"},
      {R"({"mode": "fast", "gap": "x"})", "the argument `gap` must be a number"},
      {R"({"dry_run": 1})", "the argument `dry_run` must be true or false"},
      {R"({"path": null})", "the argument `path` is missing"},
  };
  for (const auto& c : refusals) {
    auto read_back = read(c.arguments);
    ASSERT_FALSE(read_back) << c.arguments;
    EXPECT_EQ(read_back.error().code, "invalid-option");
    EXPECT_EQ(read_back.error().message, c.message) << c.arguments;
  }
}

TEST(ToolTable, AbsentArgumentsTakeTheirRowsDefault) {
  // The text in gap would be refused if it were read. It is skipped because the call gives no
  // mode; the default that mode takes does not count as given.
  auto plain = read(R"({"path": "a.pdf", "gap": "not read without a mode"})");
  ASSERT_TRUE(plain) << plain.error().message;
  EXPECT_EQ(plain->number("level"), 2.5);
  EXPECT_EQ(plain->common().dpi, 96);
  EXPECT_EQ(plain->text("mode"), "FINE");  // the default is a client's text, taken as its value
  EXPECT_FALSE(plain->given("gap"));
  EXPECT_FALSE(plain->flag("dry_run"));
  EXPECT_EQ(plain->text("path"), "a.pdf");

  // Zero and the empty string are values like others: level stays 0 instead of falling back to
  // 2.5, and the path is not reported as missing.
  auto given = read(R"({"path": "", "level": 0, "mode": "fast", "gap": 3, "dry_run": true})");
  ASSERT_TRUE(given) << given.error().message;
  EXPECT_EQ(given->number("level"), 0);
  EXPECT_EQ(given->text("mode"), "FAST");
  EXPECT_EQ(given->number("gap"), 3);
  EXPECT_TRUE(given->flag("dry_run"));
}

// Only advertised rows reach the schema, in their places, with the keywords they show and the
// default written into the text.
TEST(ToolTable, SchemaShowsOnlyTheAdvertisedRows) {
  // Places 1 to 4 give path, mode, level, gap, unlike the array order. The {0} in the text of
  // level becomes 2.5, and mode shows its enum because its row asks for it.
  const std::string schema = platform::json::write_compact(tool_object(kTool)["inputSchema"]);
  EXPECT_EQ(schema, R"({"type":"object","properties":{)"
                    R"("path":{"type":"string","description":"The PDF file."},)"
                    R"("mode":{"type":"string","enum":["fast","fine"],"description":"The mode."},)"
                    R"("level":{"type":"number","description":"Default: 2.5."},)"
                    R"("gap":{"type":"number","description":"Only with a mode."}},)"
                    R"("required":["path"]})");
}

}  // namespace
}  // namespace tunsel::cli
