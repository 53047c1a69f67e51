/*
 * Walks a document's indirect objects in number order and hands the visitor a reference handle for
 * each one that loads and is not null, skipping the others.
 */
#include "platform/pdf/object_walk.h"

#include <mupdf/pdf.h>

#include "guard.h"

namespace tunsel::platform::pdf {

std::size_t indirect_object_count(const Document& document) {
  auto* doc = static_cast<pdf_document*>(document.raw());
  if (doc == nullptr) return 0;
  int len = 0;
  detail::guarded_quiet([&](fz_context* ctx) { len = pdf_xref_len(ctx, doc); });
  return len > 0 ? static_cast<std::size_t>(len) : 0;
}

void for_each_indirect_object(const Document& document,
                              const std::function<void(ObjectId, const Object&)>& visit) {
  auto* doc = static_cast<pdf_document*>(document.raw());
  const std::size_t count = indirect_object_count(document);
  // Number 0 is the head of the free list. The count is one past the highest number, so a table of
  // length 5 covers objects 1 to 4.
  for (std::size_t n = 1; n < count; ++n) {
    const int num = static_cast<int>(n);
    pdf_obj* ref = nullptr;
    int generation = 0;
    // The handle is a reference to the object, so that streams are known as streams; it is
    // made only when the object loads and is not null.
    detail::guarded_quiet([&](fz_context* ctx) {
      pdf_obj* loaded = pdf_load_object(ctx, doc, num);
      const bool present = loaded != nullptr && !pdf_is_null(ctx, loaded);
      pdf_drop_obj(ctx, loaded);
      if (!present) return;
      generation = pdf_get_xref_entry_no_null(ctx, doc, num)->gen;
      ref = pdf_new_indirect(ctx, doc, num, generation);
    });
    if (ref == nullptr) continue;
    const Object object = Object::from_raw(ref, document.owner());
    // from_raw took its own reference, so the one pdf_new_indirect returned is given back here,
    // before the visitor runs, and is not leaked if the visitor throws.
    detail::guarded_quiet([&](fz_context* ctx) { pdf_drop_obj(ctx, ref); });
    visit(ObjectId{static_cast<std::uint32_t>(n), static_cast<std::uint32_t>(generation)}, object);
  }
}

}  // namespace tunsel::platform::pdf
