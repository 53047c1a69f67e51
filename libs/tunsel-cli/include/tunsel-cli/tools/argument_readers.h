// The typed readers of a tool call's arguments. Each reads one member of the arguments object
// by its exact name; JSON null counts as absent. A refusal is "invalid-option" with "the
// argument `{name}` is missing" or "the argument `{name}` must be {expected}". Numbers keep
// the three forms the JSON reader gives them: 3 is an unsigned integer, -3 a signed one and
// 3.0 a double, and the readers tell them apart.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/json/json.h"
#include "tunsel-cli/report.h"
#include "tunsel-cli/tools/command_frame.h"

namespace tunsel::cli {

using platform::json::Json;

template <class T>
using ArgumentResult = std::expected<T, CliError>;

// "invalid-option", "the argument `{name}` must be {expected}".
CliError invalid_argument_error(std::string_view name, std::string_view expected);
// "invalid-option", "the argument `{name}` is missing".
CliError missing_argument_error(std::string_view name);

// The member `name`, or null when it is absent or JSON null.
const Json* argument_member(const Json& arguments, std::string_view name);

// "path": a string, required.
ArgumentResult<std::string> required_path_argument(const Json& arguments);
// False for a text holding a NUL, which the file system would cut short and so open another
// file than the one named.
bool is_file_path_text(std::string_view text);
// A string, or nothing.
ArgumentResult<std::optional<std::string>> path_argument(const Json& arguments,
                                                         std::string_view name);
ArgumentResult<std::optional<std::string>> string_argument(const Json& arguments,
                                                           std::string_view name);
// true or false; `fallback` when absent (the table's rule is false).
ArgumentResult<bool> bool_argument(const Json& arguments, std::string_view name,
                                   bool fallback = false);
// Any JSON number as a double, or nothing.
ArgumentResult<std::optional<double>> number_argument(const Json& arguments, std::string_view name);
ArgumentResult<double> required_number_argument(const Json& arguments, std::string_view name);
// An unsigned integer literal (0 passes), or nothing.
ArgumentResult<std::optional<std::uint64_t>> positive_integer_argument(const Json& arguments,
                                                                       std::string_view name);
// Two numbers above 0 as (width, height), or nothing.
ArgumentResult<std::optional<std::pair<double, double>>> size_pair_argument(const Json& arguments,
                                                                            std::string_view name);
// "spacing_mm": a string unchanged, or a number as text (500, -3, 500.0, 0.5), or nothing.
ArgumentResult<std::optional<std::string>> spacing_argument(const Json& arguments);
// An array of strings ("hide" unless named); absent gives an empty list.
ArgumentResult<std::vector<std::string>> string_list_argument(const Json& arguments,
                                                              std::string_view name = "hide");
// An array of whole numbers from 1 to 4294967295 ("sheets" unless named), or no list.
ArgumentResult<std::optional<std::vector<std::uint32_t>>> page_list_argument(
    const Json& arguments, std::string_view name = "sheets");

// "dpi" (default `default_dpi`), "first_page", "last_page", "cmyk_profile", "rgb_profile", in
// this order, into a CommonOptions whose other members keep their defaults.
ArgumentResult<CommonOptions> render_range_arguments(const Json& arguments, double default_dpi);

}  // namespace tunsel::cli
