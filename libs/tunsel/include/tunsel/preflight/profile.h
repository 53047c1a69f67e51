// Print profiles: the thresholds a file is judged against and the checks each profile runs,
// with the severity of their findings.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tunsel::preflight {

// The checks, in the order used for sorting findings and for every summary.
enum class CheckId : std::uint8_t {
  FontNotEmbedded = 0,
  ImageResolution = 1,
  MissingBleed = 2,
  ContentOutsideTrim = 3,
  TotalInk = 4,
  RgbColor = 5,
  LabColor = 6,
  GrayColor = 7,
  SpotColors = 8,
  SimilarSpotNames = 9,
  Hairline = 10,
  WhiteOverprint = 11,
  RichBlackText = 12,
  PrintingAnnotations = 13,
  FileAttachments = 14,
  Transparency = 15,
};
inline constexpr std::size_t kCheckCount = 16;

// Lower is more severe.
enum class Severity : std::uint8_t { Error = 0, Warning = 1, Info = 2 };

// The finding code of a check ("font-not-embedded" ... "transparency").
std::string_view check_code(CheckId id);
// "error", "warning" or "info".
std::string_view severity_name(Severity severity);

struct Profile {
  std::string name;
  std::string description;
  double image_ppi = 0;        // images below this effective resolution are reported
  double image_ppi_error = 0;  // ... and below this one they are errors
  double total_ink_percent = 0;
  double min_bleed_mm = 0;
  double hairline_pt = 0;
  double small_text_pt = 0;
  std::vector<std::pair<CheckId, Severity>> checks;  // a check not listed is not run

  // The severity of the first pair naming `id`; none when the profile does not run it.
  std::optional<Severity> severity_of(CheckId id) const;
};

// "offset", "digital", "large-format", in this order.
std::span<const Profile> print_profiles();
std::vector<std::string> list_print_profiles();
// The built-in profile whose name equals `id` with ASCII letters folded to lower case (same
// length, no trimming); null when there is none.
const Profile* find_print_profile(std::string_view id);

}  // namespace tunsel::preflight
