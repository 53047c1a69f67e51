// Reading a stream object whole with a size cap (private to platform/pdf).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/pdf/error.h"

namespace tunsel::platform::pdf::detail {

// `raw` is a pdf_obj* (a stream or a reference to one). Decoded (filters applied) or as
// stored. Fails with Limit past `cap` bytes, Failed when the object is no stream or the data
// cannot be read.
PdfResult<std::vector<std::uint8_t>> read_stream(void* raw, std::size_t cap, bool decoded);

// The same bytes appended to `out`, which is left as it was on failure.
PdfStatus append_stream(void* raw, std::size_t cap, bool decoded, std::string& out);

// A stream opened on the reader (an fz_stream), dropped on every way out: a failed read and an
// exception from growing a caller's buffer included.
struct OpenStream {
  void* stm = nullptr;
  OpenStream() = default;
  OpenStream(const OpenStream&) = delete;
  OpenStream& operator=(const OpenStream&) = delete;
  ~OpenStream();
};

// Opens the data of `raw` into `out`: decoded, as stored, or (data an edit set in memory) from
// the buffer the document keeps. Fails with Failed as read_stream.
PdfStatus open_stream(void* raw, bool decoded, OpenStream& out);

// Reads up to `count` bytes to `at`; fewer only at the end of the data.
PdfResult<std::size_t> read_some(OpenStream& stream, unsigned char* at, std::size_t count);

// The first `count` decoded bytes of a stream (all of it when shorter), for readers of a
// header; `whole` says whether that is the entire stream. Fails with Failed as read_stream.
struct StreamPrefix {
  std::vector<std::uint8_t> bytes;
  bool whole = false;
};
PdfResult<StreamPrefix> read_stream_prefix(void* raw, std::size_t count);

}  // namespace tunsel::platform::pdf::detail
