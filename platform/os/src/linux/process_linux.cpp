/*
 * Answers process-level questions through procfs, getpid and pthreads. The foreground and
 * file-association calls have empty bodies on this side, so shared callers need no platform test.
 */
#ifndef _WIN32
#include <cerrno>
#include <cstring>
#include <unistd.h>

#include <pthread.h>

#include "platform/os/process.h"

namespace tunsel::platform::os {

std::expected<std::filesystem::path, std::string> running_program_path() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::unexpected("cannot find the program file: " + error.message());
  return path;
}

std::uint32_t current_process_id() { return static_cast<std::uint32_t>(::getpid()); }

void name_current_thread(std::string_view name) {
  // The kernel keeps 15 bytes and the terminating zero.
  char buffer[16] = {};
  // A 20-byte name is cut to its first 15 bytes; the zero-filled buffer supplies the terminator at
  // any length.
  std::memcpy(buffer, name.data(), std::min<std::size_t>(name.size(), 15));
  ::pthread_setname_np(::pthread_self(), buffer);
}

void allow_foreground_for(std::uint32_t) {}

void notify_file_associations_changed() {}

std::string system_error_text(int error_number) { return std::strerror(error_number); }

}  // namespace tunsel::platform::os
#endif
