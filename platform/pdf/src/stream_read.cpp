#include "stream_read.h"

#include <mupdf/pdf.h>

#include "guard.h"

namespace tunsel::platform::pdf::detail {

PdfResult<std::vector<std::uint8_t>> read_stream(void* raw, std::size_t cap, bool decoded) {
  if (raw == nullptr) return std::unexpected(PdfError{PdfErrorKind::Failed, "not a stream"});
  pdf_obj* obj = static_cast<pdf_obj*>(raw);
  fz_buffer* buffer = nullptr;
  bool is_stream = false;
  bool over = false;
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
    if (!over && len > 0) out.assign(data, data + len);
    guarded_quiet([&](fz_context* ctx) { fz_drop_buffer(ctx, buffer); });
  }
  if (!is_stream) return std::unexpected(PdfError{PdfErrorKind::Failed, "not a stream"});
  if (over) {
    return std::unexpected(PdfError{PdfErrorKind::Limit, "stream data exceeds the size limit"});
  }
  return out;
}

}  // namespace tunsel::platform::pdf::detail
