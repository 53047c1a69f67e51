/*
 * Opens a disk file for front-to-back reading, within a size limit, and reports failures as errno
 * values. The size is checked once at opening; read_some then advances the handle's own position,
 * and close can be repeated.
 */
#ifdef _WIN32
#include <algorithm>
#include <cerrno>
#include <cstdint>

#include <windows.h>

#include "platform/os/input_file.h"

namespace tunsel::platform::os {
namespace {

int errno_of(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return ENOENT;
    case ERROR_ACCESS_DENIED: return EACCES;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    default: return EIO;
  }
}

}  // namespace

std::expected<InputFile, int> InputFile::open(const std::filesystem::path& path,
                                              std::size_t limit) {
  std::error_code ec;
  // Tested first because CreateFileW, opened this way, refuses a folder with access denied, which
  // would come out as EACCES.
  if (std::filesystem::is_directory(path, ec)) return std::unexpected(EISDIR);
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::unexpected(errno_of(GetLastError()));
  int error = 0;
  LARGE_INTEGER length{};
  // Pipes and consoles have no fixed length to hold against the limit, so they are turned away
  // before the size is asked.
  if (GetFileType(file) != FILE_TYPE_DISK) {
    error = EINVAL;
  } else if (!GetFileSizeEx(file, &length)) {
    error = errno_of(GetLastError());
  } else if (static_cast<std::uint64_t>(length.QuadPart) > limit) {
    error = EFBIG;
  }
  if (error != 0) {
    CloseHandle(file);
    return std::unexpected(error);
  }
  return InputFile(reinterpret_cast<std::intptr_t>(file),
                   static_cast<std::size_t>(length.QuadPart));
}

std::expected<std::size_t, int> InputFile::read_some(std::span<std::uint8_t> into) {
  // ReadFile takes a 32-bit count, so one call asks for at most 1 GiB. A 3 GiB span needs at least
  // three calls, and a result of 0 for a non-empty span means the end of the file.
  const auto want = static_cast<DWORD>(std::min<std::size_t>(into.size(), DWORD{1} << 30));
  DWORD got = 0;
  if (!ReadFile(reinterpret_cast<HANDLE>(handle_), into.data(), want, &got, nullptr)) {
    return std::unexpected(errno_of(GetLastError()));
  }
  return static_cast<std::size_t>(got);
}

void InputFile::close() {
  if (handle_ != kClosed) CloseHandle(reinterpret_cast<HANDLE>(handle_));
  handle_ = kClosed;
}

}  // namespace tunsel::platform::os
#endif
