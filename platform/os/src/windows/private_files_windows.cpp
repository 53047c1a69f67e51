/*
 * Creates private folders and keeps files that one process holds for writing while others may
 * read. The lock is the open handle itself: lock_private_file returns it in a LockedFile,
 * replace_content writes through it, and destroying the object ends the lock. Paths that are links
 * are refused.
 */
#ifdef _WIN32
#include <windows.h>

#include "platform/os/private_files.h"
#include "windows/windows_text.h"

namespace tunsel::platform::os {

// Lets the free functions below wrap a raw handle in a LockedFile and so pass on the duty to close
// it.
struct LockedFileAccess {
  static LockedFile make(HANDLE handle) {
    LockedFile file;
    file.handle_ = reinterpret_cast<std::intptr_t>(handle);
    return file;
  }
  static HANDLE handle(const LockedFile& file) { return reinterpret_cast<HANDLE>(file.handle_); }
};

namespace {

std::string failure(std::string_view what, const std::filesystem::path& path, DWORD code) {
  return std::string(what) + " " + path.string() + ": " + windows::error_message(code);
}

// A missing path counts as no link, which lets lock_private_file go on to create the file.
// Junctions are reparse points as well as symbolic links.
bool is_reparse_point(const std::filesystem::path& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

}  // namespace

std::expected<void, std::string> ensure_private_folder(const std::filesystem::path& folder) {
  std::error_code error;
  // A folder that already exists is not an error here, so the call can be repeated.
  std::filesystem::create_directories(folder, error);
  if (error) return std::unexpected("cannot create " + folder.string() + ": " + error.message());
  if (is_reparse_point(folder)) return std::unexpected(folder.string() + " is a link");
  return {};
}

LockedFile::LockedFile(LockedFile&& other) noexcept : handle_(other.handle_) { other.handle_ = -1; }

LockedFile& LockedFile::operator=(LockedFile&& other) noexcept {
  if (this != &other) {
    // Closing the handle held so far also gives up its lock before the other one is taken over.
    if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = other.handle_;
    other.handle_ = -1;
  }
  return *this;
}

LockedFile::~LockedFile() {
  if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

std::expected<void, std::string> LockedFile::replace_content(std::string_view text) {
  HANDLE handle = LockedFileAccess::handle(*this);
  LARGE_INTEGER zero{};
  // SetEndOfFile cuts at the current position, so the rewind must come first. Without the cut,
  // writing 10 bytes over 100 would leave 90 old ones behind.
  if (!SetFilePointerEx(handle, zero, nullptr, FILE_BEGIN) || !SetEndOfFile(handle)) {
    return std::unexpected("cannot truncate: " + windows::error_message(GetLastError()));
  }
  DWORD written = 0;
  if (!WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
      written != text.size()) {
    return std::unexpected("cannot write: " + windows::error_message(GetLastError()));
  }
  return {};
}

std::expected<std::variant<LockedFile, LockHeldElsewhere>, std::string> lock_private_file(
    const std::filesystem::path& path) {
  if (is_reparse_point(path)) return std::unexpected(path.string() + " is a link");
  // Sharing reading only is the lock: a second open for writing fails with a sharing
  // violation while this handle lives.
  HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    // A lock held by someone else is an expected answer, so it is returned as a value and not as
    // an error.
    if (code == ERROR_SHARING_VIOLATION) return LockHeldElsewhere{};
    return std::unexpected(failure("cannot open", path, code));
  }
  return LockedFileAccess::make(handle);
}

std::expected<std::string, std::string> read_private_file(const std::filesystem::path& path,
                                                          std::size_t limit) {
  if (is_reparse_point(path)) return std::unexpected(path.string() + " is a link");
  // The lock holder has the file open for writing, so this open must share writing too; otherwise
  // it would fail with a sharing violation while the lock is held.
  HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return std::unexpected(failure("cannot open", path, GetLastError()));
  }
  // Used only to close the handle on each return below; this open excludes nobody.
  LockedFile closer = LockedFileAccess::make(handle);
  std::string text(limit, '\0');
  DWORD got = 0;
  if (!ReadFile(handle, text.data(), static_cast<DWORD>(limit), &got, nullptr)) {
    return std::unexpected(failure("cannot read", path, GetLastError()));
  }
  // A file longer than the limit is cut there without an error.
  text.resize(got);
  return text;
}

}  // namespace tunsel::platform::os
#endif
