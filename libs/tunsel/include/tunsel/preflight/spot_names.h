// Spot colour names: technical inks (cut contours, die lines, folds ...) that are finishing
// instructions rather than inks, and pairs of spot names that most likely mean one ink.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tunsel/colorant.h"
#include "tunsel/preflight/finding.h"

namespace tunsel::preflight {

// True when a word of the name (a run of letters and digits) begins with one of the
// finishing keywords ("cut", "contour", "die", "perf", "fold", ...), case ignored.
bool is_technical_ink_name(std::string_view name);

// The plane indices of every colorant except the spots with a technical name.
std::vector<std::size_t> non_technical_colorants(const ColorantTable& colorants);
// The names of `spots` that are technical, in order.
std::vector<std::string> technical_spot_names(std::span<const std::string> spots);

// The name's letters and digits only, each with its full lower-case mapping.
std::string normalize_spot_name(std::string_view name);

struct SpotNameParts {
  std::string prefix;  // before the first ASCII digit
  std::string digits;  // the run of ASCII digits there
  std::string suffix;  // the rest
  friend bool operator==(const SpotNameParts&, const SpotNameParts&) = default;
};

// The parts when the name has digits and the suffix is empty or 1 to 3 bytes of letters.
std::optional<SpotNameParts> parse_spot_name(std::string_view name);

bool spot_names_similar(std::string_view a, std::string_view b);

// A spot name and the page (from 1) where it first occurs.
using SpotNameList = std::vector<std::pair<std::string, std::uint64_t>>;

// One document finding per similar pair (i < j, in list order).
void check_similar_spot_names(const SpotNameList& spots, const Profile& profile,
                              std::vector<PreflightFinding>& findings);

}  // namespace tunsel::preflight
