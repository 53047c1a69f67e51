#include "tunsel-pdf/flatten/flatten_sink.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <limits>
#include <memory>
#include <new>
#include <span>
#include <utility>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_group.h>

#include "platform/pdf/edit_object.h"
#include "platform/pdf/flate.h"
#include "tunsel-pdf/edit/load_save.h"
#include "tunsel/page_render_input.h"

namespace tunsel::pdf {
namespace {

namespace ppdf = platform::pdf;

PdfEditError too_many_samples() { return PdfEditError{"image-too-large", "Too many ink samples."}; }

PdfEditError write_error(const ppdf::PdfError& error) {
  return PdfEditError{"write-failed", error.message};
}

// Byte (y × w + x) × k + i of the result is byte y × w + x of plane i. Row ranges go to the
// pool: the sink runs on the render's calling thread, and a serial copy of every band would
// hold up the render behind it.
void interleave(const BandPlanes& band, std::uint8_t* out) {
  const std::size_t k = band.planes.size();
  const std::size_t w = band.width;
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, band.rows, 16),
                    [&](const tbb::blocked_range<std::size_t>& rows) {
                      const std::size_t p0 = rows.begin() * w;
                      const std::size_t p1 = rows.end() * w;
                      if (k == 4) {
                        const std::uint8_t* c = band.planes[0].data();
                        const std::uint8_t* m = band.planes[1].data();
                        const std::uint8_t* y = band.planes[2].data();
                        const std::uint8_t* b = band.planes[3].data();
                        for (std::size_t p = p0; p < p1; ++p) {
                          std::uint8_t* o = out + p * 4;
                          o[0] = c[p];
                          o[1] = m[p];
                          o[2] = y[p];
                          o[3] = b[p];
                        }
                        return;
                      }
                      for (std::size_t i = 0; i < k; ++i) {
                        const std::uint8_t* plane = band.planes[i].data();
                        std::uint8_t* o = out + i;
                        for (std::size_t p = p0; p < p1; ++p) o[p * k] = plane[p];
                      }
                    });
}

// The image dictionary of one band, its keys in the order readers of our files expect.
EditResult<ppdf::Object> image_dict(const FlattenTarget& target, std::uint32_t width,
                                    std::uint32_t rows) {
  ppdf::EditDocument& doc = target.document;
  auto space = doc.copy_keeping_numbers(target.color_space);
  if (!space) return std::unexpected(write_error(space.error()));
  ppdf::Object dict = doc.new_dict();
  for (auto status : {ppdf::set_entry(dict, "Type", ppdf::name_object("XObject")),
                      ppdf::set_entry(dict, "Subtype", ppdf::name_object("Image")),
                      ppdf::set_entry(dict, "Width", ppdf::int_object(width)),
                      ppdf::set_entry(dict, "Height", ppdf::int_object(rows)),
                      ppdf::set_entry(dict, "BitsPerComponent", ppdf::int_object(8)),
                      ppdf::set_entry(dict, "ColorSpace", *space),
                      ppdf::set_entry(dict, "Interpolate", ppdf::bool_object(false))}) {
    if (!status) return std::unexpected(write_error(status.error()));
  }
  return dict;
}

// Adds the band's stream, compressed already when the save would compress it, so that the
// document holds compressed bands only and the saved bytes are those of a plain stream saved.
EditResult<ppdf::ObjectId> add_image(ppdf::EditDocument& doc, const ppdf::Object& dict,
                                     const std::optional<std::vector<std::uint8_t>>& flate,
                                     std::span<const std::uint8_t> samples) {
  auto id = flate ? doc.add_stream(dict, *flate, ppdf::StreamBytes::Encoded)
                  : doc.add_stream(dict, samples, ppdf::StreamBytes::Decoded);
  if (!id) return std::unexpected(write_error(id.error()));
  if (flate) {
    auto status =
        ppdf::set_entry(doc.reference(*id).resolve(), "Filter", ppdf::name_object("FlateDecode"));
    if (!status) return std::unexpected(write_error(status.error()));
  }
  return *id;
}

}  // namespace

