/*
 * Turns single members of a tool call's JSON arguments into C++ values, or into a CliError that
 * names the argument. Apart from render_range_arguments, which hands rows to read_tool_arguments,
 * the readers look the member up through argument_member and check its JSON type before converting
 * it. An optional reader reports an absent member as success holding an empty optional, so a
 * caller tests for the error first and for presence second. The required readers wrap an optional
 * one and turn absence into an error.
 */
#include "tunsel-cli/tools/argument_readers.h"

#include <cstdint>

#include "platform/json/writer.h"
#include "platform/text/number_form.h"
#include "tunsel-cli/tools/tool_rows.h"

namespace tunsel::cli {
namespace {

// The unsigned test has to come first, because is_number_integer() is also true for unsigned
// values: 18446744073709551615 read as int64_t would become -1. Integers beyond 2^53 may be
// rounded.
std::optional<double> as_double(const Json& value) {
  if (value.is_number_unsigned()) return static_cast<double>(value.get<std::uint64_t>());
  if (value.is_number_integer()) return static_cast<double>(value.get<std::int64_t>());
  if (value.is_number_float()) return value.get<double>();
  return std::nullopt;
}

}  // namespace

// `expected` completes the sentence after "must be", so pass a phrase such as "a number".
CliError invalid_argument_error(std::string_view name, std::string_view expected) {
  return CliError{"invalid-option",
                  "the argument `" + std::string(name) + "` must be " + std::string(expected)};
}

// Shares the code "invalid-option" with invalid_argument_error; only the message tells the two
// cases apart.
CliError missing_argument_error(std::string_view name) {
  return CliError{"invalid-option", "the argument `" + std::string(name) + "` is missing"};
}

// The pointer refers into `arguments` and is valid only while that object lives unchanged. An
// explicit null counts as absent, so {"dpi": null} reads like {}.
const Json* argument_member(const Json& arguments, std::string_view name) {
  if (!arguments.is_object()) return nullptr;
  const auto found = arguments.find(name);
  if (found == arguments.end() || found->is_null()) return nullptr;
  return &*found;
}

// The first test catches a value of the wrong type, the second an absent one. An empty string is
// present and passes.
ArgumentResult<std::string> required_path_argument(const Json& arguments) {
  auto path = path_argument(arguments, "path");
  if (!path) return std::unexpected(path.error());
  if (!*path) return std::unexpected(missing_argument_error("path"));
  return std::move(**path);
}

// A std::string can hold a NUL byte, but a call that takes c_str() stops there: "a.pdf", NUL, "x"
// would open "a.pdf".
bool is_file_path_text(std::string_view text) { return text.find('\0') == std::string_view::npos; }

ArgumentResult<std::optional<std::string>> path_argument(const Json& arguments,
                                                         std::string_view name) {
  return string_argument(arguments, name);
}

// Nothing is converted: the number 5 is an error here, not the text "5".
ArgumentResult<std::optional<std::string>> string_argument(const Json& arguments,
                                                           std::string_view name) {
  const Json* value = argument_member(arguments, name);
  if (value == nullptr) return std::optional<std::string>{};
  if (!value->is_string()) return std::unexpected(invalid_argument_error(name, "a string"));
  return std::optional<std::string>{value->get<std::string>()};
}

// The caller cannot tell an absent member from one equal to `fallback`. 1 and "true" are refused.
ArgumentResult<bool> bool_argument(const Json& arguments, std::string_view name, bool fallback) {
  const Json* value = argument_member(arguments, name);
  if (value == nullptr) return fallback;
  if (!value->is_boolean()) return std::unexpected(invalid_argument_error(name, "true or false"));
  return value->get<bool>();
}

// Whole numbers are accepted and widened, so 300 gives 300.0, while the string "300" is refused.
// The range is left to the caller.
ArgumentResult<std::optional<double>> number_argument(const Json& arguments,
                                                      std::string_view name) {
  const Json* value = argument_member(arguments, name);
  if (value == nullptr) return std::optional<double>{};
  const std::optional<double> number = as_double(*value);
  if (!number) return std::unexpected(invalid_argument_error(name, "a number"));
  return number;
}

ArgumentResult<double> required_number_argument(const Json& arguments, std::string_view name) {
  auto number = number_argument(arguments, name);
  if (!number) return std::unexpected(number.error());
  // This tests whether the optional holds a value, not the number itself, so 0 is accepted.
  if (!*number) return std::unexpected(missing_argument_error(name));
  return **number;
}

ArgumentResult<std::optional<std::uint64_t>> positive_integer_argument(const Json& arguments,
                                                                       std::string_view name) {
  const Json* value = argument_member(arguments, name);
  if (value == nullptr) return std::optional<std::uint64_t>{};
  // The test is on how the number is stored, not on its value: 2.0 held as a float is refused, and
  // so is a Json built in C++ from a signed int.
  if (!value->is_number_unsigned()) {
    return std::unexpected(invalid_argument_error(name, "a positive integer"));
  }
  return std::optional<std::uint64_t>{value->get<std::uint64_t>()};
}

ArgumentResult<std::optional<std::pair<double, double>>> size_pair_argument(const Json& arguments,
                                                                            std::string_view name) {
  using Pair = std::optional<std::pair<double, double>>;
  const Json* value = argument_member(arguments, name);
  if (value == nullptr) return Pair{};
  // A wrong length, a non-number and a side of 0 or less all fall through to the one error below:
  // [210, 297] passes, [210, 0] and [210] do not.
  if (value->is_array() && value->size() == 2) {
    const std::optional<double> width = as_double((*value)[0]);
    const std::optional<double> height = as_double((*value)[1]);
    if (width && height && *width > 0 && *height > 0) return Pair{{*width, *height}};
  }
  return std::unexpected(invalid_argument_error(name, "two positive numbers: [width, height]"));
}

// Brings both accepted forms to text, so later code has one form to parse: 5 becomes "5", and
// "3,5" is passed on as it stands, unchecked.
ArgumentResult<std::optional<std::string>> spacing_argument(const Json& arguments) {
  using Text = std::optional<std::string>;
  const Json* value = argument_member(arguments, "spacing_mm");
  if (value == nullptr) return Text{};
  if (value->is_string()) return Text{value->get<std::string>()};
  if (value->is_number_unsigned()) return Text{std::to_string(value->get<std::uint64_t>())};
  if (value->is_number_integer()) return Text{std::to_string(value->get<std::int64_t>())};
  if (value->is_number_float()) return Text{platform::text::json_double(value->get<double>())};
  return std::unexpected(
      invalid_argument_error("spacing_mm", "a number, or numbers separated by commas"));
}

// An absent member and [] both give an empty list. One element of another type refuses the whole
// list; order and duplicates are kept.
ArgumentResult<std::vector<std::string>> string_list_argument(const Json& arguments,
                                                              std::string_view name) {
  const Json* value = argument_member(arguments, name);
  std::vector<std::string> names;
  if (value == nullptr) return names;
  const CliError refused = invalid_argument_error(name, "an array of strings");
  if (!value->is_array()) return std::unexpected(refused);
  for (const Json& element : *value) {
    if (!element.is_string()) return std::unexpected(refused);
    names.push_back(element.get<std::string>());
  }
  return names;
}

// Unlike string_list_argument, this keeps absence (empty optional) apart from [] (a present, empty
// list).
ArgumentResult<std::optional<std::vector<std::uint32_t>>> page_list_argument(
    const Json& arguments, std::string_view name) {
  using List = std::optional<std::vector<std::uint32_t>>;
  const Json* value = argument_member(arguments, name);
  if (value == nullptr) return List{};
  const CliError refused = invalid_argument_error(name, "a list of page numbers from 1");
  if (!value->is_array()) return std::unexpected(refused);
  std::vector<std::uint32_t> pages;
  for (const Json& element : *value) {
    if (!element.is_number_unsigned()) return std::unexpected(refused);
    const std::uint64_t page = element.get<std::uint64_t>();
    // The range is checked before the cast narrows the value; otherwise 4294967297 would turn into
    // page 1.
    if (page < 1 || page > UINT32_MAX) return std::unexpected(refused);
    pages.push_back(static_cast<std::uint32_t>(page));
  }
  return List{std::move(pages)};
}

ArgumentResult<CommonOptions> render_range_arguments(const Json& arguments, double default_dpi) {
  // The tools' own rows of these five arguments, so both roads read them alike.
  const ToolArgument rows[] = {shared_dpi(default_dpi, 0), shared_first_page(0),
                               shared_last_page(0), shared_cmyk_profile(0), shared_rgb_profile(0)};
  // Only `arguments` is set, since the table serves here as a plain list of rows.
  auto read = read_tool_arguments(ToolTable{.arguments = rows}, arguments);
  if (!read) return std::unexpected(read.error());
  return read->common();
}

}  // namespace tunsel::cli
