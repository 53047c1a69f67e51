// The flatten render: a recorded page rendered band by band into image objects of the PDF
// being written, one image per band (at most a tile side of rows), each placed by its own
// operations in the new page content. Only one band's samples are held at a time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/pdf/edit_document.h"
#include "platform/pdf/object.h"
#include "tunsel-pdf/content/content_object.h"
#include "tunsel-pdf/edit_error.h"
#include "tunsel/export_progress.h"
#include "tunsel/raster/render.h"
#include "tunsel/record_warning.h"
#include "tunsel/recorded_page.h"

namespace tunsel::pdf {

// The desktop's progress step of a flatten, before each page (index = its ordinal), before
// each band of it (the same index) and after the last (index = count): completed pages
// min(index, max(count, 1) − 1) + 1, and the fraction of that (one more page at the end) out
// of the export's page total. Answers false when the user asked to cancel.
bool report_flatten_progress(ExportProgress& progress, std::uint64_t index, std::uint64_t count);

// The progress binding of a desktop flatten.
struct FlattenProgress {
  ExportProgress& progress;
  std::uint64_t position = 0;  // 0-based ordinal of this page among the flattened pages
  std::uint64_t count = 0;     // pages being flattened
};

// One image the sink added.
struct FlattenedImage {
  std::string name;                // "Ink0", "Ink1", ...
  platform::pdf::ObjectId object;  // its stream
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::array<float, 6> cm{};  // the operands of its placement
};

// What the sink writes into; everything belongs to the caller and outlives the render. The
// caller makes the counter, the XObject dictionary and the operations new for each page.
struct FlattenTarget {
  platform::pdf::EditDocument& document;
  const platform::pdf::Object& color_space;  // copied into every image's ColorSpace
  std::uint32_t& image_counter;
  const platform::pdf::Object& xobjects;  // a dictionary: one entry per image
  Rect page_rect;                         // what the pixels cover, PDF user space
  std::uint32_t height_px = 0;            // the page's height H at the render resolution
  std::vector<ContentOperation>& operations;
};

// Per band: progress (with a binding; a cancel request fails with "cancelled"), the samples
// interleaved by pixel in plane order into a buffer of the band (a count past 64 bits or a
// buffer that cannot be had fails with "image-too-large" "Too many ink samples."), its name
// "Ink{counter}" and q, cm, Do, Q appended: the bands stack down from the top of the page
// rectangle, each the full width. The band's image stream is stored Flate-compressed when the
// save would compress it (the saved file is the same), under the next free object number,
// and entered in the XObject dictionary under its name.
//
// Compression runs on the data-parallel pool while later bands render; images are stored in
// band order as their compression ends, at most kFlattenBandsInFlight bands behind. `finish`
// stores the rest; a failing band stores the ones before it first, so that the document holds
// exactly the images of the bands before the failure.
inline constexpr std::size_t kFlattenBandsInFlight = 4;

class FlattenSink final : public BandSink<PdfEditError> {
 public:
  explicit FlattenSink(FlattenTarget target,
                       std::optional<FlattenProgress> progress = std::nullopt);
  ~FlattenSink() override;  // waits for compressions still running
  FlattenSink(const FlattenSink&) = delete;
  FlattenSink& operator=(const FlattenSink&) = delete;

  std::expected<BandStep, PdfEditError> on_band(const BandPlanes& band) override;

  // Stores every image still being compressed. render_bands_flatten calls it.
  EditResult<void> finish();

  // The images stored so far, in band order.
  const std::vector<FlattenedImage>& images() const { return images_; }

 private:
  struct Pending;
  struct Pipeline;
  // Stores the leading images whose compression has ended (all of them with `all`).
  EditResult<void> store_done(bool all);

  FlattenTarget target_;
  std::optional<FlattenProgress> progress_;
  std::unique_ptr<Pipeline> pipeline_;
  std::vector<FlattenedImage> images_;
};

// `render_bands` with a flatten sink, then `finish`: Done with every image stored, or the
// sink's error; never Stopped.
RenderResult<PdfEditError> render_bands_flatten(const RenderInput& input, FlattenSink& sink);

// The flatten of one recorded page: its display list (the first `item_limit` items), colorant
// count and size, a fresh tiling-pattern flag. Answers the render's warnings (empty, or
// "tiling-pattern-limit"); the sink's error unchanged, and "render-failed" when the driver
// refuses the render's size. Images of bands before a failure stay in the document.
EditResult<RecordWarningSet> render_page_for_flatten(const RecordedPage& page,
                                                     std::uint64_t item_limit,
                                                     const RenderOptions& options,
                                                     const std::optional<PixelRegion>& region,
                                                     FlattenSink& sink);

}  // namespace tunsel::pdf