bool report_flatten_progress(ExportProgress& progress, std::uint64_t index, std::uint64_t count) {
  const std::uint64_t i = std::min(index, std::max<std::uint64_t>(count, 1) - 1);
  progress.current_page.store(i + 1, std::memory_order_relaxed);
  const std::uint64_t done = index == count ? i + 1 : i;
  const std::uint64_t total = progress.page_total.load(std::memory_order_relaxed);
  const double value =
      static_cast<double>(done) / static_cast<double>(std::max<std::uint64_t>(total, 1)) * 1e6;
  const std::uint32_t fraction = !(value > 0.0)          ? 0u
                                 : value >= 4294967295.0 ? std::numeric_limits<std::uint32_t>::max()
                                                         : static_cast<std::uint32_t>(value);
  progress.fraction.store(fraction, std::memory_order_relaxed);
  return !progress.cancel_requested.load(std::memory_order_relaxed);
}

// A band's interleaved samples. Not zero-filled: every byte is written before it is read,
// and the buffer is reused by later bands.
struct SampleBuffer {
  std::unique_ptr<std::uint8_t[]> bytes;
  std::size_t size = 0;
  std::size_t capacity = 0;

  // False when `count` bytes cannot be had.
  bool resize(std::size_t count) {
    if (!bytes || count > capacity) {
      bytes.reset(new (std::nothrow) std::uint8_t[count]);
      capacity = bytes ? count : 0;
      if (!bytes) return false;
    }
    size = count;
    return true;
  }
  std::span<const std::uint8_t> view() const { return {bytes.get(), size}; }
};

// One band on its way into the document: its samples, and their Flate form once the pool
// has compressed them.
struct FlattenSink::Pending {
  FlattenedImage image;
  std::uint32_t rows = 0;
  SampleBuffer samples;
  std::optional<std::vector<std::uint8_t>> flate;
  tbb::task_group compressing;
  std::atomic<bool> done{false};
};

struct FlattenSink::Pipeline {
  std::deque<std::unique_ptr<Pending>> pending;  // band order
  // Sample buffers of stored bands, reused by later ones: bands but the last have one size,
  // so a warm buffer is neither cleared nor faulted in again.
  std::vector<SampleBuffer> spare;

  ~Pipeline() {
    for (const auto& band : pending) band->compressing.wait();
  }
};

FlattenSink::FlattenSink(FlattenTarget target, std::optional<FlattenProgress> progress)
    : target_(target), progress_(progress), pipeline_(std::make_unique<Pipeline>()) {}

FlattenSink::~FlattenSink() = default;

EditResult<void> FlattenSink::store_done(bool all) {
  auto& pending = pipeline_->pending;
  while (!pending.empty()) {
    Pending& band = *pending.front();
    // The oldest band is waited for only when the pipeline is full (or at the end): the
    // later ones keep compressing meanwhile.
    if (!all && pending.size() <= kFlattenBandsInFlight &&
        !band.done.load(std::memory_order_acquire))
      break;
    // The task sets `done` before it returns, so a band that is done is still waited for
    // (at once) before the band and its group go, which a group still running would not
    // survive.
    band.compressing.wait();
    auto dict = image_dict(target_, band.image.width, band.rows);
    if (!dict) return std::unexpected(dict.error());
    auto id = add_image(target_.document, *dict, band.flate, band.samples.view());
    if (!id) return std::unexpected(id.error());
    auto status =
        ppdf::set_entry(target_.xobjects, band.image.name, target_.document.reference(*id));
    if (!status) return std::unexpected(write_error(status.error()));
    band.image.object = *id;
    images_.push_back(std::move(band.image));
    if (pipeline_->spare.size() <= kFlattenBandsInFlight) {
      pipeline_->spare.push_back(std::move(band.samples));
    }
    pending.pop_front();
  }
  return {};
}

EditResult<void> FlattenSink::finish() { return store_done(true); }

