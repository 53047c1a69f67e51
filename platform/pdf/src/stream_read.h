// Reading a stream object whole with a size cap (private to platform/pdf).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/pdf/error.h"

namespace tunsel::platform::pdf::detail {

// `raw` is a pdf_obj* (a stream or a reference to one). Decoded (filters applied) or as
// stored. Fails with Limit past `cap` bytes, Failed when the object is no stream or the data
// cannot be read.
PdfResult<std::vector<std::uint8_t>> read_stream(void* raw, std::size_t cap, bool decoded);

}  // namespace tunsel::platform::pdf::detail
