/*
 * Times the rendering of one page at 100, 200, 400 and 800 percent and prints a table row for
 * each. run_bench opens the file, records the page once and renders an overview per zoom from that
 * recording. When the overview comes back coarser than requested, bench_tiles renders the tiles of
 * a centred view and checks them against a single render of the same area. A ZoomRow carries the
 * figures from both steps to the printed line. Any failure stops the run with exit code 1, leaving
 * the rows already printed.
 */
#include "tunsel-app-ui/bench_run.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include <fmt/format.h>

#include "platform/text/number_form.h"
#include "tunsel-app-ui/qt_ui_image.h"
#include "tunsel-app/document_file.h"
#include "tunsel-app/view/tile_range.h"
#include "tunsel-app/view/view_render.h"
#include "tunsel/page_geometry.h"

namespace tunsel::app {
namespace {

constexpr double kBenchViewWidth = 1600;
constexpr double kBenchViewHeight = 1000;

int fail(const std::string& text) {
  // Flushed first so that the rows printed so far come before the error when both streams share a
  // terminal.
  std::fflush(stdout);
  std::fprintf(stderr, "error: %s\n", text.c_str());
  return 1;
}

double ms_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

std::uint32_t page_pixels(double points, double dpi) {
  // A point is 1/72 inch: 595 pt at 144 dpi gives 1190 px. The clamp keeps the value within 32
  // bits before the cast and gives even an empty page one pixel.
  return static_cast<std::uint32_t>(std::clamp(std::round(points * dpi / 72), 1.0, 4294967295.0));
}

bool holds_pixels(const ViewImage& image) {
  const std::uint64_t w = image.width, h = image.height;
  // Dividing the limit instead of multiplying the sides keeps w * h * 4 from wrapping and letting
  // a short buffer pass. The row comparison in bench_tiles relies on this check to stay inside
  // both buffers.
  if (h != 0 && w > std::numeric_limits<std::uint64_t>::max() / 4 / h) return false;
  return image.pixels.size() >= w * h * 4;
}

struct ZoomRow {
  double zoom = 1, dpi = 72;
  std::uint32_t page_w = 0, page_h = 0, overview_w = 0, overview_h = 0;
  double overview_ms = 0, tile_ms = 0, tile_mib = 0;
  std::size_t tiles = 0;
  // Stays "-" when no tiles were compared; otherwise "yes" or "NO".
  std::string exact = "-";
};

// Renders the view's tiles one by one, then their union once, and compares them row by row.
std::expected<void, std::string> bench_tiles(const SourceDocument& document,
                                             const ViewRenderRequest& base,
                                             const SharedRecordedPage& recorded,
                                             const SharedIccProfile& profile, ZoomRow& row) {
  // Centres the view on the page. The offset is negative when the page is narrower than the view:
  // 1190 px gives 595 - 800 = -205.
  const double left = row.page_w / 2.0 - kBenchViewWidth / 2;
  const double top = row.page_h / 2.0 - kBenchViewHeight / 2;
  const auto tiles =
      compute_tile_range(row.page_w, row.page_h, left, top, kBenchViewWidth, kBenchViewHeight);
  std::vector<std::pair<PixelRegion, ViewImage>> images;
  images.reserve(tiles.size());
  std::uint64_t bytes = 0;
  // Starts as an inverted box, with x and y at the maximum, so the first tile's corner replaces
  // them; width and height are set after the loop.
  PixelRegion all{std::numeric_limits<std::uint32_t>::max(),
                  std::numeric_limits<std::uint32_t>::max(), 0, 0};
  std::uint64_t right = 0, bottom = 0;
  for (const TileKey& tile : tiles) {
    const PixelRegion region =
        clamp_region_to_size(PixelRegion{tile.column * kViewTileSide, tile.row * kViewTileSide,
                                         kViewTileSide, kViewTileSide},
                             PixelSize{row.page_w, row.page_h});
    ViewRenderRequest request = base;
    request.region = region;
    // The clock covers the render call alone; the size checks and the later comparison do not
    // count.
    const auto start = std::chrono::steady_clock::now();
    auto image = render_view_image(document, request, recorded, profile);
    row.tile_ms += ms_since(start);
    if (!image) return std::unexpected(image.error());
    if (!holds_pixels(*image) || image->width != region.width || image->height != region.height) {
      return std::unexpected(std::string("wrong image size"));
    }
    bytes += image->pixels.size();
    all.x = std::min(all.x, region.x);
    all.y = std::min(all.y, region.y);
    // Added in 64 bits, since x plus width could wrap in 32.
    right = std::max<std::uint64_t>(right, std::uint64_t{region.x} + region.width);
    bottom = std::max<std::uint64_t>(bottom, std::uint64_t{region.y} + region.height);
    images.emplace_back(region, std::move(*image));
  }
  row.tiles = tiles.size();
  row.tile_mib = static_cast<double>(bytes) / 1048576.0;
  // Without tiles the box is still inverted and has no usable size, so the union render is
  // skipped.
  if (tiles.empty()) return {};
  all.width = static_cast<std::uint32_t>(right - all.x);
  all.height = static_cast<std::uint32_t>(bottom - all.y);

  ViewRenderRequest whole = base;
  whole.region = all;
  auto union_image = render_view_image(document, whole, recorded, profile);
  if (!union_image) return std::unexpected(union_image.error());
  if (!holds_pixels(*union_image) || union_image->width != all.width ||
      union_image->height != all.height) {
    return std::unexpected(std::string("wrong image size"));
  }
  row.exact = "yes";
  const std::size_t union_stride = std::size_t{all.width} * 4;
  for (const auto& [region, image] : images) {
    const std::size_t stride = std::size_t{region.width} * 4;
    for (std::uint32_t y = 0; y < region.height; ++y) {
      const std::uint8_t* tile_row = image.pixels.data() + y * stride;
      // Finds the tile's row inside the union by its offset from the union's corner. A tile at
      // (1024, 512) in a union starting at (512, 512) has its row y in union row y, (1024 - 512) *
      // 4 = 2048 bytes in. Rows are taken as packed, four bytes a pixel with no padding.
      const std::uint8_t* union_row = union_image->pixels.data() +
                                      std::size_t{region.y - all.y + y} * union_stride +
                                      std::size_t{region.x - all.x} * 4;
      if (std::memcmp(tile_row, union_row, stride) != 0) {
        // A mismatch is a result and not an error: the first differing row settles it, and the
        // timings are still printed.
        row.exact = "NO";
        return {};
      }
    }
  }
  return {};
}

}  // namespace

int run_bench(const LaunchArguments& arguments, const SharedIccProfile& cmyk_profile) {
  // The caller must supply at least one file; further ones are ignored.
  const std::filesystem::path& path = arguments.files.front();
  auto bytes = read_document_file(path);
  if (!bytes) return fail(path.string() + ": " + bytes.error());
  auto document =
      open_document(std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes)));
  if (!document) return fail(document.error().message());
  const std::uint64_t page = arguments.page.value_or(1);
  const std::size_t count = document->page_count();
  // Pages count from 1 for the user and from 0 inside: in a file of 3 pages, 3 becomes index 2,
  // while 0 and 4 are refused.
  if (page == 0 || page - 1 >= count) return fail(fmt::format("the file has {} pages", count));
  const double scale = arguments.scale.value_or(1.0);
  const std::size_t index = static_cast<std::size_t>(page - 1);

  std::fputs(fmt::format("{} page {}, display scale {}, profile {}\n", path.string(), page,
                         platform::text::shortest_decimal(scale), cmyk_profile ? "yes" : "no")
                 .c_str(),
             stdout);
  // The recording serves every zoom below, so its time is printed once and is not part of any row.
  auto recorded = record_page_timed(*document, index, cmyk_profile);
  if (!recorded) return fail(recorded.error());
  std::fputs(fmt::format("record (once per page): {:.1f} ms\n", recorded->record_ms).c_str(),
             stdout);
  std::fputs(
      "zoom   dpi   page px          overview px    ms    tiles   ms     MB   exact  sharp ms\n",
      stdout);
  std::fflush(stdout);

  const auto geometry = page_geometry_at(*document, index);
  const double width_pt = geometry ? geometry->width_pt : 0;
  const double height_pt = geometry ? geometry->height_pt : 0;
  for (const double zoom : {1.0, 2.0, 4.0, 8.0}) {
    ZoomRow row;
    row.zoom = zoom;
    // Zoom 2 on a display scale of 1.5 asks for 72 * 2 * 1.5 = 216 dpi.
    row.dpi = 72 * zoom * scale;
    row.page_w = page_pixels(width_pt, row.dpi);
    row.page_h = page_pixels(height_pt, row.dpi);

    ViewRenderRequest request;
    request.page = static_cast<std::uint32_t>(index);
    request.dpi = row.dpi;
    const auto start = std::chrono::steady_clock::now();
    auto overview = render_view_image(*document, request, recorded->page, cmyk_profile);
    if (!overview) return fail(overview.error());
    if (!holds_pixels(*overview)) return fail("wrong image size");
    // Turning the pixels into an image the window could draw counts; it is dropped at once.
    auto image = make_rgba_image(overview->width, overview->height, std::move(overview->pixels));
    if (!image) return fail("wrong image size");
    // Released before the clock is read, so freeing the image counts as well. Only the pixels were
    // moved out of the overview; its width, height and dpi are still read below.
    image.reset();
    row.overview_ms = ms_since(start);
    row.overview_w = overview->width;
    row.overview_h = overview->height;

    // Tiles are needed only when the overview falls more than 0.1 percent short of the requested
    // resolution: for 288 dpi, below about 287.7. Otherwise it is already sharp and the tile
    // columns stay at zero.
    if (overview->dpi < 0.999 * row.dpi) {
      if (auto tiled = bench_tiles(*document, request, recorded->page, cmyk_profile, row); !tiled) {
        return fail(tiled.error());
      }
    }
    const double sharp_ms = row.overview_ms + row.tile_ms;
    std::fputs(
        fmt::format("{:>4.0f}% {:>5.0f} {:>6} x {:<6} {:>5} x {:<5} {:>5.0f} {:>6} {:>6.0f} "
                    "{:>6.1f} {:>6} {:>8.0f}\n",
                    row.zoom * 100, row.dpi, row.page_w, row.page_h, row.overview_w, row.overview_h,
                    row.overview_ms, row.tiles, row.tile_ms, row.tile_mib, row.exact, sharp_ms)
            .c_str(),
        stdout);
    // Shows each row as soon as it is measured, since the higher zooms may take long.
    std::fflush(stdout);
  }
  return 0;
}

}  // namespace tunsel::app
