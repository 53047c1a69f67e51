/*
 * Turns the command line into a LaunchArguments value, reading from left to right and stopping at
 * the first error. Arguments without a leading "--" are files, and a repeated option takes its
 * last value.
 */
#include "tunsel-app/launch_arguments.h"

#include <charconv>
#include <cmath>

namespace tunsel::app {
namespace {

std::optional<std::uint64_t> parse_count(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  // std::from_chars takes no plus sign, so one is removed above; the digit test refuses a second
  // sign and empty text. Numbers too large for 64 bits and trailing characters, as in "12x", fail
  // below.
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// A resolution factor: "inf", "nan" and anything not above 0 would make every render
// meaningless, so they are refused here.
std::optional<double> parse_scale(const std::string& text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value) ||
      !(value > 0)) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

std::expected<LaunchArguments, std::string> parse_launch_arguments(
    std::span<const std::string> arguments) {
  LaunchArguments parsed;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    if (a == "--") {
      // After a bare "--" the rest are files, even names that begin with dashes.
      for (++i; i < arguments.size(); ++i) parsed.files.emplace_back(arguments[i]);
      break;
    }
    // A single dash does not make an option, so "-x" is taken as a file.
    if (!a.starts_with("--")) {
      parsed.files.emplace_back(a);
      continue;
    }
    if (a == "--bench") {
      parsed.bench = true;
      continue;
    }
    if (a == "--self-test") {
      parsed.self_test = true;
      continue;
    }
    // Checked before the value is fetched, so a misspelt option at the end is reported as unknown
    // rather than as lacking a value. A new option with a value needs a place both here and in the
    // chain below.
    if (a != "--zoom" && a != "--page" && a != "--scale" && a != "--cmyk-profile" &&
        a != "--settings") {
      return std::unexpected("unknown option " + a);
    }
    if (i + 1 >= arguments.size()) return std::unexpected(a + " needs a value");
    // The next argument is taken whatever it looks like: "--page --bench" tries to read "--bench"
    // as the page number and fails.
    const std::string& value = arguments[++i];
    if (a == "--zoom") {
      parsed.zoom_steps = parse_count(value);
      if (!parsed.zoom_steps) return std::unexpected("--zoom needs a number of steps");
    } else if (a == "--page") {
      parsed.page = parse_count(value);
      if (!parsed.page) return std::unexpected("--page needs a number");
    } else if (a == "--scale") {
      parsed.scale = parse_scale(value);
      if (!parsed.scale) return std::unexpected("--scale needs a number");
    } else if (a == "--cmyk-profile") {
      parsed.cmyk_profile = value;
    } else {
      // Only "--settings" can reach this branch, thanks to the name check above.
      parsed.settings = value;
    }
  }
  return parsed;
}

}  // namespace tunsel::app
