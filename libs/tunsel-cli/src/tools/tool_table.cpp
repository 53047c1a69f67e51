/*
 * Turns a tool's argument rows into both the schema a client is shown and the typed values the
 * tool's code asks for. Reading walks the rows in table order, sends each present argument to the
 * reader of its kind, and stores the result in the slot with the row's index. The lookups find
 * that slot by name and, for texts, flags, numbers and counts, fall back on the row's default.
 * Defaults are not stored in the slots, so a given argument can still be told from a defaulted
 * one.
 */
#include "tunsel-cli/tools/tool_table.h"

#include <algorithm>
#include <cmath>

#include "tools/writing_arguments.h"
#include "tunsel-cli/tools/argument_readers.h"

namespace tunsel::cli {
namespace {

using Read = std::expected<ArgumentValue, CliError>;

// Maps a reader's three outcomes onto a slot: an error stays an error, an empty optional becomes
// the empty ArgumentValue that given() reports as absent, and a value is moved in.
template <class T>
Read lift(ArgumentResult<std::optional<T>> read) {
  if (!read) return std::unexpected(read.error());
  if (!*read) return ArgumentValue{};
  return ArgumentValue{std::move(**read)};
}

// The path reader of every tool: the input, the outputs, the profiles.
// A NUL would end the path where the system reads it: "in.pdf\u0000.txt" must not open in.pdf.
Read read_path(const Json& arguments, const ToolArgument& row) {
  auto path = path_argument(arguments, row.name);
  // Only a path that was read and is present is tested; an error or an absent path goes through
  // lift unchanged.
  if (path && *path && !is_file_path_text(**path)) {
    return std::unexpected(invalid_argument_error(row.name, "a file path"));
  }
  return lift(std::move(path));
}

// The resolution reader of every tool. Where the row bounds it, a resolution out of range is
// refused here, before any work; other commands bound what they render themselves.
Read read_dpi(const Json& arguments, const ToolArgument& row) {
  auto dpi = number_argument(arguments, row.name);
  // A limit of 0 means the row sets no bound. With a limit of 600, 600 passes while 0 and 600.5
  // are refused; the negated form also refuses NaN, for which both comparisons are false.
  if (dpi && *dpi && row.dpi_limit > 0 && !(**dpi > 0 && **dpi <= row.dpi_limit)) {
    return std::unexpected(invalid_argument_error(
        row.name, "a resolution above 0 and at most " + message_number(row.dpi_limit)));
  }
  return lift(std::move(dpi));
}

// Absent, null, empty, or holding anything but a path: all refused alike, so a client learns
// the one shape the tool takes.
Read read_path_list(const Json& value, const ToolArgument& row) {
  const CliError refused = invalid_argument_error(row.name, "an array of file paths");
  std::vector<std::string> paths;
  // path_argument looks a path up by name in an object, so each element is wrapped in a one-member
  // object under the row's name. That way list elements obey the same rules as a single path.
  auto take = [&](const Json& element) {
    if (!element.is_string()) return false;
    Json one = Json::object();
    one[std::string(row.name)] = element;
    auto path = path_argument(one, row.name);
    if (!path || !*path || !is_file_path_text(**path)) return false;
    paths.push_back(std::move(**path));
    return true;
  };
  // A bare string counts as a list of one: "a.pdf" gives the same value as ["a.pdf"].
  if (value.is_string()) {
    if (!take(value)) return std::unexpected(refused);
  } else {
    if (!value.is_array() || value.empty()) return std::unexpected(refused);
    for (const Json& element : value)
      if (!take(element)) return std::unexpected(refused);
  }
  return ArgumentValue{std::move(paths)};
}

// Keeps the texts as the client sent them, not the choices' command values, in the order sent and
// with duplicates. An empty array passes and gives an empty list.
Read read_choice_list(const Json& value, const ToolArgument& row) {
  const CliError refused = invalid_argument_error(row.name, row.expected);
  if (!value.is_array()) return std::unexpected(refused);
  std::vector<std::string> texts;
  for (const Json& element : value) {
    if (!element.is_string()) return std::unexpected(refused);
    const std::string& text = element.get_ref<const std::string&>();
    if (std::ranges::none_of(row.choices, [&](const TextChoice& c) { return c.given == text; }))
      return std::unexpected(refused);
    texts.push_back(text);
  }
  return ArgumentValue{std::move(texts)};
}

// Every element an unsigned integer; 0 passes here and is refused by the engine's page check.
Read read_page_list(const Json& value, const ToolArgument& row) {
  const CliError refused = invalid_argument_error(row.name, "a list of page numbers from 1");
  if (!value.is_array()) return std::unexpected(refused);
  std::vector<std::uint64_t> pages;
  pages.reserve(value.size());
  for (const Json& element : value) {
    // The list is refused as a whole at the first bad element, such as -1 or 2.5. An empty array
    // passes as an empty list.
    if (!element.is_number_unsigned()) return std::unexpected(refused);
    pages.push_back(element.get<std::uint64_t>());
  }
  return ArgumentValue{std::move(pages)};
}

Read read_region(const Json& value, const ToolArgument& row) {
  const CliError refused = invalid_argument_error(
      row.name, "an object with the numbers x, y, width and height (width and height above 0)");
  if (!value.is_object()) return std::unexpected(refused);
  std::array<double, 4> values{};
  const char* keys[4] = {"x", "y", "width", "height"};
  for (int i = 0; i < 4; ++i) {
    auto number = number_argument(value, keys[i]);
    if (!number || !*number) return std::unexpected(refused);
    values[i] = **number;
  }
  // Only the size must be positive; x and y may be zero or negative. Written as a negation so that
  // a NaN size is refused too.
  if (!(values[2] > 0 && values[3] > 0)) return std::unexpected(refused);
  return ArgumentValue{values};
}

// The value of one present argument by its row's kind.
Read read_given(const Json& arguments, const Json& value, const ToolArgument& row) {
  // Some readers look the argument up again by name in the whole object, while the list and region
  // readers take the member already found. A new kind needs a case here, or its argument would be
  // read as absent.
  switch (row.kind) {
    case ArgumentKind::Path: return read_path(arguments, row);
    case ArgumentKind::Text: return lift(string_argument(arguments, row.name));
    case ArgumentKind::Choice:
      return lift(choice_argument(arguments, row.name, row.choices, row.expected));
    case ArgumentKind::Flag: {
      auto flag = bool_argument(arguments, row.name);
      if (!flag) return std::unexpected(flag.error());
      return ArgumentValue{*flag};
    }
    case ArgumentKind::Number: return lift(number_argument(arguments, row.name));
    case ArgumentKind::Dpi: return read_dpi(arguments, row);
    case ArgumentKind::Count: return lift(positive_integer_argument(arguments, row.name));
    case ArgumentKind::SizePair: return lift(size_pair_argument(arguments, row.name));
    case ArgumentKind::Spacing: return lift(spacing_argument(arguments));
    case ArgumentKind::TextList: {
      auto texts = string_list_argument(arguments, row.name);
      if (!texts) return std::unexpected(texts.error());
      return ArgumentValue{std::move(*texts)};
    }
    case ArgumentKind::PathList: return read_path_list(value, row);
    case ArgumentKind::ChoiceList: return read_choice_list(value, row);
    case ArgumentKind::SheetList: {
      auto sheets = page_list_argument(arguments, row.name);
      if (!sheets) return std::unexpected(sheets.error());
      if (!*sheets) return ArgumentValue{};
      // Copied into the same vector type that read_page_list produces, so numbers() serves both
      // kinds.
      return ArgumentValue{std::vector<std::uint64_t>((*sheets)->begin(), (*sheets)->end())};
    }
    case ArgumentKind::PageList: return read_page_list(value, row);
    case ArgumentKind::Request: return lift(request_text_argument(arguments));
    case ArgumentKind::Region: return read_region(value, row);
  }
  return ArgumentValue{};
}

// What an absent argument stands for, as its check sees it.
ArgumentValue default_of(const ToolArgument& row) {
  // NaN marks a row without a number default, and a number default wins over the other two. It is
  // returned as a double even for a Count row, whose given value is a std::uint64_t, so a check on
  // such a row must expect both types.
  if (!std::isnan(row.number_default)) return row.number_default;
  if (row.kind == ArgumentKind::Flag) return row.flag_default;
  if (!row.text_default.empty()) return std::string(row.text_default);
  return {};
}

std::string with_default(const ToolArgument& row) {
  std::string text(row.description);
  // Only the first {0} is filled in, with the row's number default, so the advertised text cannot
  // drift from the value used.
  if (const auto at = text.find("{0}"); at != std::string::npos)
    text.replace(at, 3, message_number(row.number_default));
  return text;
}

Json property_schema(const ToolArgument& row) {
  Json property = Json::object();
  property["type"] = row.type;
  // A region returns early, so the keyword switches below have no effect on such a row.
  if (row.kind == ArgumentKind::Region) {
    // An object whose members are advertised too, after its text.
    property["description"] = with_default(row);
    Json members = Json::object();
    Json names = Json::array();
    for (const char* key : {"x", "y", "width", "height"}) {
      Json member = Json::object();
      member["type"] = "number";
      members[key] = std::move(member);
      names.push_back(key);
    }
    property["properties"] = std::move(members);
    property["required"] = std::move(names);
    return property;
  }
  if (row.keywords & kShowEnum) {
    Json values = Json::array();
    // Values computed at run time come first, then the row's fixed choices; a row may use both.
    if (row.listed_enum != nullptr)
      for (const std::string& value : row.listed_enum()) values.push_back(value);
    for (const TextChoice& choice : row.choices) values.push_back(choice.given);
    property["enum"] = std::move(values);
  }
  if (row.keywords & kShowExclusiveMinimum)
    property["exclusiveMinimum"] = static_cast<std::int64_t>(row.minimum);
  // A text default wins over a number. A row with this keyword and no text default needs a number
  // default, since converting NaN to an integer is undefined; the cast also drops a fraction, so
  // 2.5 would be shown as 2.
  if (row.keywords & kShowDefault) {
    if (!row.text_default.empty())
      property["default"] = row.text_default;
    else
      property["default"] = static_cast<std::int64_t>(row.number_default);
  }
  if (row.keywords & kShowItems) {
    Json items = Json::object();
    items["type"] = row.items_type;
    if (row.keywords & kShowItemsMinimum) items["minimum"] = static_cast<std::int64_t>(row.minimum);
    property["items"] = std::move(items);
  }
  if (!row.description.empty()) property["description"] = with_default(row);
  return property;
}

}  // namespace

// Stops at the first row that fails, so the order of the table decides which error a client sees
// when several arguments are wrong. That order is separate from the shown one: out_dir is the last
// row of render_separations but is shown at 7.
std::expected<ToolArguments, CliError> read_tool_arguments(const ToolTable& tool,
                                                           const Json& arguments) {
  // One slot per row, empty until filled. ToolArguments pairs rows and slots by index, so a
  // skipped row must keep its slot.
  std::vector<ArgumentValue> values(tool.arguments.size());
  for (std::size_t i = 0; i < tool.arguments.size(); ++i) {
    const ToolArgument& row = tool.arguments[i];
    // Without its partner argument the row is passed over entirely: it is not read, not checked
    // and not missed when required, and its slot stays empty.
    if (!row.only_with.empty() && argument_member(arguments, row.only_with) == nullptr) continue;
    const Json* given = argument_member(arguments, row.name);
    if (given != nullptr) {
      auto read = read_given(arguments, *given, row);
      if (!read) return std::unexpected(read.error());
      values[i] = std::move(*read);
    } else if (row.required && row.kind == ArgumentKind::PathList) {
      return std::unexpected(invalid_argument_error(row.name, "an array of file paths"));
    } else if (row.required) {
      return std::unexpected(missing_argument_error(row.name));
    }
    // The check also runs for an absent argument, on its default or on an empty value if it has
    // none, so a check must cope with the empty value.
    if (row.check != nullptr) {
      const ArgumentValue checked = given != nullptr ? values[i] : default_of(row);
      if (auto refused = row.check(checked)) return std::unexpected(std::move(*refused));
    }
  }
  return ToolArguments(tool.arguments, std::move(values));
}

Json tool_object(const ToolTable& tool) {
  std::vector<const ToolArgument*> shown;
  // A row at position 0 is still read when a client sends it, but is not advertised.
  for (const ToolArgument& row : tool.arguments)
    if (row.shown_at > 0) shown.push_back(&row);
  // This sort is not stable, so the shown positions within a tool must differ for the order to be
  // fixed.
  std::ranges::sort(shown, {}, &ToolArgument::shown_at);
  Json properties = Json::object();
  Json required = Json::array();
  for (const ToolArgument* row : shown) {
    properties[std::string(row->name)] = property_schema(*row);
    if (row->required) required.push_back(row->name);
  }
  // No other keyword: further arguments are not forbidden.
  Json schema = Json::object();
  schema["type"] = "object";
  schema["properties"] = std::move(properties);
  schema["required"] = std::move(required);

  Json object = Json::object();
  object["name"] = tool.name;
  object["title"] = tool.title;
  object["description"] = tool.description;
  object["inputSchema"] = std::move(schema);
  Json annotations = Json::object();
  // The only hint that varies by tool; the other three are the same for every tool listed.
  annotations["readOnlyHint"] = tool.read_only;
  annotations["destructiveHint"] = false;
  annotations["idempotentHint"] = true;
  annotations["openWorldHint"] = false;
  object["annotations"] = std::move(annotations);
  return object;
}

const ToolArgument* ToolArguments::row(std::string_view name) const {
  for (const ToolArgument& each : rows_)
    if (each.name == name) return &each;
  return nullptr;
}

// Null means that the tool declares no such row. A declared but absent argument gives a pointer to
// an empty slot instead.
const ArgumentValue* ToolArguments::value(std::string_view name) const {
  for (std::size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].name == name) return &values_[i];
  return nullptr;
}

