// Facts about the running process and small requests to the system around it.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace tunsel::platform::os {

// The full path of the running program file (Linux: /proc/self/exe).
std::expected<std::filesystem::path, std::string> running_program_path();

std::uint32_t current_process_id();

// Names the calling thread for debuggers and process lists; POSIX keeps 15 bytes of it.
void name_current_thread(std::string_view name);

// Lets process `pid` bring its window to the front (Windows); nothing elsewhere.
void allow_foreground_for(std::uint32_t pid);

// Tells the desktop shell that file associations changed (Windows); nothing elsewhere.
void notify_file_associations_changed();

// The error text of a system error number (errno, or a Windows error code on Windows).
std::string system_error_text(int error_number);

}  // namespace tunsel::platform::os
