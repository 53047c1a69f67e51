/*
 * Empties MuPDF's resource store, reporting no failure to the caller.
 */
#include "platform/pdf/reader_cache.h"

#include "guard.h"

namespace tunsel::platform::pdf {

void empty_reader_cache() {
  detail::guarded_quiet([](fz_context* ctx) { fz_empty_store(ctx); });
}

}  // namespace tunsel::platform::pdf
