/*
 * Streams one image into a little-endian TIFF, classic or BigTIFF, without ever holding the whole
 * image. The writer starts with a header whose directory offset is zero, takes the strips in file
 * order while noting where each begins and how long it is, and finishes by appending the directory
 * and patching its offset into the header. Bytes pass through one buffer, and `offset_` counts
 * those accepted, buffered or not, so it is the file position of the next byte. The finished file
 * is then committed, alone or together with others.
 */
#include <cmath>
#include <limits>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "tunsel/tiff_write.h"

namespace tunsel {
namespace {

constexpr std::uint16_t kShort = 3;
constexpr std::uint16_t kLong = 4;
constexpr std::uint16_t kRational = 5;
constexpr std::uint16_t kLong8 = 16;
constexpr std::uint64_t kClassicMaxOffset = std::numeric_limits<std::uint32_t>::max();

CoreError io_error(const platform::os::FileError& error) {
  return CoreError{CoreError::Io{std::error_code(error.error_number, std::system_category())}};
}

CoreError write_error(std::string text) { return CoreError{CoreError::Write{std::move(text)}}; }

CoreError classic_overflow() {
  return write_error("the image does not fit a classic TIFF file (offsets beyond 4 GiB)");
}

// Low byte first whatever the host's byte order, to match the 0x49 0x49 mark that `create` puts in
// the header: 0x0102 goes out as 02 01.
void put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void put64(std::vector<std::uint8_t>& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// One directory entry before it is placed. `finish` looks only at the size of `value` to decide
// whether the bytes sit in the entry itself or elsewhere in the file.
struct Entry {
  std::uint16_t tag = 0;
  std::uint16_t type = 0;
  std::uint64_t count = 0;
  std::vector<std::uint8_t> value;  // little-endian bytes of all `count` values
};

// Repeats one value `count` times. Four samples of 8 bits give 8 bytes, which fit inside a BigTIFF
// entry but go out of line in a classic file.
Entry shorts(std::uint16_t tag, std::uint64_t count, std::uint16_t value) {
  Entry entry{tag, kShort, count, {}};
  for (std::uint64_t i = 0; i < count; ++i) put16(entry.value, value);
  return entry;
}
Entry long1(std::uint16_t tag, std::uint32_t value) {
  Entry entry{tag, kLong, 1, {}};
  put32(entry.value, value);
  return entry;
}
// The fixed denominator 100 pairs with the scaling in `tiff_resolution_numerator`: 300 becomes
// 30000/100. Change both together.
Entry rational(std::uint16_t tag, std::uint32_t numerator) {
  Entry entry{tag, kRational, 1, {}};
  put32(entry.value, numerator);
  put32(entry.value, 100);
  return entry;
}
Entry offsets(std::uint16_t tag, std::span<const std::uint64_t> values, bool bigtiff) {
  Entry entry{tag, bigtiff ? kLong8 : kLong, values.size(), {}};
  entry.value.reserve(values.size() * (bigtiff ? 8 : 4));
  for (const std::uint64_t v : values) {
    if (bigtiff)
      put64(entry.value, v);
    else
      put32(entry.value, static_cast<std::uint32_t>(v));  // checked against 32 bits before
  }
  return entry;
}

// Entries are pushed in ascending tag order, which TIFF requires of a directory, so a new one has
// to go in at its place rather than at the end.
std::vector<Entry> directory_entries(const TiffLayout& layout,
                                     std::span<const std::uint64_t> strip_offsets,
                                     std::span<const std::uint64_t> strip_byte_counts) {
  const std::uint32_t numerator = tiff_resolution_numerator(layout.resolution);
  std::vector<Entry> entries;
  entries.reserve(14);
  entries.push_back(long1(256, layout.width));
  entries.push_back(long1(257, layout.height));
  entries.push_back(shorts(258, layout.samples_per_pixel(), 8));
  // 32773 declares PackBits and 1 no compression. This describes the strips already written, so it
  // must follow the same flag that `write_strip` obeys.
  entries.push_back(shorts(259, 1, layout.packbits ? 32773 : 1));
  entries.push_back(shorts(262, 1, layout.composite ? 5 : 0));
  entries.push_back(offsets(273, strip_offsets, layout.bigtiff));
  entries.push_back(shorts(277, 1, static_cast<std::uint16_t>(layout.samples_per_pixel())));
  entries.push_back(long1(278, layout.rows_per_strip));
  entries.push_back(offsets(279, strip_byte_counts, layout.bigtiff));
  entries.push_back(rational(282, numerator));
  entries.push_back(rational(283, numerator));
  entries.push_back(shorts(284, 1, 1));
  entries.push_back(shorts(296, 1, 2));
  if (layout.composite) entries.push_back(shorts(332, 1, 1));
  return entries;
}

}  // namespace

std::uint32_t tiff_resolution_numerator(double resolution) {
  const double scaled = std::round(resolution * 100.0);  // halves away from zero
  if (!(scaled > 0.0)) return 0;                         // also NaN
  // Capped before the cast, because converting a double beyond the integer's range is undefined. A
  // resolution of 50000000 scales to 5e9 and gives 4294967295.
  if (scaled >= 4294967295.0) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(scaled);
}

std::expected<void, CoreError> FinishedTiff::commit() {
  if (auto done = file_.commit(); !done) return std::unexpected(io_error(done.error()));
  return {};
}

std::expected<void, CoreError> commit_finished_tiffs(
    std::span<FinishedTiff> files, const platform::os::AfterFlushHook& after_flush,
    std::span<platform::os::AtomicFile* const> more,
    const platform::os::AfterRenamesHook& after_renames) {
  // Borrowed pointers, the TIFFs first and then `more`, handed over in a single call so that the
  // whole group is committed together. Both spans must stay alive until it returns.
  std::vector<platform::os::AtomicFile*> page;
  page.reserve(files.size() + more.size());
  for (FinishedTiff& file : files) page.push_back(&file.file_);
  page.insert(page.end(), more.begin(), more.end());
  if (auto done = platform::os::commit_atomic_files(page, after_flush, after_renames); !done)
    return std::unexpected(io_error(done.error()));
  return {};
}

std::expected<TiffWriter, CoreError> TiffWriter::create(
    const std::filesystem::path& path, const TiffLayout& layout,
    platform::os::AtomicFileOptions file_options) {
  // Tested before the file is created, so a refused layout leaves nothing on disk.
  if (layout.width == 0 || layout.height == 0 || layout.rows_per_strip == 0)
    return std::unexpected(
        write_error(fmt::format("TIFF layout {} x {} with {} rows per strip has no pixels",
                                layout.width, layout.height, layout.rows_per_strip)));
  auto file = platform::os::AtomicFile::create(path, std::move(file_options));
  if (!file) return std::unexpected(io_error(file.error()));
  TiffWriter writer(std::move(*file), layout);
  // `put` never lets the buffer grow past this size, so it is allocated once.
  writer.buffer_.reserve(kTiffBufferBytes);

  // The header takes 8 bytes in a classic file and 16 in BigTIFF, with the directory offset at
  // byte 4 or 8. `finish` patches those same positions.
  std::vector<std::uint8_t> header = {0x49, 0x49};
  if (layout.bigtiff) {
    put16(header, 43);
    put16(header, 8);
    put16(header, 0);
    put64(header, 0);  // directory offset, filled in by finish
  } else {
    put16(header, 42);
    put32(header, 0);
  }
  if (auto put = writer.put(header); !put) return std::unexpected(put.error());
  return writer;
}

// Appends bytes to the file in call order. `offset_` moves only once the bytes are buffered or
// written, so a failed call leaves it where it was.
std::expected<void, CoreError> TiffWriter::put(std::span<const std::uint8_t> bytes) {
  if (buffer_.size() + bytes.size() > kTiffBufferBytes) {
    if (auto flushed = flush(); !flushed) return flushed;
    if (bytes.size() >= kTiffBufferBytes) {
      // Large pieces bypass the buffer: the buffer is empty, so the order stays.
      if (auto written = file_.write(std::as_bytes(bytes)); !written)
        return std::unexpected(io_error(written.error()));
      offset_ += bytes.size();
      return {};
    }
  }
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
  offset_ += bytes.size();
  return {};
}

std::expected<void, CoreError> TiffWriter::flush() {
  if (buffer_.empty()) return {};
  auto written = file_.write(std::as_bytes(std::span(buffer_)));
  // Cleared before the result is looked at: after a failed write the bytes are dropped, and a
  // later flush does not send them again.
  buffer_.clear();
  if (!written) return std::unexpected(io_error(written.error()));
  return {};
}

// Takes the unencoded rows of the next strip. With PackBits each row is encoded on its own, since
// no run may cross a row boundary, and the results are appended to one scratch buffer that keeps
// its capacity between strips.
std::expected<void, CoreError> TiffWriter::write_strip(std::span<const std::uint8_t> strip) {
  std::span<const std::uint8_t> bytes = strip;
  if (layout_.packbits) {
    packbits_scratch_.clear();
    const std::size_t row = static_cast<std::size_t>(layout_.row_bytes());
    for (std::size_t start = 0; start < strip.size(); start += row)
      packbits_encode(strip.subspan(start, std::min(row, strip.size() - start)), packbits_scratch_);
    bytes = packbits_scratch_;
  }
  // Read before `put`, which moves `offset_` past the strip.
  const std::uint64_t strip_offset = offset_;
  // Tests the start and the length, not their sum. A strip of 1000 bytes starting at 4294967000
  // passes here, and `finish` then refuses the file because the directory would start too far out.
  if (!layout_.bigtiff && (strip_offset > kClassicMaxOffset || bytes.size() > kClassicMaxOffset))
    return std::unexpected(classic_overflow());
  if (auto put_bytes = put(bytes); !put_bytes) return put_bytes;
  // Recorded only after the bytes were accepted, so both lists stay equally long and in strip
  // order.
  strip_offsets_.push_back(strip_offset);
  strip_byte_counts_.push_back(bytes.size());
  return {};
}

// Joins the pieces into one strip. They must already be encoded the way the layout declares, since
// nothing here encodes or checks them.
std::expected<void, CoreError> TiffWriter::write_encoded_strip(
    std::span<const std::span<const std::uint8_t>> pieces) {
  // Summed first, so that an oversized strip is refused before its first piece is written.
  std::uint64_t length = 0;
  for (const auto& piece : pieces) length += piece.size();
  const std::uint64_t strip_offset = offset_;
  if (!layout_.bigtiff && (strip_offset > kClassicMaxOffset || length > kClassicMaxOffset))
    return std::unexpected(classic_overflow());
  for (const auto& piece : pieces)
    if (auto put_bytes = put(piece); !put_bytes) return put_bytes;
  strip_offsets_.push_back(strip_offset);
  strip_byte_counts_.push_back(length);
  return {};
}

std::expected<FinishedTiff, CoreError> TiffWriter::finish() && {
  const std::uint64_t expected = layout_.strip_count();
  // The directory needs one offset and one length per strip, so a missing or extra strip ends
  // here, before anything more is written.
  if (strip_offsets_.size() != expected)
    return std::unexpected(write_error(
        fmt::format("{} strips written, {} expected", strip_offsets_.size(), expected)));

  const bool big = layout_.bigtiff;
  const std::size_t field = big ? 8 : 4;
  std::vector<Entry> entries = directory_entries(layout_, strip_offsets_, strip_byte_counts_);

  // Where everything after the strips lands, known before a byte is written, so that a
  // classic file that would pass 32-bit offsets is refused instead of truncated.
  std::uint64_t end = offset_ + (offset_ % 2);
  // Stays 0 for values that fit in their entry. Example: a classic file with four samples, two
  // strips and `offset_` 101 pads to 102, puts five 8-byte values at 102, 110, 118, 126 and 134,
  // and the directory at 142.
  std::vector<std::uint64_t> value_offsets(entries.size(), 0);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].value.size() <= field) continue;
    value_offsets[i] = end;
    end += entries[i].value.size();
    end += end % 2;
  }
  const std::uint64_t directory_offset = end;
  // Strips and values all start before the directory, so this one test covers every offset in the
  // file.
  if (!big && directory_offset > kClassicMaxOffset) return std::unexpected(classic_overflow());

  const std::uint8_t zero = 0;
  if (offset_ % 2 != 0)
    if (auto padded = put({&zero, 1}); !padded) return std::unexpected(padded.error());
  // Must repeat the order and padding of the loop above exactly, or the entries would point at the
  // wrong bytes.
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].value.size() <= field) continue;
    if (auto written = put(entries[i].value); !written) return std::unexpected(written.error());
    if (offset_ % 2 != 0)
      if (auto padded = put({&zero, 1}); !padded) return std::unexpected(padded.error());
  }

  std::vector<std::uint8_t> directory;
  directory.reserve(8 + entries.size() * 20 + 8);
  if (big)
    put64(directory, entries.size());
  else
    put16(directory, static_cast<std::uint16_t>(entries.size()));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Entry& entry = entries[i];
    put16(directory, entry.tag);
    put16(directory, entry.type);
    if (big)
      put64(directory, entry.count);
    else
      put32(directory, static_cast<std::uint32_t>(entry.count));
    // Small values sit at the start of the field with zeros after them: a classic short 8 becomes
    // 08 00 00 00.
    if (entry.value.size() <= field) {
      directory.insert(directory.end(), entry.value.begin(), entry.value.end());
      directory.insert(directory.end(), field - entry.value.size(), 0);
    } else if (big) {
      put64(directory, value_offsets[i]);
    } else {
      put32(directory, static_cast<std::uint32_t>(value_offsets[i]));
    }
  }
  // A next-directory offset of zero ends the chain: the file holds one image.
  if (big)
    put64(directory, 0);
  else
    put32(directory, 0);
  if (auto written = put(directory); !written) return std::unexpected(written.error());
  // The header itself may still be in the buffer, so everything must reach the file before
  // `write_at` patches it.
  if (auto flushed = flush(); !flushed) return std::unexpected(flushed.error());

  std::vector<std::uint8_t> header_offset;
  if (big)
    put64(header_offset, directory_offset);
  else
    put32(header_offset, static_cast<std::uint32_t>(directory_offset));
  if (auto patched = file_.write_at(big ? 8 : 4, std::as_bytes(std::span(header_offset))); !patched)
    return std::unexpected(io_error(patched.error()));
  return FinishedTiff(std::move(file_));
}

}  // namespace tunsel
