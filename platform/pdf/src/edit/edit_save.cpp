// Saving an editable document: the stream compression pass, the whole save and the
// incremental update.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <unistd.h>
#include <vector>

#include <mupdf/pdf.h>

#include "../guard.h"
#include "edit_state.h"
#include "platform/pdf/edit_document.h"
#include "platform/pdf/flate.h"
#include "platform/pdf/limits.h"

namespace tunsel::platform::pdf {
namespace {

// Marks every object reachable from the trailer. An explicit stack of held references: the
// reader may rebuild its table while it loads a damaged object, so no borrowed pointer is
// kept across a load.
void mark_reachable(fz_context* ctx, pdf_document* doc, unsigned char* marks, int len) {
  int cap = 256;
  int top = 0;
  pdf_obj** stack = fz_malloc_array(ctx, cap, pdf_obj*);
  fz_var(cap);
  fz_var(top);
  fz_var(stack);
  fz_try(ctx) {
    stack[top++] = pdf_keep_obj(ctx, pdf_trailer(ctx, doc));
    while (top > 0) {
      pdf_obj* held = stack[--top];
      pdf_obj* obj = held;
      fz_var(obj);
      fz_try(ctx) {
        if (pdf_is_indirect(ctx, obj)) {
          const int num = pdf_to_num(ctx, obj);
          obj = nullptr;
          if (num > 0 && num < len && !marks[num]) {
            marks[num] = 1;
            obj = pdf_resolve_indirect(ctx, held);
          }
        }
        const int n = obj == nullptr                ? 0
                      : pdf_is_array(ctx, obj) != 0 ? pdf_array_len(ctx, obj)
                      : pdf_is_dict(ctx, obj) != 0  ? pdf_dict_len(ctx, obj)
                                                    : 0;
        if (top + n > cap) {
          const int wanted = top + n > 2 * cap ? top + n : 2 * cap;
          stack = fz_realloc_array(ctx, stack, wanted, pdf_obj*);
          cap = wanted;
        }
        const bool array = n > 0 && pdf_is_array(ctx, obj) != 0;
        for (int i = 0; i < n; ++i) {
          pdf_obj* child = array ? pdf_array_get(ctx, obj, i) : pdf_dict_get_val(ctx, obj, i);
          // Only containers and references lead anywhere.
          if (pdf_is_indirect(ctx, child) || pdf_is_array(ctx, child) || pdf_is_dict(ctx, child))
            stack[top++] = pdf_keep_obj(ctx, child);
        }
      }
      fz_always(ctx) { pdf_drop_obj(ctx, held); }
      fz_catch(ctx) { fz_rethrow(ctx); }
    }
  }
  fz_always(ctx) {
    while (top > 0) pdf_drop_obj(ctx, stack[--top]);
    fz_free(ctx, stack);
  }
  fz_catch(ctx) { fz_rethrow(ctx); }
}

// Compresses stream `num` when it has no filter and gains more than `min_saving` bytes.
void compress_stream(fz_context* ctx, pdf_document* doc, int num, size_t min_saving) {
  if (!pdf_obj_num_is_stream(ctx, doc, num)) return;
  pdf_obj* ref = pdf_new_indirect(ctx, doc, num, 0);
  fz_buffer* plain = nullptr;
  fz_buffer* packed = nullptr;
  fz_var(plain);
  fz_var(packed);
  fz_try(ctx) {
    pdf_obj* dict = pdf_resolve_indirect(ctx, ref);
    if (dict != nullptr && pdf_dict_get(ctx, dict, PDF_NAME(Filter)) == nullptr) {
      plain = pdf_load_raw_stream_number(ctx, doc, num);
      unsigned char* data = nullptr;
      const size_t len = fz_buffer_storage(ctx, plain, &data);
      const auto flate = flate_when_shorter({data, len}, min_saving);
      if (flate) {
        packed = fz_new_buffer_from_copied_data(ctx, flate->data(), flate->size());
        pdf_update_stream(ctx, doc, ref, packed, 1);
        pdf_dict_put(ctx, dict, PDF_NAME(Filter), PDF_NAME(FlateDecode));
        // Parameters of no filter would otherwise be read as Flate's.
        pdf_dict_del(ctx, dict, PDF_NAME(DecodeParms));
      }
    }
  }
  fz_always(ctx) {
    fz_drop_buffer(ctx, packed);
    fz_drop_buffer(ctx, plain);
    pdf_drop_obj(ctx, ref);
  }
  fz_catch(ctx) { fz_rethrow(ctx); }
}

// The writer's two destinations: a count of the bytes it writes, and the vector they go into.
struct OutputSink {
  std::vector<std::uint8_t>* bytes = nullptr;  // none: only count
  std::size_t size = 0;
  bool failed = false;
};

void sink_write(fz_context* ctx, void* state, const void* data, size_t n) {
  auto* sink = static_cast<OutputSink*>(state);
  if (sink->bytes != nullptr) {
    const auto* from = static_cast<const std::uint8_t*>(data);
    try {
      sink->bytes->insert(sink->bytes->end(), from, from + n);
    } catch (const std::bad_alloc&) {
      sink->failed = true;
    }
    // Thrown here, outside the handler: nothing of this frame needs unwinding.
    if (sink->failed) fz_throw(ctx, FZ_ERROR_GENERIC, "out of memory for the saved file");
  }
  sink->size += n;
}

int64_t sink_tell(fz_context*, void* state) {
  return static_cast<int64_t>(static_cast<OutputSink*>(state)->size);
}

// Runs the writer into `sink`.
PdfStatus write_into(pdf_document* doc, OutputSink& sink, const pdf_write_options& options) {
  return detail::guarded([&](fz_context* ctx) {
    fz_output* out = fz_new_output(ctx, 65536, &sink, sink_write, nullptr, nullptr);
    out->tell = sink_tell;  // the writer places its cross-reference offsets by it
    fz_try(ctx) {
      pdf_write_document(ctx, doc, out, &options);
      fz_close_output(ctx, out);
    }
    fz_always(ctx) { fz_drop_output(ctx, out); }
    fz_catch(ctx) { fz_rethrow(ctx); }
  });
}

// The writer runs twice: once counting, then into a vector of that size. A growing buffer
// copied out at the end would hold a large output (page rasters, say) two or three times
// over at its peak; this holds it once. The document does not change between the runs, so
// the second writes what the first counted; should it write more, the vector just grows.
PdfResult<std::vector<std::uint8_t>> run_writer(pdf_document* doc,
                                                const pdf_write_options& options) {
  OutputSink counting;
  if (auto status = write_into(doc, counting, options); !status) {
    return std::unexpected(status.error());
  }
  std::vector<std::uint8_t> bytes;
  try {
    bytes.reserve(counting.size);
  } catch (const std::bad_alloc&) {
    return std::unexpected(PdfError{PdfErrorKind::Failed, "out of memory for the saved file"});
  }
  OutputSink filling{&bytes};
  if (auto status = write_into(doc, filling, options); !status) {
    return std::unexpected(status.error());
  }
  return bytes;
}

// A file in the temporary folder, removed when the object goes.
class TemporaryFile {
 public:
  // An empty file, for a writer that wants a path.
  static PdfResult<TemporaryFile> create() {
    std::error_code ec;
    std::string pattern =
        (std::filesystem::temp_directory_path(ec) / "tunsel-update-XXXXXX").string();
    if (ec) return std::unexpected(PdfError{PdfErrorKind::Io, "no temporary folder"});
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
      return std::unexpected(PdfError{PdfErrorKind::Io, "cannot create a temporary file"});
    }
    ::close(fd);
    return TemporaryFile(pattern);
  }
  TemporaryFile(TemporaryFile&& other) noexcept : path_(std::move(other.path_)) {
    other.path_.clear();
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  TemporaryFile& operator=(TemporaryFile&&) = delete;
  ~TemporaryFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }

