/*
 * Handles the colour profile and sampling options for commands that convert colours. A command's
 * argument loop offers each argument to take_profile_option, which only collects paths;
 * load_profiles later opens them and checks their colour spaces. Transparency errors are mapped to
 * CLI codes here as well.
 */
#include "cmd_profile_options.h"

#include <charconv>
#include <cmath>

#include "output.h"

namespace tunsel::dev {
namespace {

// No path is not an error: it gives an empty pointer, which callers must allow for. `kind` serves
// only the messages.
std::expected<SharedIccProfile, cli::CliError> load_one(const std::optional<std::string>& path,
                                                        IccDataSpace expected, const char* kind) {
  if (!path) return SharedIccProfile{};
  auto profile = IccProfile::from_file(*path);
  if (!profile) {
    return std::unexpected(cli_error(
        "invalid-profile",
        std::string("cannot use the ") + kind + " profile " + *path + ": " + profile.error()));
  }
  // A readable profile of the wrong colour space, such as an RGB file given as --cmyk-profile, is
  // refused here and does not reach the conversion.
  if ((*profile)->data_space() != expected) {
    return std::unexpected(cli_error(
        "invalid-profile",
        std::string("the ") + kind + " profile " + *path + " is not a " + kind + " profile"));
  }
  return *profile;
}

}  // namespace

// False means the argument is not one of these and `i` is unchanged, so the caller tries its own
// options. True leaves `i` on the value, and the caller's loop steps past it. A repeated option
// keeps the last path.
std::expected<bool, cli::CliError> take_profile_option(std::span<const std::string> args,
                                                       std::size_t& i, ProfilePaths& paths) {
  const std::string& arg = args[i];
  if (arg != "--cmyk-profile" && arg != "--rgb-profile") return false;
  if (i + 1 >= args.size()) return std::unexpected(invalid_option(arg + " needs a file"));
  (arg == "--cmyk-profile" ? paths.cmyk : paths.rgb) = args[++i];
  return true;
}

// CMYK is loaded first, so when both are bad only its error is reported.
std::expected<LoadedProfiles, cli::CliError> load_profiles(const ProfilePaths& paths) {
  auto cmyk = load_one(paths.cmyk, IccDataSpace::Cmyk, "CMYK");
  if (!cmyk) return std::unexpected(cmyk.error());
  auto rgb = load_one(paths.rgb, IccDataSpace::Rgb, "RGB");
  if (!rgb) return std::unexpected(rgb.error());
  return LoadedProfiles{*cmyk, *rgb};
}

std::expected<double, cli::CliError> parse_sample_dpi(const std::string& text) {
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be a number: "300dpi" stops early and is refused. from_chars also reads
  // "inf" and "nan", hence the finiteness test.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() ||
      !std::isfinite(value) || !(value > 0)) {
    return std::unexpected(invalid_option("--sample-dpi takes a positive number"));
  }
  return value;
}

// Kinds other than Read and Encrypted are reported as write-failed.
cli::CliError transparency_error(const pdf::FixTransparencyError& error) {
  using Kind = pdf::FixTransparencyError::Kind;
  const char* code = error.kind == Kind::Read        ? "invalid-pdf"
                     : error.kind == Kind::Encrypted ? "encrypted"
                                                     : "write-failed";
  return cli_error(code, pdf::fix_transparency_error(error));
}

}  // namespace tunsel::dev
