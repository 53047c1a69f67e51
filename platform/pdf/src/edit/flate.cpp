#include "platform/pdf/flate.h"

#include <memory>
#include <new>

#include <zlib.h>

#include "platform/pdf/limits.h"

namespace tunsel::platform::pdf {

std::optional<std::vector<std::uint8_t>> flate_when_shorter(std::span<const std::uint8_t> plain,
                                                            std::size_t min_saving) {
  const std::size_t len = plain.size();
  if (len <= min_saving || len > limits::kDefaultStreamCap) return std::nullopt;
  uLongf packed_len = compressBound(static_cast<uLong>(len));
  // Not zero-filled: compress2 writes what it returns, and only that is copied out.
  std::unique_ptr<std::uint8_t[]> packed(new (std::nothrow) std::uint8_t[packed_len]);
  if (!packed) return std::nullopt;  // the stream stays plain, as one past the cap does
  if (compress2(packed.get(), &packed_len, plain.data(), static_cast<uLong>(len),
                Z_DEFAULT_COMPRESSION) != Z_OK ||
      !(packed_len < len && len - packed_len > min_saving)) {
    return std::nullopt;
  }
  try {
    return std::vector<std::uint8_t>(packed.get(), packed.get() + packed_len);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

}  // namespace tunsel::platform::pdf
