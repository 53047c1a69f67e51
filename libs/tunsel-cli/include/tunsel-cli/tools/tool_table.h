// A tool declared once, as data: its name, title, description, read-only hint, the rows of its
// arguments and the run that takes the values read. From one table come the tool's object in
// the catalogue, the reading and checking of a call's arguments, the driver's options of the
// tool and the dispatch by name. Adding an argument is adding a row;
// tool_rows.h makes the common ones.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/json/json.h"
#include "tunsel-cli/report.h"
#include "tunsel-cli/tools/command_frame.h"

namespace tunsel::cli {

using platform::json::Json;

// How a row is read. Each kind is one reader that every row of the kind goes through, so a
// rule for all paths (or all resolutions) is written once.
enum class ArgumentKind : std::uint8_t {
  Path,        // a string naming a file or folder, any content
  Text,        // a string
  Choice,      // a string out of the row's choices, taken for the choice's value
  Flag,        // true or false
  Number,      // any JSON number as a double
  Dpi,         // a resolution in dots per inch: any JSON number as a double
  Count,       // an unsigned integer literal (0 passes)
  SizePair,    // [width, height], two numbers above 0
  Spacing,     // a string unchanged, or a number as its text
  TextList,    // an array of strings
  PathList,    // one path, or a non-empty array of paths, each through the path reader
  ChoiceList,  // an array of strings, each out of the row's choices
  SheetList,   // an array of whole numbers from 1 to 4294967295
  PageList,    // an array of unsigned integers (0 passes; the engine checks the pages)
  Request,     // an object as its compact JSON text, or a string as the text itself
  Region,      // {x, y, width, height}: four numbers, width and height above 0
};

// A text a client sends and what the command takes it for.
struct TextChoice {
  std::string_view given;
  std::string_view value;
};

// The schema keywords a row shows between "type" and "description", in this order.
enum Keyword : std::uint8_t {
  kShowEnum = 1,              // "enum": the given texts of the row's choices
  kShowExclusiveMinimum = 2,  // "exclusiveMinimum": the row's minimum
  kShowDefault = 4,           // "default": the row's default (a text, or a whole number)
  kShowItems = 8,             // "items": {"type": items_type} (with "minimum" when shown)
  kShowItemsMinimum = 16,     // "minimum" inside "items": the row's minimum
};

// A value read from a call, as its kind gives it.
using ArgumentValue = std::variant<std::monostate, bool, double, std::uint64_t, std::string,
                                   std::pair<double, double>, std::vector<std::string>,
                                   std::vector<std::uint64_t>, std::array<double, 4>>;

inline constexpr double kNoDefault = std::numeric_limits<double>::quiet_NaN();

// One argument of a tool. Rows stand in the order the tool reads them; reading stops at the
// first refusal.
struct ToolArgument {
  std::string_view name;
  ArgumentKind kind = ArgumentKind::Text;
  // Where the catalogue shows it: its place in "properties" from 1, or 0 when the tool reads
  // the argument without advertising it (then nothing of the row reaches the schema).
  int shown_at = 0;
  std::string_view type;  // the schema's "type"
  // The advertised text; "{0}" stands for the default, written as message texts write
  // numbers. Empty: the property has no "description".
  std::string_view description;
  bool required = false;               // absent or null is refused as missing
  double number_default = kNoDefault;  // Number, Dpi, Count
  bool flag_default = false;           // Flag
  std::string_view text_default;       // Text, Choice: taken when absent (empty: none)
  std::uint8_t keywords = 0;           // Keyword bits the schema shows
  double minimum = 0;                  // advertised only (the reader's own rule applies)
  // Dpi: a resolution above 0 and at most this is read, any other refused; 0 leaves the range
  // to the command (which lowers it, or refuses the size it would render).
  double dpi_limit = 0;
  std::string_view items_type;          // with kShowItems
  std::span<const TextChoice> choices;  // Choice, ChoiceList; the enum a Text row advertises
  std::string_view expected;            // {1} of a refused choice
  // The advertised enum when it is known only at run time (then `choices` is empty).
  std::vector<std::string> (*listed_enum)() = nullptr;
  // Read only when this earlier argument was given; otherwise not read at all.
  std::string_view only_with;
  // A check of the value (or of the default when absent), run as the row is read.
  std::optional<CliError> (*check)(const ArgumentValue&) = nullptr;
};

// The values one call gave, by row. Absent arguments answer with their row's default.
class ToolArguments {
 public:
  ToolArguments(std::span<const ToolArgument> rows, std::vector<ArgumentValue> values)
      : rows_(rows), values_(std::move(values)) {}

  // Whether the call gave the argument (JSON null counts as absent).
  bool given(std::string_view name) const;
  // Path, Text, Choice (the choice's value), Spacing, Request.
  std::optional<std::string> text(std::string_view name) const;
  bool flag(std::string_view name) const;
  std::optional<double> number(std::string_view name) const;
  std::optional<std::uint64_t> count(std::string_view name) const;
  std::optional<std::pair<double, double>> size(std::string_view name) const;
  std::optional<std::vector<std::string>> texts(std::string_view name) const;
  std::optional<std::vector<std::uint64_t>> numbers(std::string_view name) const;
  std::optional<std::array<double, 4>> region(std::string_view name) const;
  // dpi, first_page, last_page, cmyk_profile and rgb_profile where the tool has them; every
  // other member at its default.
  CommonOptions common() const;

 private:
  const ArgumentValue* value(std::string_view name) const;
  const ToolArgument* row(std::string_view name) const;

  std::span<const ToolArgument> rows_;
  std::vector<ArgumentValue> values_;
};

// What a tool does with the values read; it returns the tool result.
using ToolRun = Json (*)(const ToolArguments& arguments);

struct ToolTable {
  std::string_view name;
  std::string_view title;
  std::string_view description;
  bool read_only = true;
  std::span<const ToolArgument> arguments;
  ToolRun run = nullptr;  // null: listed, but not in this build ("unavailable")
};

// The rows read in order through their kinds' readers and checks.
std::expected<ToolArguments, CliError> read_tool_arguments(const ToolTable& tool,
                                                           const Json& arguments);

// The tool's object of the catalogue.
Json tool_object(const ToolTable& tool);

}  // namespace tunsel::cli
