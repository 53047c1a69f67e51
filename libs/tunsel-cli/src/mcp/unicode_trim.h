// Removing white space at both ends of UTF-8 text, with white space as Unicode defines it
// (the White_Space property), not only ASCII's.
#pragma once

#include <string_view>

namespace tunsel::cli::mcp {

// `text` without leading and trailing white space. `text` must be valid UTF-8.
std::string_view trim_unicode_white_space(std::string_view text);

}  // namespace tunsel::cli::mcp
