/*
 * Flattens the page tree again from the catalog the trailer names now, and replaces the page list
 * held in the document's state.
 */
#include "platform/pdf/page_list.h"

#include "document_state.h"
#include "page_tree.h"

namespace tunsel::platform::pdf {

void reread_page_list(const Document& document) {
  // The owner of a document's handles is its state.
  auto* state = static_cast<DocumentState*>(const_cast<void*>(document.owner().get()));
  if (state == nullptr || state->doc == nullptr) return;
  pdf_obj* catalog = nullptr;
  pdf_document* doc = state->doc;
  detail::guarded_quiet(
      [&](fz_context* ctx) { catalog = pdf_dict_get(ctx, pdf_trailer(ctx, doc), PDF_NAME(Root)); });
  Object root = Object::from_raw(catalog, nullptr);
  // A failed lookup leaves the catalog null, and the previous page list stays.
  if (!root.is_dict()) return;
  state->set_pages(detail::flatten_page_tree(root));
}

}  // namespace tunsel::platform::pdf
