/*
 * Loads the whole file into memory, collects the directory's tag values in a map, then appends the
 * strips in order to one pixel buffer. Reads go through a bounds check that records a failure
 * instead of throwing, so the directory loops test that flag as they go. The first failed check
 * sets `error` and ends the read.
 */
#include "support/tiff_read.h"

#include <fstream>
#include <iterator>
#include <map>

namespace tunsel::testing {
namespace {

// Refers to the caller's buffer, which must outlive it. Once `ok` is false it stays false, so one
// test after many reads covers them together.
struct Bytes {
  const std::vector<std::uint8_t>& data;
  bool ok = true;
  std::uint64_t get(std::uint64_t at, int size) {
    if (at + size > data.size()) {
      ok = false;
      return 0;
    }
    std::uint64_t v = 0;
    // Starts at the highest byte because the file is little-endian: 2A 00 becomes 42.
    for (int i = size - 1; i >= 0; --i) v = (v << 8) | data[at + i];
    return v;
  }
};

// Appends to `out` without clearing it, so successive strips join up. A control byte n from 0 to
// 127 copies the next n + 1 bytes; a negative one repeats the next byte 1 - n times, so FE AA
// gives AA three times.
bool unpack_bits(const std::uint8_t* in, std::size_t length, std::vector<std::uint8_t>& out) {
  std::size_t i = 0;
  while (i < length) {
    const auto n = static_cast<std::int8_t>(in[i++]);
    if (n >= 0) {
      if (i + n + 1 > length) return false;
      out.insert(out.end(), in + i, in + i + n + 1);
      i += n + 1;
    } else if (n != -128) {
      if (i >= length) return false;
      out.insert(out.end(), static_cast<std::size_t>(1 - n), in[i++]);
    } else {
      return false;  // never written
    }
  }
  return true;
}

}  // namespace

std::optional<ReadTiff> read_tiff(const std::filesystem::path& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> data{std::istreambuf_iterator<char>(in),
                                       std::istreambuf_iterator<char>()};
  Bytes b{data};
  ReadTiff tiff;
  // A file that cannot be opened leaves `data` empty; the read then returns 0 and the failure is
  // reported here.
  if (b.get(0, 2) != 0x4949) return error = "not little-endian", std::nullopt;
  const std::uint64_t magic = b.get(2, 2);
  tiff.bigtiff = magic == 43;
  if (magic != 42 && magic != 43) return error = "bad magic", std::nullopt;
  const std::uint64_t ifd = tiff.bigtiff ? b.get(8, 8) : b.get(4, 4);
  if (ifd == 0 || ifd % 2 != 0) return error = "directory offset 0 or odd", std::nullopt;
  const int count_size = tiff.bigtiff ? 8 : 2;
  const int entry_size = tiff.bigtiff ? 20 : 12;
  const int value_size = tiff.bigtiff ? 8 : 4;
  const std::uint64_t entries = b.get(ifd, count_size);
  std::map<std::uint64_t, std::vector<std::uint64_t>> tags;
  std::uint64_t previous_tag = 0;
  for (std::uint64_t e = 0; e < entries && b.ok; ++e) {
    const std::uint64_t at = ifd + count_size + e * entry_size;
    const std::uint64_t tag = b.get(at, 2);
    // Strict order refuses duplicates too. Tag 0 also fails, and 0 is what a read past the end
    // returns.
    if (tag <= previous_tag) return error = "tags out of order", std::nullopt;
    previous_tag = tag;
    const std::uint64_t type = b.get(at + 2, 2);
    const std::uint64_t count = b.get(at + 4, tiff.bigtiff ? 8 : 4);
    const int size = type == 3 ? 2 : type == 4 ? 4 : type == 16 ? 8 : type == 5 ? 8 : 0;
    if (size == 0) return error = "unknown type", std::nullopt;
    const std::uint64_t field = at + 4 + (tiff.bigtiff ? 8 : 4);
    // Values that fit sit in the entry itself, otherwise the field holds their offset. In classic
    // TIFF two 2-byte values fit the 4 bytes, while three need 6 and lie elsewhere.
    const std::uint64_t values =
        count * size <= static_cast<std::uint64_t>(value_size) ? field : b.get(field, value_size);
    std::vector<std::uint64_t> list;
    for (std::uint64_t i = 0; i < count && b.ok; ++i) {
      // Type 5 is a fraction of two 4-byte numbers, of which just the numerator is kept.
      list.push_back(type == 5 ? b.get(values + i * 8, 4) : b.get(values + i * size, size));
    }
    tags[tag] = std::move(list);
  }
  if (!b.ok) return error = "truncated directory", std::nullopt;
  auto one = [&](std::uint64_t tag) -> std::uint64_t {
    auto found = tags.find(tag);
    // An absent or empty tag reads as 0, so missing dimensions surface in the pixel count check.
    return found == tags.end() || found->second.empty() ? 0 : found->second[0];
  };
  tiff.width = static_cast<std::uint32_t>(one(256));
  tiff.height = static_cast<std::uint32_t>(one(257));
  tiff.compression = static_cast<std::uint32_t>(one(259));
  tiff.photometric = static_cast<std::uint32_t>(one(262));
  tiff.samples_per_pixel = static_cast<std::uint32_t>(one(277));
  tiff.rows_per_strip = static_cast<std::uint32_t>(one(278));
  // Looking up a missing tag inserts an empty list, and map references survive later insertions.
  // With both tags absent there are simply no strips.
  const auto& offsets = tags[273];
  const auto& counts = tags[279];
  if (offsets.size() != counts.size()) return error = "strip lists differ", std::nullopt;
  tiff.strips = offsets.size();
  for (std::size_t s = 0; s < offsets.size(); ++s) {
    if (offsets[s] + counts[s] > data.size()) return error = "strip past the end", std::nullopt;
    const std::uint8_t* strip = data.data() + offsets[s];
    if (tiff.compression == 32773) {
      if (!unpack_bits(strip, counts[s], tiff.pixels)) return error = "bad PackBits", std::nullopt;
    } else {
      tiff.pixels.insert(tiff.pixels.end(), strip, strip + counts[s]);
    }
  }
  // Compares the total over all strips, in 64 bits so that large dimensions are not cut to 32
  // bits.
  if (tiff.pixels.size() != std::uint64_t{tiff.width} * tiff.height * tiff.samples_per_pixel) {
    return error = "pixel count does not match the size", std::nullopt;
  }
  return tiff;
}

}  // namespace tunsel::testing
