// Text strings of PDF objects as UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace tunsel::preflight::detail {

// A file name string: UTF-16BE after FE FF (unpaired surrogates become U+FFFD), UTF-8 after
// EF BB BF (invalid sequences replaced), otherwise ISO 8859-1 byte by byte.
std::string file_name_text(std::string_view bytes);

}  // namespace tunsel::preflight::detail
