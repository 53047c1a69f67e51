// Deep copies of objects into an editable document: with numbers kept (references rebound to
// the target) or imported under new numbers. Containers are copied from an explicit stack
// with a depth cap, and objects reached through references from a work list: nothing
// recurses, whatever the file nests.
#include <vector>

#include <mupdf/pdf.h>

#include "../guard.h"
#include "edit_state.h"
#include "platform/pdf/edit_document.h"
#include "platform/pdf/limits.h"

namespace tunsel::platform::pdf {
namespace {

// Plain data shared by the copy functions below, which run inside one guarded call.
struct CopyJob {
  pdf_document* target = nullptr;
  pdf_document* source = nullptr;     // import only
  std::int32_t* target_of = nullptr;  // import only: source number → target number
  int source_len = 0;
  int* pending = nullptr;  // import only: source numbers still to copy
  int pending_len = 0;
  bool too_deep = false;
};

// The target reference standing for source reference `ref`: the same number when numbers are
// kept; otherwise the mapped number, taking a new one (and listing the object for copying)
// the first time.
pdf_obj* rebound_reference(fz_context* ctx, CopyJob& job, pdf_obj* ref) {
  const int num = pdf_to_num(ctx, ref);
  if (job.target_of == nullptr) return pdf_new_indirect(ctx, job.target, num, pdf_to_gen(ctx, ref));
  if (num <= 0 || num >= job.source_len) return PDF_NULL;
  if (job.target_of[num] == 0) {
    job.target_of[num] = pdf_create_object(ctx, job.target);
    job.pending[job.pending_len++] = num;
  }
  return pdf_new_indirect(ctx, job.target, job.target_of[num], 0);
}

struct CopyFrame {
  pdf_obj* source;  // borrowed: a container inside the value being copied
  pdf_obj* target;  // borrowed: its copy, already held by its parent (or the root)
  std::uint32_t depth;
};

pdf_obj* new_container_like(fz_context* ctx, CopyJob& job, pdf_obj* source) {
  return pdf_is_array(ctx, source) ? pdf_new_array(ctx, job.target, pdf_array_len(ctx, source))
                                   : pdf_new_dict(ctx, job.target, pdf_dict_len(ctx, source));
}

bool is_container(fz_context* ctx, pdf_obj* obj) {
  return !pdf_is_indirect(ctx, obj) && (pdf_is_array(ctx, obj) || pdf_is_dict(ctx, obj));
}

// A copy of a scalar or reference.
pdf_obj* copy_leaf(fz_context* ctx, CopyJob& job, pdf_obj* obj) {
  if (obj == nullptr) return PDF_NULL;
  if (pdf_is_indirect(ctx, obj)) return rebound_reference(ctx, job, obj);
  return pdf_deep_copy_obj(ctx, obj);  // a scalar, bound to nothing
}

// Copies `obj` without recursion: every new container is put into its parent as soon as it
// is made, so dropping the root on a failure frees the whole partial copy, and one try level
// serves the whole walk (MuPDF's try stack is shallow).
pdf_obj* copy_value(fz_context* ctx, CopyJob& job, pdf_obj* obj) {
  if (obj == nullptr || !is_container(ctx, obj)) return copy_leaf(ctx, job, obj);
  pdf_obj* root = new_container_like(ctx, job, obj);
  int cap = 64;
  int top = 0;
  CopyFrame* stack = nullptr;
  fz_var(cap);
  fz_var(top);
  fz_var(stack);
  fz_try(ctx) {
    stack = fz_malloc_array(ctx, cap, CopyFrame);
    stack[top++] = CopyFrame{obj, root, 0};
    while (top > 0) {
      const CopyFrame frame = stack[--top];
      const bool array = pdf_is_array(ctx, frame.source) != 0;
      const int n = array ? pdf_array_len(ctx, frame.source) : pdf_dict_len(ctx, frame.source);
      for (int i = 0; i < n; ++i) {
        pdf_obj* child =
            array ? pdf_array_get(ctx, frame.source, i) : pdf_dict_get_val(ctx, frame.source, i);
        pdf_obj* copy = nullptr;
        const bool nested = child != nullptr && is_container(ctx, child);
        if (nested) {
          if (frame.depth + 1 >= limits::kMaxCopyDepth) {
            job.too_deep = true;
            fz_throw(ctx, FZ_ERROR_GENERIC, "objects nested too deeply to copy");
          }
          copy = new_container_like(ctx, job, child);
        } else {
          copy = copy_leaf(ctx, job, child);
        }
        if (array) {
          pdf_array_push_drop(ctx, frame.target, copy);
        } else {
          pdf_dict_put_drop(ctx, frame.target, pdf_dict_get_key(ctx, frame.source, i), copy);
        }
        if (nested) {
          if (top == cap) {
            stack = fz_realloc_array(ctx, stack, cap * 2, CopyFrame);
            cap *= 2;
          }
          // The parent now holds the copy; the pointer stays valid while the root lives.
          stack[top++] = CopyFrame{child, copy, frame.depth + 1};
        }
      }
    }
  }
  fz_always(ctx) { fz_free(ctx, stack); }
  fz_catch(ctx) {
    pdf_drop_obj(ctx, root);
    fz_rethrow(ctx);
  }
  return root;
}

// Copies the listed source objects (and, through the list, everything they reach).
void copy_pending(fz_context* ctx, CopyJob& job) {
  for (int next = 0; next < job.pending_len; ++next) {
    const int num = job.pending[next];
    const int target_num = job.target_of[num];
    pdf_obj* original = pdf_load_object(ctx, job.source, num);
    pdf_obj* copy = nullptr;
    pdf_obj* ref = nullptr;
    fz_buffer* data = nullptr;
    fz_var(copy);
    fz_var(ref);
    fz_var(data);
    fz_try(ctx) {
      copy = copy_value(ctx, job, original);
      pdf_update_object(ctx, job.target, target_num, copy);
      if (pdf_obj_num_is_stream(ctx, job.source, num)) {
        data = pdf_load_raw_stream_number(ctx, job.source, num);
        ref = pdf_new_indirect(ctx, job.target, target_num, 0);
        pdf_update_stream(ctx, job.target, ref, data, 1);
      }
    }
    fz_always(ctx) {
      fz_drop_buffer(ctx, data);
      pdf_drop_obj(ctx, ref);
      pdf_drop_obj(ctx, copy);
      pdf_drop_obj(ctx, original);
    }
    fz_catch(ctx) { fz_rethrow(ctx); }
  }
}

PdfError copy_error(const CopyJob& job, PdfError error) {
  if (job.too_deep) error.kind = PdfErrorKind::Limit;
  return error;
}

}  // namespace

PdfResult<Object> EditDocument::copy_keeping_numbers(const Object& value) const {
  CopyJob job;
  job.target = state_->doc();
  pdf_obj* source = static_cast<pdf_obj*>(value.raw());
  pdf_obj* copy = nullptr;
  auto status = detail::guarded([&](fz_context* ctx) { copy = copy_value(ctx, job, source); });
  if (!status) return std::unexpected(copy_error(job, status.error()));
  return detail::adopt_object(copy, owner());
}

PdfResult<Object> EditDocument::import_object(const Object& value, ImportMap& map) {
  pdf_obj* source = static_cast<pdf_obj*>(value.raw());
  pdf_document* source_doc = nullptr;
  int source_len = 0;
  detail::guarded_quiet([&](fz_context* ctx) {
    source_doc = pdf_get_bound_document(ctx, source);
    if (source_doc != nullptr) source_len = pdf_xref_len(ctx, source_doc);
  });
  if (source_doc == state_->doc()) {
    return std::unexpected(PdfError{PdfErrorKind::Failed, "an import needs another document"});
  }
  if (source_doc != nullptr) {
    if (map.source != nullptr && map.source != source_doc) {
      return std::unexpected(
          PdfError{PdfErrorKind::Failed, "the import map belongs to another source document"});
    }
    map.source = source_doc;
    if (map.target_of.size() < static_cast<std::size_t>(source_len)) {
      map.target_of.resize(static_cast<std::size_t>(source_len), 0);
    }
  }
  // Every source number is listed at most once over the life of the map, so this list never
  // needs to grow inside the copy.
  std::vector<int> pending(static_cast<std::size_t>(source_len) + 1, 0);
  CopyJob job;
  job.target = state_->doc();
  job.source = source_doc;
  job.target_of = map.target_of.empty() ? nullptr : map.target_of.data();
  job.source_len = static_cast<int>(map.target_of.size());
  job.pending = pending.data();
  pdf_obj* copy = nullptr;
  auto status = detail::guarded([&](fz_context* ctx) {
    copy = copy_value(ctx, job, source);
    fz_try(ctx) { copy_pending(ctx, job); }
    fz_catch(ctx) {
      pdf_drop_obj(ctx, copy);
      copy = nullptr;
      fz_rethrow(ctx);
    }
  });
  if (!status) {
    // The numbers taken for this call stay free of content and unreachable; forget them so
    // that a later import copies those objects again.
    for (int i = 0; i < job.pending_len; ++i) map.target_of[pending[i]] = 0;
    return std::unexpected(copy_error(job, status.error()));
  }
  return detail::adopt_object(copy, owner());
}

}  // namespace tunsel::platform::pdf
