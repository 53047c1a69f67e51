/*
 * Adds streams to a PDF document, compressed at zlib's highest level when that saves space and
 * plain otherwise. The size decision is separate from the writing, so it can be used on its own.
 */
#include "tunsel-pdf/bleed/stream_flate.h"

#include <string>

#include <zlib.h>

#include "platform/pdf/edit_object.h"

namespace tunsel::pdf {

// An empty optional means that the plain bytes should be kept; an error means that zlib itself
// failed.
EditResult<std::optional<std::vector<std::uint8_t>>> flate9_when_shorter(
    std::span<const std::uint8_t> plain) {
  // Data no longer than the overhead can never pass the size test below, so empty input ends here
  // too.
  if (plain.size() <= kBleedFlateOverhead) return std::optional<std::vector<std::uint8_t>>{};
  uLongf packed_len = compressBound(static_cast<uLong>(plain.size()));
  std::vector<std::uint8_t> packed(packed_len);
  const int status = compress2(packed.data(), &packed_len, plain.data(),
                               static_cast<uLong>(plain.size()), Z_BEST_COMPRESSION);
  if (status != Z_OK) {
    return edit_failure("write-failed", std::string("zlib compression failed: ") +
                                            (zError(status) != nullptr ? zError(status) : ""));
  }
  // The overhead counts against the packed form and a tie keeps the plain bytes: 1000 plain bytes
  // must pack into fewer than 1000 minus the overhead.
  if (packed_len + kBleedFlateOverhead >= plain.size()) {
    return std::optional<std::vector<std::uint8_t>>{};
  }
  packed.resize(packed_len);
  return std::optional<std::vector<std::uint8_t>>(std::move(packed));
}

EditResult<platform::pdf::ObjectId> add_flate9_stream(platform::pdf::EditDocument& doc,
                                                      const platform::pdf::Object& dict,
                                                      std::span<const std::uint8_t> plain) {
  using platform::pdf::StreamBytes;
  auto packed = flate9_when_shorter(plain);
  if (!packed) return std::unexpected(packed.error());
  platform::pdf::PdfResult<platform::pdf::ObjectId> id;
  if (*packed) {
    // The entry goes into the caller's own dictionary, and only on this path. A dictionary used
    // again for a plain stream would wrongly announce Flate data.
    if (auto set =
            platform::pdf::set_entry(dict, "Filter", platform::pdf::name_object("FlateDecode"));
        !set) {
      return edit_failure("write-failed", set.error().message);
    }
    id = doc.add_stream(dict, **packed, StreamBytes::Encoded);
  } else {
    id = doc.add_stream(dict, plain, StreamBytes::Decoded);
  }
  if (!id) return edit_failure("write-failed", id.error().message);
  return *id;
}

}  // namespace tunsel::pdf