// False for an undeclared name as well as for an absent argument; a default does not count as
// given.
bool ToolArguments::given(std::string_view name) const {
  const ArgumentValue* found = value(name);
  return found != nullptr && !std::holds_alternative<std::monostate>(*found);
}

// A given text is returned as its reader stored it; only the default is translated through the
// choices. An empty default means none, so the result is then nullopt.
std::optional<std::string> ToolArguments::text(std::string_view name) const {
  if (const ArgumentValue* found = value(name))
    if (const auto* text = std::get_if<std::string>(found)) return *text;
  const ToolArgument* declared = row(name);
  if (declared == nullptr || declared->text_default.empty()) return std::nullopt;
  // A choice's default is a text a client could send; the command takes its value.
  for (const TextChoice& choice : declared->choices)
    if (choice.given == declared->text_default) return std::string(choice.value);
  return std::string(declared->text_default);
}

// An undeclared name gives false, the same as a flag that is off, so a misspelt name goes
// unnoticed.
bool ToolArguments::flag(std::string_view name) const {
  if (const ArgumentValue* found = value(name))
    if (const auto* flag = std::get_if<bool>(found)) return *flag;
  const ToolArgument* declared = row(name);
  return declared != nullptr && declared->flag_default;
}

std::optional<double> ToolArguments::number(std::string_view name) const {
  if (const ArgumentValue* found = value(name))
    if (const auto* number = std::get_if<double>(found)) return *number;
  const ToolArgument* declared = row(name);
  if (declared == nullptr || std::isnan(declared->number_default)) return std::nullopt;
  return declared->number_default;
}