  const std::string& path() const { return path_; }

  PdfResult<std::vector<std::uint8_t>> read_all() const {
    // Sized first: the file is the whole input plus the update, and growing the buffer as it
    // is read would briefly hold it twice.
    std::ifstream in(path_, std::ios::binary | std::ios::ate);
    const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : -1;
    if (size < 0) return std::unexpected(PdfError{PdfErrorKind::Io, "cannot read the update"});
    std::vector<std::uint8_t> out(static_cast<std::size_t>(size));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(out.data()), size);
    if (in.gcount() != size) {
      return std::unexpected(PdfError{PdfErrorKind::Io, "cannot read the update"});
    }
    return out;
  }

 private:
  explicit TemporaryFile(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

}  // namespace

PdfStatus EditDocument::compress_plain_streams(std::size_t min_saving) {
  pdf_document* doc = state_->doc();
  const int len = static_cast<int>(next_object_number());
  std::vector<unsigned char> marks(static_cast<std::size_t>(len), 0);
  unsigned char* mark_data = marks.data();
  auto status = detail::guarded([&](fz_context* ctx) { mark_reachable(ctx, doc, mark_data, len); });
  if (!status) return status;
  for (int num = 1; num < len; ++num) {
    if (!marks[static_cast<std::size_t>(num)]) continue;
    // A stream that cannot be read is written as it is; the save reports real failures.
    detail::guarded_quiet([&](fz_context* ctx) { compress_stream(ctx, doc, num, min_saving); });
  }
  return {};
}

PdfResult<std::vector<std::uint8_t>> EditDocument::write_whole(bool prune) {
  pdf_write_options options{};
  options.do_garbage = prune ? 1 : 0;  // unreachable objects left out, numbers kept
  options.dont_regenerate_id = 1;      // the same document always gives the same bytes
  return run_writer(state_->doc(), options);
}

PdfStatus EditDocument::write_incremental_to(const std::filesystem::path& path) {
  if (state_->created) {
    return std::unexpected(
        PdfError{PdfErrorKind::Failed, "a new document has no file to append an update to"});
  }
  pdf_document* doc = state_->doc();
  int can = 0;
  detail::guarded_quiet([&](fz_context* ctx) { can = pdf_can_be_saved_incrementally(ctx, doc); });
  if (!can) {
    return std::unexpected(PdfError{
        PdfErrorKind::Failed,
        "the file was repaired when it was read, so it cannot take an incremental update"});
  }
  // The writer appends an update only to a file that already holds the original bytes (it
  // reads them back to continue the file).
  if (auto copied = write_original_to(path); !copied) return copied;
  pdf_write_options options{};
  options.do_incremental = 1;
  options.dont_regenerate_id = 1;
  const char* name = path.c_str();
  return detail::guarded([&](fz_context* ctx) { pdf_save_document(ctx, doc, name, &options); });
}

PdfResult<std::vector<std::uint8_t>> EditDocument::write_incremental() {
  auto file = TemporaryFile::create();
  if (!file) return std::unexpected(file.error());
  if (auto written = write_incremental_to(file->path()); !written) {
    return std::unexpected(written.error());
  }
  return file->read_all();
}

}  // namespace tunsel::platform::pdf
