/*
 * Takes a fixture from file to recorded page to byte planes, and finds the one leaf a test looks
 * at. Failures to open or record are reported as test failures and yield an empty page, so callers
 * go on running.
 */
#include "support/fixture_pages.h"

#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "support/raster_pages.h"

namespace tunsel::testing {

std::expected<SourceDocument, CoreError> open_fixture_document(const std::string& dir,
                                                               const std::string& name) {
  // A missing file is not caught here: the stream reads as empty and open_document gets no bytes.
  std::ifstream in(std::string(TUNSEL_FIXTURES_DIR) + "/" + dir + "/" + name, std::ios::binary);
  auto bytes = std::make_shared<const std::vector<std::uint8_t>>(
      (std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return open_document(bytes);
}

RecordedPage record_fixture_page(const std::string& dir, const std::string& name, std::size_t index,
                                 const RecordOptions& options) {
  auto doc = open_fixture_document(dir, name);
  EXPECT_TRUE(doc) << name;
  if (!doc) return {};
  auto page = record_page(*doc, index, options);
  EXPECT_TRUE(page) << name;
  if (!page) return {};
  return std::move(*page);
}

std::vector<std::vector<std::uint8_t>> render_recorded(const RecordedPage& page, double dpi) {
  RenderOptions options;
  options.dpi = dpi;
  return render_planes(render_input(page.display_list, page.colorants.size(), page.width_pt,
                                    page.height_pt, options));
}

const DisplayItem* only_leaf(const RecordedPage& page) {
  const std::vector<DisplayItem>* items = &page.display_list.items;
  // Stops at the first list that does not hold exactly one group, so an empty group gives null.
  // The pointer leads into `page`, which must outlive it.
  while (items->size() == 1 && (*items)[0].paint.group() != nullptr)
    items = &(*items)[0].paint.group()->items;
  return items->size() == 1 ? &(*items)[0] : nullptr;
}

}  // namespace tunsel::testing
