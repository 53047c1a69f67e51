#include "stream_read.h"

#include <utility>

#include <mupdf/pdf.h>

#include "guard.h"

namespace tunsel::platform::pdf::detail {

namespace {

// Reads up to `cap` bytes; `over` says the stream holds more. With `keep_prefix` the bytes up
// to the cap are kept, otherwise a stream past it gives nothing.
PdfResult<std::vector<std::uint8_t>> read_up_to(void* raw, std::size_t cap, bool decoded,
                                                bool keep_prefix, bool& over) {
  if (raw == nullptr) return std::unexpected(PdfError{PdfErrorKind::Failed, "not a stream"});
  pdf_obj* obj = static_cast<pdf_obj*>(raw);
  fz_buffer* buffer = nullptr;
  bool is_stream = false;
  over = false;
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
    fz_stream* stm = kept != nullptr ? fz_open_buffer(ctx, kept)
                     : decoded       ? pdf_open_stream(ctx, obj)
                                     : pdf_open_raw_stream(ctx, obj);
    fz_try(ctx) {
      buffer = fz_new_buffer(ctx, 4096);
      unsigned char chunk[16384];
      size_t total = 0;
      for (;;) {
        size_t n = fz_read(ctx, stm, chunk, sizeof chunk);
        if (n == 0) break;
        if (total + n > cap) {
          over = true;
          if (keep_prefix) fz_append_data(ctx, buffer, chunk, cap - total);
          break;
        }
        fz_append_data(ctx, buffer, chunk, n);
        total += n;
      }
    }
    fz_always(ctx) { fz_drop_stream(ctx, stm); }
    fz_catch(ctx) {
      fz_drop_buffer(ctx, buffer);
      buffer = nullptr;
      fz_rethrow(ctx);
    }
  });
  if (!status) return std::unexpected(status.error());
  std::vector<std::uint8_t> out;
  if (buffer != nullptr) {
    unsigned char* data = nullptr;
    size_t len = 0;
    guarded_quiet([&](fz_context* ctx) { len = fz_buffer_storage(ctx, buffer, &data); });
    if ((!over || keep_prefix) && len > 0) out.assign(data, data + len);
    guarded_quiet([&](fz_context* ctx) { fz_drop_buffer(ctx, buffer); });
  }
  if (!is_stream) return std::unexpected(PdfError{PdfErrorKind::Failed, "not a stream"});
  return out;
}

}  // namespace

PdfResult<std::vector<std::uint8_t>> read_stream(void* raw, std::size_t cap, bool decoded) {
  bool over = false;
  auto out = read_up_to(raw, cap, decoded, false, over);
  if (out && over) {
    return std::unexpected(PdfError{PdfErrorKind::Limit, "stream data exceeds the size limit"});
  }
  return out;
}

PdfResult<StreamPrefix> read_stream_prefix(void* raw, std::size_t count) {
  bool over = false;
  auto bytes = read_up_to(raw, count, /*decoded=*/true, true, over);
  if (!bytes) return std::unexpected(bytes.error());
  return StreamPrefix{std::move(*bytes), !over};
}

}  // namespace tunsel::platform::pdf::detail
