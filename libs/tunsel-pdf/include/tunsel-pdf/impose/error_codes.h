// The one table of imposition failures: every upper-case code and every message that the
// imposition, finishing and sticker code raises becomes a user message and a kebab-case code.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tunsel::pdf::impose {

struct ImpositionError {
  std::string message;  // shown to the user
  std::string code;     // kebab-case
};

// A code of the table gives its fixed message; any other text keeps its text (except the
// unsupported-image rule) and gets the code of the first matching prefix rule, else
// "imposition-failed". Never fails.
ImpositionError imposition_error_message(std::string text);

// One row of the code table, for listings and tests.
struct ImpositionCode {
  std::string_view code;  // "IMPOSITION_INVALID_DIMENSIONS"
  std::string_view message;
  std::string_view kebab;  // "invalid-dimensions"
};
const std::vector<ImpositionCode>& imposition_code_table();

}  // namespace tunsel::pdf::impose
