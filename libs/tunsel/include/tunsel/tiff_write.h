// Streaming TIFF writer: one 8-bit image written strip by strip while the page renders, the
// image file directory written once the last strip is in.
//
// Images: a single ink (1 sample per pixel, 0 = no ink, 255 = full ink, WhiteIsZero) or a
// composite CMYK image (4 samples per pixel, C M Y K per pixel, Separated, InkSet CMYK).
// Layouts: classic TIFF (32-bit offsets) or BigTIFF (64-bit offsets); strips uncompressed or
// PackBits-compressed row by row. Little-endian throughout.
//
// File layout: header (8 bytes classic, 16 BigTIFF) with the directory offset filled in at
// the end; the strips back to back in write order; a zero byte if that ends at an odd offset;
// the directory values too long for their entry, each padded to an even offset; the directory
// (13 entries, 14 with InkSet for a composite) and a zero next-directory offset.
//
// The file is written through platform::os::AtomicFile: it exists only as a temporary beside
// the target until `FinishedTiff::commit`, so no incomplete TIFF ever carries the target's
// name and an earlier file under that name survives a failed write. A writer or finished file
// destroyed before commit removes its temporary.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "platform/os/atomic_file.h"
#include "tunsel/core_error.h"

namespace tunsel {

struct TiffLayout {
  std::uint32_t width = 1;           // pixels per row, at least 1
  std::uint32_t height = 1;          // rows, at least 1
  std::uint32_t rows_per_strip = 1;  // rows of every strip but possibly the last, at least 1
  bool composite = false;            // CMYK, 4 samples per pixel; else one ink
  bool packbits = false;             // every strip PackBits-compressed
  bool bigtiff = false;              // 64-bit offsets
  double resolution = 72.0;          // pixels per inch (XResolution, YResolution)

  std::uint32_t samples_per_pixel() const { return composite ? 4 : 1; }
  std::uint64_t row_bytes() const { return std::uint64_t{width} * samples_per_pixel(); }
  std::uint64_t strip_count() const {
    return (std::uint64_t{height} + rows_per_strip - 1) / rows_per_strip;
  }
};

// Appends the PackBits form of one row to `out`: runs of 3 to 128 equal bytes as
// (1 - length, byte), everything else as literals of at most 128 bytes (length - 1, bytes);
// two equal bytes stay inside a literal. An empty row appends nothing.
void packbits_encode(std::span<const std::uint8_t> row, std::vector<std::uint8_t>& out);
// The same bytes for `row` when `out` ends, from `above_at`, with the PackBits form of a row of
// the same length that equals `row` outside bytes [first, end): the pieces that lie off the
// change are copied from it.
void packbits_encode_changed(std::span<const std::uint8_t> row, std::size_t above_at,
                             std::size_t first, std::size_t end, std::vector<std::uint8_t>& out);

// The XResolution / YResolution numerator over a denominator of 100: resolution × 100 to the
// nearest integer (halves away from zero), clamped to 0 .. 2^32-1; NaN gives 0.
std::uint32_t tiff_resolution_numerator(double resolution);

// A complete TIFF under its temporary name, flushed and ready to take the target's name.
class FinishedTiff {
 public:
  explicit FinishedTiff(platform::os::AtomicFile file) : file_(std::move(file)) {}

  // Renames the file into place (replacing an earlier file of that name).
  std::expected<void, CoreError> commit();
  const std::filesystem::path& path() const { return file_.target(); }

