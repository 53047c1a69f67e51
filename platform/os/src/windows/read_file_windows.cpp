/*
 * Reads at most `limit` bytes from the start of a file into a string, looping until the limit or
 * the end is reached.
 */
#ifdef _WIN32
#include <windows.h>

#include "platform/os/read_file.h"
#include "windows/windows_text.h"

namespace tunsel::platform::os {

std::expected<std::string, ReadFailure> read_file_prefix(const std::filesystem::path& path,
                                                         std::size_t limit) {
  HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    // A missing folder on the way counts as a missing file, so the flag is true for both.
    return std::unexpected(ReadFailure{code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND,
                                       windows::error_message(code)});
  }
  std::string text(limit, '\0');
  std::size_t done = 0;
  while (done < limit) {
    DWORD got = 0;
    if (!ReadFile(handle, text.data() + done, static_cast<DWORD>(limit - done), &got, nullptr)) {
      // Kept before CloseHandle, which may replace the last error.
      const DWORD code = GetLastError();
      CloseHandle(handle);
      return std::unexpected(ReadFailure{false, windows::error_message(code)});
    }
    if (got == 0) break;
    done += got;
  }
  CloseHandle(handle);
  // The string was sized for the full limit; with a limit of 4096 and a 10-byte file, 4086 filler
  // zeros go.
  text.resize(done);
  return text;
}

}  // namespace tunsel::platform::os
#endif
