// How many files the process may hold open at once. A run over many pages keeps two
// descriptors open for every file of each page in flight (the file and its folder), so a
// document of many spot colours on many cores needs more than the 1024 most systems grant by
// default, while their hard limit is far higher.
#pragma once

#include <cstdint>

namespace tunsel::platform::os {

// Raises the process's limit of open files to what the system allows it (its hard limit, at
// most 65536); answers the limit in force afterwards, 0 where the system has none to tell.
std::uint64_t allow_many_open_files();

// The limit of open files in force for the process; 0 where the system has none to tell or
// sets none.
std::uint64_t open_file_limit();

}  // namespace tunsel::platform::os
