#include "stream_read.h"

#include <algorithm>
#include <utility>

#include <mupdf/pdf.h>

#include "guard.h"

namespace tunsel::platform::pdf::detail {

namespace {

// Bytes asked of the reader at once, straight into the caller's buffer.
constexpr std::size_t kReadChunk = std::size_t{64} << 10;

// Reads up to `cap` bytes onto the end of `out`, the reader writing into `out` itself; `over`
// says the stream holds more. With `keep_prefix` the bytes up to the cap stay, otherwise a
// stream past it leaves `out` as it was, as does every failure.
template <typename Buffer>
PdfStatus read_onto(void* raw, std::size_t cap, bool decoded, bool keep_prefix, Buffer& out,
                    bool& over) {
  over = false;
  OpenStream stream;
  if (auto opened = open_stream(raw, decoded, stream); !opened) return opened;
  const std::size_t start = out.size();
  std::size_t total = 0;
  for (;;) {
    // One byte past the cap tells a longer stream from one of exactly `cap` bytes.
    const std::size_t left = cap - total;
    const std::size_t want = left < kReadChunk ? left + 1 : kReadChunk;
    out.resize(start + total + want);
    auto* at = reinterpret_cast<unsigned char*>(out.data() + start + total);
    auto n = read_some(stream, at, want);
    if (!n) {
      out.resize(start);
      return std::unexpected(n.error());
    }
    total += *n;
    if (total > cap) {
      over = true;
      total = keep_prefix ? cap : 0;
      break;
    }
    if (*n == 0) break;
  }
  out.resize(start + total);
  return {};
}

PdfResult<std::vector<std::uint8_t>> read_up_to(void* raw, std::size_t cap, bool decoded,
                                                bool keep_prefix, bool& over) {
  std::vector<std::uint8_t> out;
  if (auto read = read_onto(raw, cap, decoded, keep_prefix, out, over); !read) {
    return std::unexpected(read.error());
  }
  return out;
}

PdfError over_cap_error() {
  return PdfError{PdfErrorKind::Limit, "stream data exceeds the size limit"};
}

}  // namespace

OpenStream::~OpenStream() {
  if (stm != nullptr) {
    auto* stream = static_cast<fz_stream*>(stm);
    guarded_quiet([&](fz_context* ctx) { fz_drop_stream(ctx, stream); });
  }
}

PdfStatus open_stream(void* raw, bool decoded, OpenStream& out) {
  if (raw == nullptr) return std::unexpected(PdfError{PdfErrorKind::Failed, "not a stream"});
  pdf_obj* obj = static_cast<pdf_obj*>(raw);
  bool is_stream = false;
  auto status = guarded([&](fz_context* ctx) {
    if (!pdf_is_stream(ctx, obj)) return;
    is_stream = true;
    // Data set in memory by an edit has no place in the file to open raw; it is read from
    // the buffer the document keeps.
    fz_buffer* kept = nullptr;
    if (!decoded && pdf_is_indirect(ctx, obj)) {
      pdf_document* doc = pdf_get_indirect_document(ctx, obj);
      const int num = pdf_to_num(ctx, obj);
      if (doc != nullptr && num > 0 && num < pdf_xref_len(ctx, doc))
        kept = pdf_get_xref_entry_no_null(ctx, doc, num)->stm_buf;
    }
    out.stm = kept != nullptr ? fz_open_buffer(ctx, kept)
              : decoded       ? pdf_open_stream(ctx, obj)
                              : pdf_open_raw_stream(ctx, obj);
  });
  if (!status) return status;
  if (!is_stream) return std::unexpected(PdfError{PdfErrorKind::Failed, "not a stream"});
  return {};
}

PdfResult<std::size_t> read_some(OpenStream& stream, unsigned char* at, std::size_t count) {
  std::size_t n = 0;
  auto* stm = static_cast<fz_stream*>(stream.stm);
  auto status = guarded([&](fz_context* ctx) { n = fz_read(ctx, stm, at, count); });
  if (!status) return std::unexpected(status.error());
  return n;
}

PdfResult<std::vector<std::uint8_t>> read_stream(void* raw, std::size_t cap, bool decoded) {
  bool over = false;
  auto out = read_up_to(raw, cap, decoded, false, over);
  if (out && over) return std::unexpected(over_cap_error());
  return out;
}

PdfStatus append_stream(void* raw, std::size_t cap, bool decoded, std::string& out) {
  bool over = false;
  auto read = read_onto(raw, cap, decoded, false, out, over);
  if (read && over) return std::unexpected(over_cap_error());
  return read;
}

PdfResult<StreamPrefix> read_stream_prefix(void* raw, std::size_t count) {
  bool over = false;
  auto bytes = read_up_to(raw, count, /*decoded=*/true, true, over);
  if (!bytes) return std::unexpected(bytes.error());
  return StreamPrefix{std::move(*bytes), !over};
}

}  // namespace tunsel::platform::pdf::detail
