/*
 * Gathers a page, its options and the limits into one RenderInput, which points to the page's
 * display list and to `pattern_limit` instead of copying them, so both must outlive the render.
 */
#include "tunsel/page_render_input.h"

namespace tunsel {

RenderInput page_render_input(const RecordedPage& page, const RenderOptions& options,
                              std::atomic<bool>& pattern_limit, std::optional<PixelRegion> region,
                              std::uint64_t item_limit) {
  RenderInput input;
  input.display_list = &page.display_list;
  input.item_limit = item_limit;
  input.ink_count = page.colorants.size();
  input.width_pt = page.width_pt;
  input.height_pt = page.height_pt;
  input.options = options;
  input.region = region;
  input.pattern_limit = &pattern_limit;
  return input;
}

}  // namespace tunsel