std::expected<BandStep, PdfEditError> FlattenSink::on_band(const BandPlanes& band) {
  // A failing band first stores the bands before it.
  auto fail = [this](PdfEditError error) -> std::expected<BandStep, PdfEditError> {
    if (auto stored = store_done(true); !stored) return std::unexpected(stored.error());
    return std::unexpected(std::move(error));
  };
  if (progress_ &&
      !report_flatten_progress(progress_->progress, progress_->position, progress_->count)) {
    return fail(PdfEditError{"cancelled", "Flattening cancelled. No output was written."});
  }
  const std::uint64_t k = band.planes.size();
  const std::uint64_t pixels = std::uint64_t{band.width} * band.rows;
  if (k != 0 && pixels > std::numeric_limits<std::uint64_t>::max() / k) {
    return fail(too_many_samples());
  }
  auto next = std::make_unique<Pending>();
  const std::uint64_t count = pixels * k;
  if (count > static_cast<std::uint64_t>(std::numeric_limits<std::ptrdiff_t>::max())) {
    return fail(too_many_samples());
  }
  if (!pipeline_->spare.empty()) {
    next->samples = std::move(pipeline_->spare.back());
    pipeline_->spare.pop_back();
  }
  if (!next->samples.resize(static_cast<std::size_t>(count))) return fail(too_many_samples());
  interleave(band, next->samples.bytes.get());

  const auto [x0, y0, x1, y1] = target_.page_rect;
  const double ph = y1 - y0;
  const double h = target_.height_px;
  const std::array<float, 6> cm{
      static_cast<float>(x1 - x0),
      0.0f,
      0.0f,
      static_cast<float>(band.rows * ph / h),
      static_cast<float>(x0),
      static_cast<float>(y1 - (double(band.first_row) + band.rows) * ph / h)};
  std::string name = "Ink" + std::to_string(target_.image_counter);
  ++target_.image_counter;
  std::vector<ContentObject> operands;
  operands.reserve(cm.size());
  for (float v : cm) operands.push_back(content_real(v));
  std::vector<ContentOperation>& ops = target_.operations;
  ops.push_back(ContentOperation{"q", {}});
  ops.push_back(ContentOperation{"cm", std::move(operands)});
  ops.push_back(ContentOperation{"Do", {content_name(name)}});
  ops.push_back(ContentOperation{"Q", {}});

  next->image = FlattenedImage{std::move(name), {}, band.width, band.rows, cm};
  next->rows = band.rows;
  Pending* job = next.get();
  pipeline_->pending.push_back(std::move(next));
  job->compressing.run([job] {
    job->flate = ppdf::flate_when_shorter(job->samples.view(), kFlateMinSaving);
    job->done.store(true, std::memory_order_release);
  });
  // Never more than kFlattenBandsInFlight bands behind the render.
  if (auto stored = store_done(false); !stored) return std::unexpected(stored.error());
  return BandStep::Continue;
}

RenderResult<PdfEditError> render_bands_flatten(const RenderInput& input, FlattenSink& sink) {
  auto outcome = render_bands(input, sink);
  if (auto stored = sink.finish(); !stored && outcome) {
    return std::unexpected(RenderFailure<PdfEditError>(std::in_place_index<1>, stored.error()));
  }
  return outcome;
}

EditResult<RecordWarningSet> render_page_for_flatten(const RecordedPage& page,
                                                     std::uint64_t item_limit,
                                                     const RenderOptions& options,
                                                     const std::optional<PixelRegion>& region,
                                                     FlattenSink& sink) {
  std::atomic<bool> pattern_limit{false};
  const RenderInput input = page_render_input(page, options, pattern_limit, region, item_limit);
  auto outcome = render_bands_flatten(input, sink);
  if (!outcome) {
    if (auto* sink_error = std::get_if<PdfEditError>(&outcome.error())) {
      return std::unexpected(std::move(*sink_error));
    }
    return edit_failure("render-failed", std::get<RenderError>(outcome.error()).message);
  }
  RecordWarningSet warnings;
  if (pattern_limit.load()) warnings.insert(RecordWarning::TilingPatternLimit);
  return warnings;
}

}  // namespace tunsel::pdf
