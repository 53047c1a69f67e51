// The metadata of the input file that tells whether it is still the file the session read.
#pragma once

#include <string>
#include <sys/stat.h>

#include "tunsel-grommet/marks_session.h"

namespace tunsel::grommet {

inline FileStamp stamp_of(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_size),
          static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
          {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)}};
}

// "{path}: {system text}" with null details.
GrommetError file_error(std::string code, const std::string& path, int error_number);
// "{path}: the file changed after it was read; nothing was written. Run the command again."
GrommetError file_changed_error(const std::string& path);

}  // namespace tunsel::grommet
