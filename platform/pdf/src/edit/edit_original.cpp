// The bytes an editable document was parsed from, read back through the reader's own stream:
// the same bytes whether they came from memory or from a file, and a file is read in pieces.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include <mupdf/pdf.h>

#include "../guard.h"
#include "edit_state.h"
#include "platform/pdf/edit_document.h"

namespace tunsel::platform::pdf {
namespace {

// A large input is copied in pieces of this size.
constexpr std::size_t kCopyPiece = std::size_t{1} << 20;

PdfError io_error(std::string text) { return PdfError{PdfErrorKind::Io, std::move(text)}; }

PdfError system_error(const std::filesystem::path& path, const char* what, int error_number) {
  return io_error(std::string(what) + " " + path.string() + ": " + std::strerror(error_number));
}

// Up to `len` bytes at `offset` of the stream the document was parsed from; fewer at its end.
PdfResult<std::size_t> read_original(pdf_document* doc, std::uint64_t offset, std::uint8_t* into,
                                     std::size_t len) {
  std::size_t got = 0;
  const auto at = static_cast<int64_t>(offset);
  auto status = detail::guarded([&](fz_context* ctx) {
    if (doc->file == nullptr) fz_throw(ctx, FZ_ERROR_GENERIC, "the document has no file");
    fz_seek(ctx, doc->file, at, SEEK_SET);
    got = fz_read(ctx, doc->file, into, len);
  });
  if (!status) return std::unexpected(status.error());
  return got;
}

bool write_all(int fd, const std::uint8_t* data, std::size_t len) {
  while (len > 0) {
    const ssize_t n = ::write(fd, data, len);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    data += n;
    len -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::uint64_t EditDocument::original_size() const {
  pdf_document* doc = state_->doc();
  return doc != nullptr && doc->file_size > 0 ? static_cast<std::uint64_t>(doc->file_size) : 0;
}

PdfResult<std::vector<std::uint8_t>> EditDocument::original_head(std::size_t count) const {
  std::vector<std::uint8_t> out(
      static_cast<std::size_t>(std::min<std::uint64_t>(count, original_size())));
  auto got = read_original(state_->doc(), 0, out.data(), out.size());
  if (!got) return std::unexpected(got.error());
  out.resize(*got);
  return out;
}

PdfStatus EditDocument::write_original_to(const std::filesystem::path& path) const {
  const std::uint64_t size = original_size();
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(system_error(path, "cannot write", errno));
  std::vector<std::uint8_t> piece(
      static_cast<std::size_t>(std::min<std::uint64_t>(size, kCopyPiece)));
  PdfStatus status;
  for (std::uint64_t done = 0; status && done < size;) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), size - done));
    auto got = read_original(state_->doc(), done, piece.data(), want);
    if (!got) {
      status = std::unexpected(got.error());
    } else if (*got == 0) {
      // The file lost its end since it was opened; what the reader parsed is no longer there.
      status = std::unexpected(io_error("the input file became shorter while it was read"));
    } else if (!write_all(fd, piece.data(), *got)) {
      status = std::unexpected(system_error(path, "cannot write", errno));
    } else {
      done += *got;
    }
  }
  if (::close(fd) != 0 && status)
    status = std::unexpected(system_error(path, "cannot write", errno));
  return status;
}

}  // namespace tunsel::platform::pdf
