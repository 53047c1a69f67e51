/*
 * Provides byte sources that answer reads at an offset: an open file, a block of memory, and a
 * cached input followed by appended bytes. They share one contract: an offset past the end is an
 * Outside error, while a length running past the end is cut short. An offset equal to the size
 * therefore gives an empty result. AppendedSource reads its first part through a PageCache, which
 * must outlive it.
 */
#include "tunsel-grommet/strict/byte_source.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "tunsel-grommet/strict/page_cache.h"

namespace tunsel::grommet {

Strict<std::unique_ptr<FileSource>> FileSource::open(const std::string& path) {
  // O_NONBLOCK: opening a FIFO without a writer must not wait; the type test below refuses it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    return std::unexpected(StrictError(StrictErrorKind::FileNotReadable,
                                       fmt::format("{}: {}", path, std::strerror(errno))));
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    // Saved first because close() may overwrite errno.
    const int err = errno;
    ::close(fd);
    return std::unexpected(StrictError(StrictErrorKind::FileNotReadable,
                                       fmt::format("{}: {}", path, std::strerror(err))));
  }
  // The type test uses fstat on the open descriptor, so it judges the file that will be read even
  // if the path changes meanwhile.
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::unexpected(
        StrictError(StrictErrorKind::FileNotReadable, fmt::format("{}: not a regular file", path)));
  }
  const FileIdentity identity{static_cast<std::uint64_t>(st.st_dev),
                              static_cast<std::uint64_t>(st.st_ino)};
  // The size is fixed here. Bytes added to the file later are not visible, and a file that shrinks
  // shows up as an early end in read_at.
  return std::unique_ptr<FileSource>(
      new FileSource(fd, static_cast<std::uint64_t>(st.st_size), identity));
}

FileSource::~FileSource() { ::close(fd_); }

// Loops because pread may return fewer bytes than asked. With size 100, offset 90 and length 50, n
// is 10 and the loop ends once 10 bytes have arrived.
std::expected<Bytes, ReadError> FileSource::read_at(std::uint64_t offset, std::uint32_t length) {
  if (offset > size_) return std::unexpected(ReadError::outside(offset, length, size_));
  if (reading_) std::abort();  // one read at a time: a nested read is a programming error
  reading_ = true;
  const std::uint64_t n = std::min<std::uint64_t>(size_ - offset, length);
  Bytes out(n, '\0');
  std::uint64_t done = 0;
  std::expected<Bytes, ReadError> result;
  while (done < n) {
    const ssize_t got =
        ::pread(fd_, out.data() + done, n - done, static_cast<off_t>(offset + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      // Each way out of the loop must clear the flag, or the next read would abort.
      reading_ = false;
      // These two codes mean the descriptor cannot be read this way; other failures are reported
      // as a change to the file.
      if (err == EINVAL || err == ESPIPE) {
        return std::unexpected(ReadError::not_readable(std::strerror(err)));
      }
      return std::unexpected(ReadError::changed(std::strerror(err)));
    }
    // n was clamped to the size seen at open, so end of file before n bytes means the file became
    // shorter.
    if (got == 0) {
      reading_ = false;
      return std::unexpected(ReadError::changed("the file ended early"));
    }
    done += static_cast<std::uint64_t>(got);
  }
  reading_ = false;
  return out;
}

std::expected<Bytes, ReadError> MemorySource::read_at(std::uint64_t offset, std::uint32_t length) {
  if (offset > bytes_.size()) {
    return std::unexpected(ReadError::outside(offset, length, bytes_.size()));
  }
  const std::uint64_t n = std::min<std::uint64_t>(bytes_.size() - offset, length);
  return bytes_.substr(offset, n);
}

AppendedSource::AppendedSource(PageCache& input, Bytes appended)
    : input_(input), appended_(std::move(appended)) {}

std::uint64_t AppendedSource::len() const { return input_.length() + appended_.size(); }

// Joins the two parts into one view. With a prefix of 100, 20 appended bytes, offset 90 and length
// 15, end is 105: ten bytes come from the input and five from the start of appended_.
std::expected<Bytes, ReadError> AppendedSource::read_at(std::uint64_t offset,
                                                        std::uint32_t length) {
  const std::uint64_t prefix = input_.length();
  const std::uint64_t view = len();
  if (offset > view) return std::unexpected(ReadError::outside(offset, length, view));
  const std::uint64_t end = std::min(view, offset + length);  // offset <= view < 2^64 - 2^32
  Bytes out;
  out.reserve(end - offset);
  if (offset < prefix) {
    const std::uint64_t m = std::min(prefix, end) - offset;
    if (m > limits::kBoundedReadLimit) {
      return std::unexpected(ReadError::outside(offset, length, view));
    }
    auto part = read_cached(input_, offset, m);
    if (!part) {
      // The cache reports Outside against the input's own length, so the error is rebuilt with the
      // size of the joined view.
      if (part.error().kind == ReadError::Case::Outside) {
        return std::unexpected(ReadError::outside(offset, length, view));
      }
      return std::unexpected(part.error());
    }
    out += *part;
  }
  if (end > prefix) {
    // A read starting inside the prefix takes the appended bytes from 0; one starting beyond it
    // skips offset minus prefix bytes.
    const std::uint64_t from = std::max(offset, prefix) - prefix;
    out.append(appended_, from, end - prefix - from);
  }
  return out;
}

}  // namespace tunsel::grommet