 private:
  friend std::expected<void, CoreError> commit_finished_tiffs(
      std::span<FinishedTiff>, const platform::os::AfterFlushHook&,
      std::span<platform::os::AtomicFile* const>, const platform::os::AfterRenamesHook&);
  platform::os::AtomicFile file_;
};

// Puts the files of one page in place together (platform::os::commit_atomic_files): all
// flushed to disk first, then renamed in order, then their folder flushed once. `after_flush`
// runs between the flush and the renames (tests stop the commit there). The `more` files of
// the page (its manifest) are flushed with them and take their names after them;
// `after_renames` runs once every file took its name, before the folders are flushed.
std::expected<void, CoreError> commit_finished_tiffs(
    std::span<FinishedTiff> files, const platform::os::AfterFlushHook& after_flush = {},
    std::span<platform::os::AtomicFile* const> more = {},
    const platform::os::AfterRenamesHook& after_renames = {});

// The bytes a file gathers before it is flushed behind again: at least this many, and at
// least a quarter of what it holds, so that a file of any size is flushed behind a few dozen
// times at most.
inline constexpr std::uint64_t kTiffFlushBehindBytes = std::uint64_t{1} << 20;

class TiffWriter {
 public:
  // Starts the file for `path` (a temporary beside it) and writes the header. Errors: `Io`
  // when the temporary cannot be created or written; `Write` for a layout with a zero width,
  // height or rows per strip.
  static std::expected<TiffWriter, CoreError> create(
      const std::filesystem::path& path, const TiffLayout& layout,
      platform::os::AtomicFileOptions file_options = {});

  // Appends one strip: its rows back to back, each `layout().row_bytes()` long. Errors: `Io`
  // for a failed write (the strip lists stay as they were); `Write` when a classic file would
  // pass 32-bit offsets.
  std::expected<void, CoreError> write_strip(std::span<const std::uint8_t> strip);

  // Appends one strip whose bytes are already in the file's form (raw rows, or each row
  // through `packbits_encode` when the layout compresses), given as pieces written back to
  // back. Same errors as `write_strip`.
  std::expected<void, CoreError> write_encoded_strip(
      std::span<const std::span<const std::uint8_t>> pieces);

  // Flushes the strips so far to disk behind the render (platform::os::AtomicFile::
  // flush_behind), so that the page's flush at the end overlaps the render instead of
  // following it; only once enough gathered since the last one (kTiffFlushBehindBytes), as
  // each is a flush of the disk of its own, dearer than the few bytes of a band of white.
  void flush_behind() {
    if (offset_ - flushed_behind_ < std::max(kTiffFlushBehindBytes, offset_ / 4)) return;
    flushed_behind_ = offset_;
    file_.flush_behind();
  }

  // Writes the directory and fills in the header. Errors: `Write` "{n} strips written,
  // {m} expected" when the strip count is wrong (nothing more is written), `Write` when a
  // classic file would pass 32-bit offsets, `Io` for a failed write or flush. The writer is
  // used up either way.
  std::expected<FinishedTiff, CoreError> finish() &&;

  const TiffLayout& layout() const { return layout_; }
  // Bytes written so far: the offset at which the next byte lands.
  std::uint64_t offset() const { return offset_; }
  std::span<const std::uint64_t> strip_offsets() const { return strip_offsets_; }
  std::span<const std::uint64_t> strip_byte_counts() const { return strip_byte_counts_; }

 private:
  TiffWriter(platform::os::AtomicFile file, const TiffLayout& layout)
      : file_(std::move(file)), layout_(layout) {}

  std::expected<void, CoreError> put(std::span<const std::uint8_t> bytes);
  std::expected<void, CoreError> flush();

  platform::os::AtomicFile file_;
  TiffLayout layout_;
  std::vector<std::uint8_t> buffer_;  // at most kTiffBufferBytes before it is written out
  std::uint64_t offset_ = 0;
  std::uint64_t flushed_behind_ = 0;  // `offset_` at the last flush behind
  std::vector<std::uint64_t> strip_offsets_;
  std::vector<std::uint64_t> strip_byte_counts_;
  std::vector<std::uint8_t> packbits_scratch_;
};

// The bytes the output buffer gathers before they go to the file.
inline constexpr std::size_t kTiffBufferBytes = 8192;

}  // namespace tunsel
