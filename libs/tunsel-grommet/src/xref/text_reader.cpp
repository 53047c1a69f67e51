/*
 * Keeps a saturating total of tokenised bytes in the page cache and refuses work once it passes
 * the budget, where 0 means no limit.
 */
#include "xref/text_reader.h"

#include <cstdint>

namespace tunsel::grommet::detail {

Strict<void> charge_work(PageCache& cache, std::uint64_t bytes) {
  ParseWork& work = cache.work;
  work.bytes_tokenised =
      work.bytes_tokenised > UINT64_MAX - bytes ? UINT64_MAX : work.bytes_tokenised + bytes;
  if (work.budget != 0 && work.bytes_tokenised > work.budget) {
    return std::unexpected(StrictError::limit_exceeded("reading the document needs too much work"));
  }
  return {};
}

}  // namespace tunsel::grommet::detail
