// A stream's data read a piece at a time, for readers that need not hold a large stream whole.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "platform/pdf/error.h"
#include "platform/pdf/object.h"

namespace tunsel::platform::pdf {

namespace detail {
struct OpenStream;
}

class StreamReader {
 public:
  // The data of `stream` through its filters (`decoded`) or as stored in the file. Fails with
  // Failed when the object is no stream or its data cannot be opened.
  static PdfResult<StreamReader> open(const Object& stream, bool decoded);

  StreamReader(StreamReader&& other) noexcept;
  StreamReader& operator=(StreamReader&& other) noexcept;
  ~StreamReader();

  // Appends up to `count` further bytes to `out` (fewer only at the end of the data) and
  // answers how many; 0 once the data is all read. A failure leaves `out` as it was.
  PdfResult<std::size_t> read_onto(std::string& out, std::size_t count);

 private:
  StreamReader(Object object, std::unique_ptr<detail::OpenStream> stream);

  Object object_;  // keeps the object and its document while the stream is read
  std::unique_ptr<detail::OpenStream> stream_;
};

}  // namespace tunsel::platform::pdf