// Finds only a value stored as std::uint64_t; one read as a Number or Dpi is a double and would be
// passed over for the default. The default is cut to a whole number, 3.0 becoming 3.
std::optional<std::uint64_t> ToolArguments::count(std::string_view name) const {
  if (const ArgumentValue* found = value(name))
    if (const auto* count = std::get_if<std::uint64_t>(found)) return *count;
  const ToolArgument* declared = row(name);
  if (declared == nullptr || std::isnan(declared->number_default)) return std::nullopt;
  return static_cast<std::uint64_t>(declared->number_default);
}

// Has no default to fall back on, so nullopt covers both an absent argument and an undeclared
// name.
std::optional<std::pair<double, double>> ToolArguments::size(std::string_view name) const {
  if (const ArgumentValue* found = value(name))
    if (const auto* pair = std::get_if<std::pair<double, double>>(found)) return *pair;
  return std::nullopt;
}

// Serves the text, path and choice lists alike, since all three are stored as a vector of strings.
// An empty list that was given comes back as an empty vector, not as nullopt.
std::optional<std::vector<std::string>> ToolArguments::texts(std::string_view name) const {
  if (const ArgumentValue* found = value(name))
    if (const auto* texts = std::get_if<std::vector<std::string>>(found)) return *texts;
  return std::nullopt;
}

std::optional<std::vector<std::uint64_t>> ToolArguments::numbers(std::string_view name) const {
  if (const ArgumentValue* found = value(name))
    if (const auto* numbers = std::get_if<std::vector<std::uint64_t>>(found)) return *numbers;
  return std::nullopt;
}

// The four numbers are x, y, width and height, in the order read_region stored them.
std::optional<std::array<double, 4>> ToolArguments::region(std::string_view name) const {
  if (const ArgumentValue* found = value(name))
    if (const auto* region = std::get_if<std::array<double, 4>>(found)) return *region;
  return std::nullopt;
}

// A tool whose table lacks one of these rows gets nullopt for it, and dpi then keeps the value
// CommonOptions starts with. Options outside these five are left to the tool's own function, as
// call_render_separations does for overprint.
CommonOptions ToolArguments::common() const {
  CommonOptions options;
  if (const auto dpi = number("dpi")) options.dpi = *dpi;
  options.first_page = count("first_page");
  options.last_page = count("last_page");
  options.cmyk_profile = text("cmyk_profile");
  options.rgb_profile = text("rgb_profile");
  return options;
}

}  // namespace tunsel::cli
