// The flatten render: one image per band, its placement, its samples, progress and cancel,
// and the refusal of sample counts that cannot be held.
#include "tunsel-pdf/flatten/flatten_sink.h"

#include <atomic>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "platform/geometry/path_ops.h"
#include "platform/pdf/edit_document.h"
#include "tunsel-pdf/edit/decoded_stream.h"
#include "tunsel-pdf/edit/load_save.h"
#include "tunsel-pdf/flatten/flatten_color_space.h"

namespace tunsel::pdf {
namespace {

namespace ppdf = platform::pdf;

// At 300 dpi this width is 595.276 × 300 / 72 = 2480.3 pixels, which rounds to the 2480 expected
// below. The height gives 3507.9 and rounds up to 3508 rows.
constexpr double kA4Width = 595.276;
constexpr double kA4Height = 841.89;

RenderOptions flatten_options(double dpi) {
  RenderOptions o;
  o.dpi = dpi;
  // The defaults: tile 256, anti-aliased, overprint simulated.
  return o;
}

// A page of `w` × `h` points filled with `inks`, with the spots of `spots` in its table.
RecordedPage filled_page(double w, double h, InkPairs inks,
                         std::initializer_list<const char*> spots = {}) {
  RecordedPage page;
  page.width_pt = w;
  page.height_pt = h;
  // Spots take their places after the four process inks in list order, so the first name is ink 4
  // and the second ink 5. The ink numbers passed in `inks` rely on that order.
  for (const char* name : spots) page.colorants.find_or_add_colorant(name, {0, 1, 0, 0});
  DisplayItem item;
  item.paint = ItemPaint(InkVector(std::move(inks)));
  const Rect r{0, 0, w, h};
  item.shape =
      FillShape{std::make_shared<const Path>(rectangle_path(r)), {}, FillRule::NonZero, nullptr};
  // The bounding box equals the shape, so the fill covers the page to its edges and each pixel has
  // the same samples.
  item.bbox = r;
  page.display_list.items.push_back(std::move(item));
  return page;
}

InkPairs pairs(std::initializer_list<InkPair> list) {
  InkPairs p;
  for (const InkPair& pair : list) p.push_back(pair);
  return p;
}

// One page's flatten state over a new document.
struct Flatten {
  // Builds what a flatten target needs: a new document, the colour space for the page's inks, an
  // empty XObject dictionary and the page height in pixels. The document must exist first, since
  // the colour space and the dictionary are made in it. The checks are EXPECT because gtest's
  // fatal assertions cannot be used in a constructor.
  explicit Flatten(const RecordedPage& page, double dpi) {
    auto made = ppdf::EditDocument::create();
    EXPECT_TRUE(made);
    doc.emplace(std::move(*made));
    auto cs = rewrite_flatten_color_spaces(*doc, page.colorants);
    EXPECT_TRUE(cs);
    space = *cs;
    xobjects = doc->new_dict();
    height_px = page_pixel_size(page.width_pt, page.height_pt, dpi).height;
  }
  // The sink writes its results through this target into `counter`, `xobjects` and `operations`,
  // where the tests read them back. This object must therefore outlive the sink made from it.
  FlattenTarget target(Rect rect) {
    return FlattenTarget{*doc, space, counter, xobjects, rect, height_px, operations};
  }
  // Optional because the document comes out of a `create` that can fail, so it is put in place in
  // the constructor body.
  std::optional<ppdf::EditDocument> doc;
  ppdf::Object space;
  ppdf::Object xobjects;
  // Number of the next image, and so also the count of images stored: the first band is "Ink0",
  // and after fourteen bands the counter stands at 14.
  std::uint32_t counter = 0;
  std::uint32_t height_px = 0;
  std::vector<ContentOperation> operations;
};

// Throws if the operand is missing or is not held as a float. Expected values are cast to float
// before an exact comparison, because the double would differ in its last digits.
float cm_operand(const ContentOperation& op, std::size_t i) {
  return std::get<float>(op.operands.at(i).value);
}

// 3508 rows in bands of 256 make 13 full bands and one of 3508 - 13 × 256 = 180 rows. Each band
// adds four operations, q, cm, Do and Q, hence 56 in the content.
TEST(FlattenSink, A4At300DpiStacksFourteenBandImagesFromTheTop) {
  const RecordedPage page = filled_page(kA4Width, kA4Height, pairs({{0, 0.5f}}));
  Flatten f(page, 300);
  FlattenSink sink(f.target({0, 0, kA4Width, kA4Height}));
  auto warnings = render_page_for_flatten(page, 1, flatten_options(300), std::nullopt, sink);
  ASSERT_TRUE(warnings) << warnings.error().message;
  EXPECT_TRUE(warnings->empty());
  ASSERT_EQ(sink.images().size(), 14u);
  EXPECT_EQ(f.counter, 14u);
  ASSERT_EQ(f.operations.size(), 56u);
  EXPECT_EQ(f.xobjects.size(), 14u);
  for (std::size_t b = 0; b < 14; ++b) {
    const FlattenedImage& image = sink.images()[b];
    EXPECT_EQ(image.name, "Ink" + std::to_string(b));
    EXPECT_EQ(image.width, 2480u);
    EXPECT_EQ(image.height, b == 13 ? 180u : 256u);
    // The dictionary holds a reference, so its object number must be the one the sink reports for
    // the image.
    EXPECT_EQ(f.xobjects.get(image.name).id()->number, image.object.number);
    EXPECT_EQ(image.object.generation, 0u);
    // Start of the four operations of band `b`. The size check above keeps this pointer inside the
    // vector.
    const ContentOperation* ops = &f.operations[4 * b];
    EXPECT_EQ(ops[0].op, "q");
    EXPECT_TRUE(ops[0].operands.empty());
    EXPECT_EQ(ops[1].op, "cm");
    ASSERT_EQ(ops[1].operands.size(), 6u);
    EXPECT_EQ(ops[2].op, "Do");
    EXPECT_EQ(*ops[2].operands.at(0).name(), image.name);
    EXPECT_EQ(ops[3].op, "Q");
    const double rows = image.height;
    // PDF's y axis points up while bands are counted from the top, so the offset is taken from the
    // page height. Band 1 starts 256 × 841.89 / 3508 = 61.44 points down, at 780.45.
    const double top = kA4Height - (256.0 * b) * kA4Height / 3508;
    EXPECT_EQ(cm_operand(ops[1], 0), static_cast<float>(kA4Width));
    EXPECT_EQ(cm_operand(ops[1], 1), 0.0f);
    EXPECT_EQ(cm_operand(ops[1], 2), 0.0f);
    EXPECT_EQ(cm_operand(ops[1], 3), static_cast<float>(rows * kA4Height / 3508));
    EXPECT_EQ(cm_operand(ops[1], 4), 0.0f);
    // The matrix places the image by its lower edge, one band height below `top`. The tolerance
    // covers the rounding of the subtraction, whose order of steps may differ here.
    EXPECT_NEAR(cm_operand(ops[1], 5), top - rows * kA4Height / 3508, 1e-3);
  }
  // Operation 53 is 4 × 13 + 1, the cm of the last band. Its offset must be exactly zero, so that
  // the image ends on the page's lower edge without a sliver.
  EXPECT_EQ(cm_operand(f.operations[53], 5), 0.0f);

  // The stored image: its keys in order, compressed, and the samples of the fill.
  const ppdf::Object last = f.doc->reference(sink.images()[13].object).resolve();
  // The order counts as well as the set of keys. Comparing the size first makes an extra key fail
  // too, as the loop looks only at the names listed here.
  const char* keys[] = {"Type",       "Subtype",     "Width",  "Height", "BitsPerComponent",
                        "ColorSpace", "Interpolate", "Length", "Filter"};
  ASSERT_EQ(last.size(), std::size(keys));
  for (std::size_t i = 0; i < std::size(keys); ++i) EXPECT_EQ(last.key_at(i), keys[i]);
  EXPECT_TRUE(last.get("ColorSpace").is_name("DeviceCMYK"));
  auto samples = decoded_stream_content(f.doc->reference(sink.images()[13].object));
  ASSERT_TRUE(samples) << samples.error().message;
  ASSERT_EQ(samples->size(), 2480u * 180 * 4);
  // One step is one pixel of four samples. Half ink is 0.5 × 255 = 127.5, stored as 128. ASSERT
  // stops at the first bad pixel instead of reporting up to 446400 of them.
  for (std::size_t p = 0; p < samples->size(); p += 4) {
    ASSERT_EQ((*samples)[p], 128) << p;
    // The bitwise OR is zero only if magenta, yellow and black are each zero.
    ASSERT_EQ((*samples)[p + 1] | (*samples)[p + 2] | (*samples)[p + 3], 0) << p;
  }
}

TEST(FlattenSink, SamplesInterleaveEveryInkInPlaneOrder) {
  // 3 × 2 points at 72 dpi give six pixels. The inks are listed out of order, 1, 4, 5, 3, to show
  // that the samples follow the planes and not the order of the fill.
  const RecordedPage page =
      filled_page(3, 2, pairs({{1, 0.2f}, {4, 1.0f}, {5, 0.5f}, {3, 1.0f}}), {"First", "Second"});
  Flatten f(page, 72);
  FlattenSink sink(f.target({0, 0, 3, 2}));
  ASSERT_TRUE(render_page_for_flatten(page, 1, flatten_options(72), std::nullopt, sink));
  ASSERT_EQ(sink.images().size(), 1u);
  const ppdf::Object image = f.doc->reference(sink.images()[0].object).resolve();
  ASSERT_TRUE(image.get("ColorSpace").is_array());
  // With spots the colour space is an array whose second entry lists the colorant names: four
  // process inks and two spots.
  EXPECT_EQ(image.get("ColorSpace").at(1).size(), 6u);
  auto samples = decoded_stream_content(f.doc->reference(sink.images()[0].object));
  ASSERT_TRUE(samples);
  // Cyan and yellow are unset and stay 0, magenta is 0.2 × 255 = 51, black and the first spot are
  // full, and the second spot is 127.5, stored as 128.
  const std::vector<std::uint8_t> pixel{0, 51, 0, 255, 255, 128};
  ASSERT_EQ(samples->size(), 6u * pixel.size());
  for (std::size_t p = 0; p < 6; ++p) {
    EXPECT_EQ(std::vector<std::uint8_t>(samples->begin() + 6 * p, samples->begin() + 6 * p + 6),
              pixel);
  }
}

TEST(FlattenSink, ImagesCompressedOnTheWaySaveAsPlainOnesWould) {
  const RecordedPage page = filled_page(200, 300, pairs({{0, 0.3f}, {2, 0.7f}}));
  Flatten f(page, 150);
  FlattenSink sink(f.target({0, 0, 200, 300}));
  ASSERT_TRUE(render_page_for_flatten(page, 1, flatten_options(150), std::nullopt, sink));
  // 300 points at 150 dpi are 625 rows, which is three bands, so the comparison covers more than
  // one image.
  ASSERT_GT(sink.images().size(), 1u);
  // This save has to come before the loop, which replaces the streams in the same document.
  auto compressed = save_pdf_for_edit(*f.doc);
  ASSERT_TRUE(compressed);
  // The same document with every image stored plain, left for the save to compress.
  for (const FlattenedImage& image : sink.images()) {
    auto plain = decoded_stream_content(f.doc->reference(image.object));
    ASSERT_TRUE(plain);
    // `Decoded` marks the bytes as unfiltered, which leaves the compression to the next save. The
    // two files must then match byte for byte.
    ASSERT_TRUE(f.doc->set_stream_bytes(image.object.number, *plain, ppdf::StreamBytes::Decoded));
  }
  auto saved = save_pdf_for_edit(*f.doc);
  ASSERT_TRUE(saved);
  EXPECT_EQ(*compressed, *saved);
}

// Forwards to the flatten sink and asks to cancel once band `after` has been delivered.
class CancelAfter final : public BandSink<PdfEditError> {
 public:
  CancelAfter(FlattenSink& sink, ExportProgress& progress, std::uint32_t after)
      : sink_(sink), progress_(progress), after_(after) {}
  // Passes the band on before asking to cancel, so band `after` is still stored and the sink
  // refuses the following one. The band number is its first row divided by the tile size of 256.
  std::expected<BandStep, PdfEditError> on_band(const BandPlanes& band) override {
    // Counts refused bands too, because it runs before the sink answers.
    ++calls;
    auto step = sink_.on_band(band);
    if (band.first_row / 256 == after_) progress_.cancel_requested = true;
    return step;
  }
  int calls = 0;

