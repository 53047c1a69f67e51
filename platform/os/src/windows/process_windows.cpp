/*
 * Answers process-level questions through the Windows API and draws random bytes from a system
 * library that is looked up at run time. Names are converted to wide text on the way in, and error
 * codes to messages on the way out.
 */
#ifdef _WIN32
#include <shlobj.h>
#include <windows.h>

#include "platform/os/process.h"
#include "platform/os/random_bytes.h"
#include "windows/windows_text.h"

namespace tunsel::platform::os {

std::expected<std::filesystem::path, std::string> running_program_path() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return std::unexpected(windows::error_message(GetLastError()));
    // A length equal to the buffer size means the path was cut, so the buffer doubles: 260, 520,
    // and so on to 33280, where a path that still does not fit is given up.
    if (length < buffer.size()) {
      buffer.resize(length);
      return std::filesystem::path(buffer);
    }
    if (buffer.size() >= 32768) return std::unexpected("the program path is too long");
    buffer.resize(buffer.size() * 2);
  }
}

std::uint32_t current_process_id() { return GetCurrentProcessId(); }

void name_current_thread(std::string_view name) {
  const std::wstring wide = windows::wide_from_utf8(name);
  SetThreadDescription(GetCurrentThread(), wide.c_str());
}

void allow_foreground_for(std::uint32_t pid) { AllowSetForegroundWindow(pid); }

void notify_file_associations_changed() {
  // The flag lets the call return without waiting for the programs being told.
  SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_FLUSHNOWAIT, nullptr, nullptr);
}

// The number is taken as a Windows error code here, while the Linux counterpart expects an errno
// value.
std::string system_error_text(int error_number) {
  return windows::error_message(static_cast<unsigned long>(error_number));
}

std::expected<void, std::string> fill_random_bytes(std::span<std::uint8_t> out) {
  // ProcessPrng lives in bcryptprimitives.dll and has no import library of its own.
  using ProcessPrngCall = BOOL(WINAPI*)(PBYTE, SIZE_T);
  // Looked up once and the library is never unloaded, so the pointer stays valid. A failed lookup
  // is kept too.
  static const auto call = [] {
    HMODULE module = LoadLibraryW(L"bcryptprimitives.dll");
    return module == nullptr
               ? ProcessPrngCall{}
               : reinterpret_cast<ProcessPrngCall>(GetProcAddress(module, "ProcessPrng"));
  }();
  if (call == nullptr || !call(out.data(), out.size())) {
    return std::unexpected("cannot draw random bytes: " + windows::error_message(GetLastError()));
  }
  return {};
}

}  // namespace tunsel::platform::os
#endif
