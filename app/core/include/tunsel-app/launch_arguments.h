// The command line of the desktop program.
//
//   tunsel [--zoom N] [--page N] [--scale X] [--cmyk-profile P] [--settings P] [--bench]
//          [--self-test] [FILE…] [-- FILE…]
//
// After a bare "--" every argument is a file; any other argument beginning with "--" that is
// not listed is an error. Options match whole arguments ("--zoom=3" is unknown).
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tunsel::app {

struct LaunchArguments {
  std::optional<std::uint64_t> zoom_steps;
  std::optional<std::uint64_t> page;  // from 1; only for --bench
  std::optional<double> scale;        // only for --bench; finite and above 0
  std::optional<std::filesystem::path> cmyk_profile;
  std::optional<std::filesystem::path> settings;
  bool bench = false;
  bool self_test = false;
  std::vector<std::filesystem::path> files;
};

// `arguments` without the program name; the error text is printed as it is. Counts are
// unsigned decimals with an optional "+"; an argument with a single "-" is a file.
std::expected<LaunchArguments, std::string> parse_launch_arguments(
    std::span<const std::string> arguments);

}  // namespace tunsel::app
