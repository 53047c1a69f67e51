/*
 * Reads a PDF stream piece by piece: open() pairs the opened stream with its Object, and each
 * read_onto() call continues where the last one stopped. The Object is held for as long as the
 * stream is in use.
 */
#include "platform/pdf/stream_reader.h"

#include <utility>

#include "stream_read.h"

namespace tunsel::platform::pdf {

StreamReader::StreamReader(Object object, std::unique_ptr<detail::OpenStream> stream)
    : object_(std::move(object)), stream_(std::move(stream)) {}

StreamReader::StreamReader(StreamReader&& other) noexcept = default;

// The stream goes before the document that owns it.
StreamReader& StreamReader::operator=(StreamReader&& other) noexcept {
  if (this != &other) {
    stream_ = std::move(other.stream_);
    object_ = std::move(other.object_);
  }
  return *this;
}

StreamReader::~StreamReader() { stream_.reset(); }

PdfResult<StreamReader> StreamReader::open(const Object& stream, bool decoded) {
  auto opened = std::make_unique<detail::OpenStream>();
  if (auto status = detail::open_stream(stream.raw(), decoded, *opened); !status) {
    return std::unexpected(status.error());
  }
  return StreamReader(stream, std::move(opened));
}

PdfResult<std::size_t> StreamReader::read_onto(std::string& out, std::size_t count) {
  // A moved-from reader has no stream and reports 0 bytes, as at the end of the data.
  if (!stream_ || count == 0) return 0;
  const std::size_t start = out.size();
  out.resize(start + count);
  auto n = detail::read_some(*stream_, reinterpret_cast<unsigned char*>(out.data() + start), count);
  // Trims the unused room: 10 bytes held, 100 asked and 30 read gives 110, then 40; a failure
  // returns to 10.
  out.resize(n ? start + *n : start);
  return n;
}

}  // namespace tunsel::platform::pdf
