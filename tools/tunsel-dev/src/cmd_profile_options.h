// The colour options of the PDF-writing fixes and checks: --cmyk-profile and --rgb-profile
// read into shared profiles, and --sample-dpi.
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>

#include "tunsel-cli/report.h"
#include "tunsel-pdf/transparency/transparency_scan.h"
#include "tunsel/ink/icc_profile.h"

namespace tunsel::dev {

struct ProfilePaths {
  std::optional<std::string> cmyk;
  std::optional<std::string> rgb;
};

struct LoadedProfiles {
  SharedIccProfile cmyk;
  SharedIccProfile rgb;
};

// Takes args[i] when it is --cmyk-profile or --rgb-profile with its value (advancing i):
// true when taken, an "invalid-option" error when the value is missing.
std::expected<bool, cli::CliError> take_profile_option(std::span<const std::string> args,
                                                       std::size_t& i, ProfilePaths& paths);

// Reads the profiles; "invalid-profile" for a file that is no profile of the expected kind
// (CMYK for --cmyk-profile, RGB for --rgb-profile).
std::expected<LoadedProfiles, cli::CliError> load_profiles(const ProfilePaths& paths);

// A --sample-dpi value: finite and above 0, else "invalid-option".
std::expected<double, cli::CliError> parse_sample_dpi(const std::string& text);

// The error record of a failed check or fix: "invalid-pdf", "encrypted" or "write-failed"
// with the error's display text.
cli::CliError transparency_error(const pdf::FixTransparencyError& error);

}  // namespace tunsel::dev
