#include "platform/pdf/flate.h"

#include <new>

#include <zlib.h>

#include "platform/pdf/limits.h"

namespace tunsel::platform::pdf {

std::optional<std::vector<std::uint8_t>> flate_when_shorter(std::span<const std::uint8_t> plain,
                                                            std::size_t min_saving) {
  const std::size_t len = plain.size();
  if (len <= min_saving || len > limits::kDefaultStreamCap) return std::nullopt;
  uLongf packed_len = compressBound(static_cast<uLong>(len));
  std::vector<std::uint8_t> packed;
  try {
    packed.resize(packed_len);
  } catch (const std::bad_alloc&) {
    return std::nullopt;  // the stream stays plain, as one past the cap does
  }
  if (compress2(packed.data(), &packed_len, plain.data(), static_cast<uLong>(len),
                Z_DEFAULT_COMPRESSION) != Z_OK ||
      !(packed_len < len && len - packed_len > min_saving)) {
    return std::nullopt;
  }
  packed.resize(packed_len);
  return packed;
}

}  // namespace tunsel::platform::pdf
