// What the viewer shows of a page, computed off the main thread: a timed recording, a screen
// image of the page or of a region of it, a thumbnail, the inks under one pixel and the ink
// coverage. The functions hold no state; their inputs are shared and only read, so any
// thread may call them, several at once.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tunsel/ink/icc_profile.h"
#include "tunsel/raster/band_sink.h"
#include "tunsel/record.h"
#include "tunsel/recorded_page.h"
#include "tunsel/source_document.h"

namespace tunsel::app {

using SharedRecordedPage = std::shared_ptr<const RecordedPage>;

// A render request of the viewer.
struct ViewRenderRequest {
  std::optional<std::uint32_t> ink;  // show this ink alone (an index into the colorants)
  std::uint16_t ink_limit_percent = 300;
  std::uint8_t rich_black_k_percent = 100;
  bool total_ink_view = false;
  bool simulate_overprint = true;
  bool overlay_overprint = false;
  bool overlay_white_overprint = false;
  bool overlay_rich_black = false;
  std::uint32_t page = 0;             // from 0
  double dpi = 72;                    // pixels = points × dpi / 72
  std::uint64_t hidden_inks = 0;      // bit i: ink i hidden
  std::optional<PixelRegion> region;  // pixels of the page image at `dpi`; none = whole page
};

struct ViewInk {
  std::string name;
  std::array<float, 4> cmyk{};
  bool spot = false;
};

// An RGBA image (4 bytes per pixel, rows from the top) and what it was made from.
struct ViewImage {
  std::vector<std::uint8_t> pixels;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<ViewInk> inks;                                  // the page's colorants in plane order
  std::vector<std::pair<std::string, std::string>> warnings;  // (code, message)
  SharedRecordedPage page;
  double dpi = 0;        // the resolution actually used
  double record_ms = 0;  // 0 when the page was given
  double render_ms = 0;
};

struct TimedRecording {
  SharedRecordedPage page;
  double record_ms = 0;
};

// How every recording of the desktop reads a page: printing annotations drawn, spots kept.
RecordOptions desktop_record_options(const SharedIccProfile& cmyk_profile);

// Records page `page_index` (from 0) as the viewer does (printing annotations drawn).
std::expected<TimedRecording, std::string> record_page_timed(const SourceDocument& document,
                                                             std::size_t page_index,
                                                             const SharedIccProfile& cmyk_profile);

// The whole-page resolution: `dpi` lowered so the image holds at most about four million
// pixels and no side exceeds 16383 pixels.
double capped_page_dpi(double width_pt, double height_pt, double dpi);

// Renders the request (recording the page first when `recorded` is null). Refuses a
// resolution that is not a positive finite number and a page raster that would not fit
// 32-bit pixel counts at it.
std::expected<ViewImage, std::string> render_view_image(const SourceDocument& document,
                                                        const ViewRenderRequest& request,
                                                        SharedRecordedPage recorded,
                                                        const SharedIccProfile& cmyk_profile);

// The page scaled to `width_px` pixels wide.
std::expected<ViewImage, std::string> render_thumbnail(const SourceDocument& document,
                                                       std::size_t page_index,
                                                       std::uint32_t width_px,
                                                       SharedRecordedPage recorded,
                                                       const SharedIccProfile& cmyk_profile);

// The 8-bit ink amounts of one device pixel, one per colorant; none outside the page image.
std::optional<std::vector<std::uint8_t>> sample_inks_at_point(const RecordedPage& page, double dpi,
                                                              std::uint32_t x_px,
                                                              std::uint32_t y_px,
                                                              bool simulate_overprint);

// The mean amount of each colorant (0..1) over the page rendered at 36 dpi.
std::vector<double> page_coverage(const RecordedPage& page, bool simulate_overprint);

}  // namespace tunsel::app
