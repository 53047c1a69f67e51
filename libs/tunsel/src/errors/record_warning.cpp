/*
 * Maps each RecordWarning to a short code and a sentence for the user. code_string and message
 * both use the enum's value as an index into one shared table.
 */
#include "tunsel/record_warning.h"

#include <array>

namespace tunsel {
namespace {

struct WarningText {
  std::string_view code;
  std::string_view message;
};

// The order must follow the enum's values, since nothing else ties an entry to its warning. Too
// many entries fail to compile, while too few would leave empty texts at the end.
constexpr std::array<WarningText, kRecordWarningCount> kTexts = {{
    {"naive-rgb-conversion",
     "RGB or Lab colors were converted to CMYK with a simple formula. Give an output CMYK "
     "profile for accurate values."},
    {"unsupported-color-space",
     "An unsupported color space was found. Objects in it were skipped."},
    {"tiling-pattern-limit", "A tiling pattern had too many cells. Some cells were skipped."},
    {"pattern-stencil-skipped", "A stencil mask painted with a tiling pattern was skipped."},
    {"mesh-shading-low-resolution", "A mesh shading was sampled at 1 point resolution."},
    {"nesting-too-deep", "Content nested too deeply was skipped."},
    {"profile-unusable",
     "An ICC profile could not be used. RGB or Lab colors were converted to CMYK with a "
     "simple formula."},
    {"image-undecodable", "An image could not be decoded in full."},
    {"content-limit", "The page has more content than can be recorded. Some objects were skipped."},
    {"content-damaged",
     "Part of the page's content could not be read. Some objects may be missing."},
}};

}  // namespace

std::string_view code_string(RecordWarning warning) {
  // A value outside the table gives an empty view instead of a read past its end. The views point
  // at string literals, so they stay valid for the whole run.
  auto c = static_cast<std::size_t>(warning);
  return c < kTexts.size() ? kTexts[c].code : std::string_view{};
}

std::string_view message(RecordWarning warning) {
  auto c = static_cast<std::size_t>(warning);
  return c < kTexts.size() ? kTexts[c].message : std::string_view{};
}

}  // namespace tunsel
