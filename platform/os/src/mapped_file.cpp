/*
 * Gives a mapped view a single owner: a move leaves the source null and empty, so the platform's
 * release unmaps the view only once.
 */
#include "platform/os/mapped_file.h"

#include <utility>

namespace tunsel::platform::os {

MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
  if (this != &other) {
    release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

MappedFile::~MappedFile() { release(); }

}  // namespace tunsel::platform::os
