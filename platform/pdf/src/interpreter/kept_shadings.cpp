#include "kept_shadings.h"

#include <algorithm>

namespace tunsel::platform::pdf::detail {
namespace {

// The store knows a referenced shading by its object number and generation, and any other by
// the object itself.
bool same_key(fz_context* ctx, pdf_obj* a, pdf_obj* b) {
  if (a == b) return true;
  if (!pdf_is_indirect(ctx, a) || !pdf_is_indirect(ctx, b)) return false;
  return pdf_to_num(ctx, a) == pdf_to_num(ctx, b) && pdf_to_gen(ctx, a) == pdf_to_gen(ctx, b) &&
         pdf_get_indirect_document(ctx, a) == pdf_get_indirect_document(ctx, b);
}

void forget(fz_context* ctx, pdf_obj* key) {
  pdf_remove_item(ctx, fz_drop_shade_imp, key);
  pdf_drop_obj(ctx, key);
}

}  // namespace

void KeptShadings::used(fz_context* ctx, pdf_obj* key) {
  if (key == nullptr) return;
  std::size_t at = 0;
  while (at < count_ && !same_key(ctx, keys_[at], key)) ++at;
  if (at == 0 && count_ > 0) return;  // already the most recent
  if (at == count_) {
    // A shading not kept yet: it takes the first place, and the last leaves when full.
    if (count_ == kKept) {
      forget(ctx, keys_[kKept - 1]);
      --count_;
    }
    std::move_backward(keys_, keys_ + count_, keys_ + count_ + 1);
    keys_[0] = pdf_keep_obj(ctx, key);
    ++count_;
    return;
  }
  pdf_obj* found = keys_[at];
  std::move_backward(keys_, keys_ + at, keys_ + at + 1);
  keys_[0] = found;
}

void KeptShadings::forget_all(fz_context* ctx) {
  for (std::size_t i = 0; i < count_; ++i) forget(ctx, keys_[i]);
  count_ = 0;
}

}  // namespace tunsel::platform::pdf::detail
