/*
 * Maps a whole disk file read-only, within a size limit, and reports failures as errno values.
 * open gathers any failure in one variable so that the file handle is closed on a single path; the
 * resulting object owns only the view, which release gives back.
 */
#ifdef _WIN32
#include <cerrno>
#include <cstdint>

#include <windows.h>

#include "platform/os/mapped_file.h"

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

std::expected<MappedFile, int> MappedFile::open(const std::filesystem::path& path,
                                                std::size_t limit) {
  std::error_code ec;
  // CreateFileW would refuse a folder with access denied, hiding the real reason behind EACCES.
  if (std::filesystem::is_directory(path, ec)) return std::unexpected(EISDIR);
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::unexpected(errno_of(GetLastError()));
  int error = 0;
  LARGE_INTEGER length{};
  if (GetFileType(file) != FILE_TYPE_DISK) {
    error = EINVAL;
  } else if (!GetFileSizeEx(file, &length)) {
    error = errno_of(GetLastError());
  } else if (static_cast<std::uint64_t>(length.QuadPart) > limit) {
    error = EFBIG;
  }
  const auto size = static_cast<std::size_t>(length.QuadPart);
  const void* data = nullptr;
  // Windows refuses to map an empty file. Such a file still opens with success, as null data and
  // size 0, so callers must go by the size.
  if (error == 0 && size > 0) {
    // The two zeros make the mapping as long as the file is now.
    HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (mapping == nullptr) {
      error = errno_of(GetLastError());
    } else {
      // The view keeps the mapping object alive once both handles are closed.
      data = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, size);
      // The error is read before the handles are closed, since those calls may replace it.
      if (data == nullptr) error = errno_of(GetLastError());
      CloseHandle(mapping);
    }
  }
  CloseHandle(file);
  if (error != 0) return std::unexpected(error);
  return MappedFile(data, size);
}

// Clearing both fields makes a repeated call do nothing, as when an object is released and then
// destroyed.
void MappedFile::release() {
  if (data_ != nullptr) UnmapViewOfFile(data_);
  data_ = nullptr;
  size_ = 0;
}

}  // namespace tunsel::platform::os
#endif
