#include "tunsel-app/launch_arguments.h"

#include <charconv>
#include <cmath>

namespace tunsel::app {
namespace {

std::optional<std::uint32_t> parse_count(const std::string& text) {
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<double> parse_number(const std::string& text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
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
      for (++i; i < arguments.size(); ++i) parsed.files.emplace_back(arguments[i]);
      break;
    }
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
    if (a != "--zoom" && a != "--page" && a != "--scale" && a != "--cmyk-profile" &&
        a != "--settings") {
      return std::unexpected("unknown option " + a);
    }
    if (i + 1 >= arguments.size()) return std::unexpected(a + " needs a value");
    const std::string& value = arguments[++i];
    if (a == "--zoom" || a == "--page") {
      auto count = parse_count(value);
      if (!count) return std::unexpected(a + " needs a whole number: " + value);
      (a == "--zoom" ? parsed.zoom_steps : parsed.page) = *count;
    } else if (a == "--scale") {
      auto number = parse_number(value);
      if (!number || !(*number > 0))
        return std::unexpected("--scale needs a positive number: " + value);
      parsed.scale = *number;
    } else if (a == "--cmyk-profile") {
      parsed.cmyk_profile = value;
    } else {
      parsed.settings = value;
    }
  }
  return parsed;
}

}  // namespace tunsel::app