 private:
  FlattenSink& sink_;
  ExportProgress& progress_;
  std::uint32_t after_;
};

TEST(FlattenSink, CancelAfterBandFourFailsBandFiveAndKeepsInk0ToInk4) {
  const RecordedPage page = filled_page(kA4Width, kA4Height, pairs({{3, 1.0f}}));
  Flatten f(page, 300);
  ExportProgress progress;
  progress.page_total = 3;
  FlattenSink sink(f.target({0, 0, kA4Width, kA4Height}), FlattenProgress{progress, 2, 3});
  CancelAfter cancel(sink, progress, 4);
  // Taken after the fixture has made its own objects, so the later difference counts only what the
  // render adds.
  const std::uint32_t first_object = f.doc->next_object_number();
  std::atomic<bool> pattern_limit{false};
  // The band renderer gets the wrapping sink in place of the flatten sink, so each band passes
  // through `CancelAfter`.
  RenderInput input{
      &page.display_list, 1, 4, kA4Width, kA4Height, flatten_options(300), std::nullopt,
      &pattern_limit};
  auto result = render_bands(input, cancel);
  ASSERT_FALSE(result);
  // The result's error is a variant. A refusal that comes from the sink is held as `PdfEditError`.
  const auto* error = std::get_if<PdfEditError>(&result.error());
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code, "cancelled");
  EXPECT_EQ(error->message, "Flattening cancelled. No output was written.");
  // Bands 0 to 4 are accepted and the sixth call, for band 5, is the one that fails.
  EXPECT_EQ(cancel.calls, 6);
  EXPECT_EQ(f.counter, 5u);
  EXPECT_EQ(f.doc->next_object_number(), first_object + 5);  // five image streams, no more
  EXPECT_EQ(f.xobjects.size(), 5u);
  EXPECT_TRUE(f.xobjects.get("Ink4").is_reference());
  EXPECT_TRUE(f.xobjects.get("Ink5").is_null());
  EXPECT_EQ(f.operations.size(), 20u);
  EXPECT_EQ(progress.current_page.load(), 3u);
  // The fraction is in millionths and is cut off, not rounded: 2 × 1000000 / 3 = 666666.
  EXPECT_EQ(progress.fraction.load(), 666666u);  // two of three pages done
}

// The fraction is measured against `total`, not `count`: index 1 of 2 with a total of 10 gives
// 100000. An index equal to the count reports 1000000, as does an empty run, which still shows
// page 1. An index past the count, 7 of 4, stays on page 4 with 750000.
TEST(FlattenSink, ProgressStepMatchesTheFlattenLoop) {
  struct Case {
    std::uint64_t index, count, total;
    std::uint64_t page;
    std::uint32_t fraction;
  } cases[] = {
      {0, 4, 4, 1, 0},      {2, 4, 4, 3, 500000},  {4, 4, 4, 4, 1000000},
      {7, 4, 4, 4, 750000}, {0, 0, 0, 1, 1000000}, {1, 2, 10, 2, 100000},
  };
  for (const Case& c : cases) {
    ExportProgress progress;
    progress.page_total = c.total;
    EXPECT_TRUE(report_flatten_progress(progress, c.index, c.count));
    EXPECT_EQ(progress.current_page.load(), c.page) << c.index << "/" << c.count;
    EXPECT_EQ(progress.fraction.load(), c.fraction) << c.index << "/" << c.count;
  }
  ExportProgress cancelled;
  cancelled.cancel_requested = true;
  // False tells the caller to stop.
  EXPECT_FALSE(report_flatten_progress(cancelled, 0, 1));
}

TEST(FlattenSink, SampleCountsThatCannotBeHeldAreImageTooLarge) {
  const RecordedPage page = filled_page(10, 10, pairs({{0, 1.0f}}));
  Flatten f(page, 72);
  FlattenSink sink(f.target({0, 0, 10, 10}));
  // (2^32 - 1) squared still fits 64 bits, so it is the second plane that makes the first case
  // overflow. The second case passes the arithmetic and fails only when memory is asked for.
  // AddressSanitizer by default ends the process on such a request, so that case is left out
  // there.
  struct Case {
    std::uint32_t width, rows;
    std::size_t planes;
  } cases[] = {
    {0xFFFFFFFFu, 0xFFFFFFFFu, 2},  // width × rows × planes passes 64 bits
#if !defined(__SANITIZE_ADDRESS__)
    {0xFFFFFFFFu, 0x10000u, 1},  // 2^48 bytes: fits the count, not the memory
#endif
  };
  for (const Case& c : cases) {
    BandPlanes band;
    band.planes.resize(c.planes);  // never read: the count is refused first
    band.width = c.width;
    band.rows = c.rows;
    auto step = sink.on_band(band);
    ASSERT_FALSE(step);
    EXPECT_EQ(step.error(), (PdfEditError{"image-too-large", "Too many ink samples."}));
  }
  // A refused band must leave no trace: no image number used up and no drawing operation without
  // its image.
  EXPECT_EQ(f.counter, 0u);
  EXPECT_TRUE(f.operations.empty());
}

}  // namespace
}  // namespace tunsel::pdf
