// UTF-8 and UTF-16 texts at the Win32 boundary.
#pragma once
#ifdef _WIN32

#include <string>
#include <string_view>

namespace tunsel::platform::os::windows {

std::wstring wide_from_utf8(std::string_view text);
std::string utf8_from_wide(std::wstring_view text);
// FormatMessageW of a Win32 error code, in UTF-8.
std::string error_message(unsigned long code);

}  // namespace tunsel::platform::os::windows

#endif
