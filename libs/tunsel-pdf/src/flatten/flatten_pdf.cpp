/*
 * Replaces the content of selected pages with raster images and reports what changed. Two
 * documents are in play: the loaded one, which is edited and finally saved, and a render copy with
 * the same object numbers, from which pages are recorded. For each page the recording is rendered
 * into a sink that stores images in the edited document, and the drawing operations gathered there
 * then become the page's content. Saving comes last, so an error or a cancellation on the way
 * yields no output bytes. A dry run records and measures the pages but renders and saves nothing.
 */
#include "tunsel-pdf/flatten/flatten_pdf.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "platform/pdf/edit_document.h"
#include "platform/pdf/edit_object.h"
#include "platform/text/number_form.h"
#include "tunsel-pdf/content/content_encoder.h"
#include "tunsel-pdf/edit/color_labels.h"
#include "tunsel-pdf/edit/load_save.h"
#include "tunsel-pdf/edit/object_lookup.h"
#include "tunsel-pdf/edit/page_tree.h"
#include "tunsel-pdf/flatten/flatten_color_space.h"
#include "tunsel-pdf/flatten/flatten_sink.h"
#include "tunsel-pdf/flatten/printable_annotations.h"
#include "tunsel/page_geometry.h"
#include "tunsel/source_document.h"

namespace tunsel::pdf {
namespace {

namespace ppdf = platform::pdf;
using ppdf::EditDocument;
using ppdf::Object;
using ppdf::ObjectId;

// The largest unsigned 32-bit value, used as the bound for each side in pixels.
constexpr double kMaxSide = 4294967295.0;

PdfEditError write_failed(const ppdf::PdfError& error) {
  return PdfEditError{"write-failed", error.message};
}

PdfEditError cancelled() {
  return PdfEditError{"cancelled", "Flattening cancelled. No output was written."};
}

// The MediaBox of a page as the flatten reads it, on the page or up its Parent chain.
EditResult<Object> media_box(const EditDocument& doc, ObjectId page) {
  // The outer result reports a failed lookup, the inner optional an entry found nowhere on the
  // chain.
  auto box = lookup_inherited_entry(doc, page, "MediaBox");
  if (!box) return std::unexpected(box.error());
  if (!*box) return edit_failure("invalid-pdf", "Missing MediaBox.");
  return std::move(**box);
}

// The page dictionary itself (for change); the object library's refusal when it is none.
EditResult<Object> page_for_change(const EditDocument& doc, ObjectId page) {
  // The dictionary fetched here serves only as a check. Callers get a reference to the page, so
  // that their entries are set on the document's own object.
  if (auto dict = get_dictionary(doc, doc.reference(page)); !dict) {
    return std::unexpected(dict.error());
  }
  return doc.reference(page);
}

// The render copy: the document saved and parsed again (same numbers), each selected page
// showing its whole MediaBox unrotated, opened for recording.
EditResult<SourceDocument> render_copy(EditDocument& edit, const std::vector<ObjectId>& page_ids,
                                       const std::vector<std::size_t>& selected) {
  // The render copy needs another CropBox and Rotate than the output should have, so these are set
  // on a reparsed copy and the edited document keeps its own values.
  auto whole = edit.write_whole(false);
  if (!whole) return std::unexpected(write_failed(whole.error()));
  auto copy = EditDocument::open_bytes(
      std::make_shared<const std::vector<std::uint8_t>>(std::move(*whole)));
  if (!copy) return std::unexpected(edit_error_from_pdf_error(copy.error()));
  for (const std::size_t number : selected) {
    // Page numbers count from 1, the id list from 0. The id is valid in both documents because the
    // copy kept the numbers.
    const ObjectId id = page_ids[number - 1];
    auto box = media_box(edit, id);
    if (!box) return std::unexpected(box.error());
    auto page = page_for_change(*copy, id);
    if (!page) return std::unexpected(page.error());
    // The box belongs to the edited document and has to be carried over before the copy can hold
    // it; any reference inside it still fits, as the numbers agree.
    auto box_copy = copy->copy_keeping_numbers(*box);
    if (!box_copy) return std::unexpected(write_failed(box_copy.error()));
    // Both entries can be inherited from a Pages node, so they are written out on the page; merely
    // removing them could let an inherited value take effect. With the crop equal to the MediaBox
    // and no rotation, the pixels line up with the rectangle from raster_rect.
    for (auto status : {ppdf::set_entry(*page, "CropBox", *box_copy),
                        ppdf::set_entry(*page, "Rotate", ppdf::int_object(0))}) {
      if (!status) return std::unexpected(write_failed(status.error()));
    }
  }
  auto bytes = save_pdf_for_edit(*copy);
  if (!bytes) return std::unexpected(bytes.error());
  auto source = open_document(std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes)));
  if (!source) return edit_failure("invalid-pdf", source.error().message());
  return std::move(*source);
}

// The rectangle the raster covers, in default user space. The corners are taken
// by the smaller and the larger numbers: a box given upper-right first is the same box, and
// the recording normalised it too.
EditResult<Rect> raster_rect(const EditDocument& doc, ObjectId page) {
  auto box = media_box(doc, page);
  if (!box) return std::unexpected(box.error());
  if (!box->is_array()) {
    return std::unexpected(type_mismatch_error("Array", object_type_name(*box)));
  }
  if (box->size() != 4) return edit_failure("invalid-pdf", "MediaBox must have four coordinates.");
  double n[4];
  for (std::size_t i = 0; i < 4; ++i) {
    auto value = pdf_number(box->at(i));
    if (!value) return std::unexpected(value.error());
    n[i] = *value;
  }
  // A MediaBox of [612 792 0 0] becomes the rectangle 0, 0, 612, 792.
  return Rect{std::min(n[0], n[2]), std::min(n[1], n[3]), std::max(n[0], n[2]),
              std::max(n[1], n[3])};
}

// Works in doubles, so that huge sizes are compared rather than overflowing an integer. A Letter
// page of 612 by 792 points at 300 DPI gives 2550 by 3300, or 8,415,000 pixels. Part of a pixel
// counts as a whole one, and a product equal to max_pixels still passes.
EditResult<void> check_pixels(std::size_t number, double w, double h, const FlattenOptions& o) {
  const double cw = std::ceil(w * o.dpi / 72.0);
  const double ch = std::ceil(h * o.dpi / 72.0);
  const bool usable = std::isfinite(cw) && std::isfinite(ch) && cw > 0 && ch > 0 &&
                      cw <= kMaxSide && ch <= kMaxSide &&
                      !(cw * ch > static_cast<double>(o.max_pixels));
  if (usable) return {};
  return edit_failure("image-too-large",
                      fmt::format("Page {} exceeds max_pixels at {} DPI. Lower the DPI or raise "
                                  "max_pixels.",
                                  number, platform::text::shortest_decimal(o.dpi)));
}

// Called twice for a page, after recording and after rendering, so a warning raised in both stages
// is listed once. The same code on another page gets its own finding.
void add_warning_findings(const RecordWarningSet& warnings, std::uint64_t page,
                          std::vector<Finding>& findings) {
  for (const RecordWarning warning : warnings.codes()) {
    const std::string code(code_string(warning));
    const bool known = std::any_of(findings.begin(), findings.end(), [&](const Finding& f) {
      return f.page == page && f.code == code;
    });
    if (!known) findings.push_back(Finding{code, "warning", page, std::string(message(warning))});
  }
}

// The page's content replaced by the placement of its band images.
EditResult<void> replace_page_content(EditDocument& doc, ObjectId page_id, const Object& xobjects,
                                      const std::vector<ContentOperation>& operations) {
  auto content = encode_content_operations(operations);
  if (!content) return edit_failure("write-failed", content.error().message);
  // The new content goes into a fresh stream instead of over the old one, which other pages may
  // share.
  auto stream = doc.add_stream(
      doc.new_dict(), {reinterpret_cast<const std::uint8_t*>(content->data()), content->size()},
      ppdf::StreamBytes::Decoded);
  if (!stream) return std::unexpected(write_failed(stream.error()));
  auto page = page_for_change(doc, page_id);
  if (!page) return std::unexpected(page.error());
  // The new operations draw only the band images, so XObject is the one category the page still
  // needs. Writing Resources on the page itself also hides inherited ones, which
  // drop_document_structure relies on. Annots goes because the raster already shows the printable
  // annotations; left in place they would be painted a second time.
  const Object resources = doc.new_dict();
  for (auto status : {ppdf::set_entry(resources, "XObject", xobjects),
                      ppdf::set_entry(*page, "Contents", doc.reference(*stream)),
                      ppdf::set_entry(*page, "Resources", resources),
                      ppdf::remove_entry(*page, "Group"), ppdf::remove_entry(*page, "Annots")}) {
    if (!status) return std::unexpected(write_failed(status.error()));
  }
  return {};
}

// With every page flattened nothing interactive or structural is left to point at: the
// catalog's forms, layers and structure go, and so do the resources Pages nodes hand down.
EditResult<void> drop_document_structure(EditDocument& doc) {
  const Object catalog = doc.catalog();
  if (catalog.is_dict() && !catalog.is_stream()) {
    for (const char* key : {"AcroForm", "OCProperties", "StructTreeRoot", "MarkInfo"}) {
      if (auto removed = ppdf::remove_entry(catalog, key); !removed)
        return std::unexpected(write_failed(removed.error()));
    }
  }
  // Pages nodes are found by scanning all objects, not by walking the tree. Their Resources can go
  // only because each page has been given its own by then.
  for (const ObjectId id : doc.object_ids()) {
    const Object node = doc.reference(id);
    if (node.is_stream() || !node.is_dict() || !node.get("Type").is_name("Pages")) continue;
    if (auto removed = ppdf::remove_entry(node, "Resources"); !removed)
      return std::unexpected(write_failed(removed.error()));
  }
  return {};
}

// Adds the size of each image stream as it is stored, before decoding. An image whose raw stream
// cannot be read still counts as stored but adds no bytes.
void count_stored(const EditDocument& doc, const FlattenSink& sink, FlattenWork& work) {
  for (const FlattenedImage& image : sink.images()) {
    ++work.images_stored;
    if (auto raw = doc.reference(image.object).raw_stream(); raw) {
      work.stored_image_bytes += raw->size();
    }
  }
}

// Arguments shared by both entry points. It borrows the bytes and options, so they must outlive
// the run. Without progress the run cannot be cancelled, and without work nothing is counted.
struct FlattenRun {
  std::span<const std::uint8_t> bytes;
  const FlattenOptions& options;
  const RecordOptions& record;
  ExportProgress* progress = nullptr;
  FlattenWork* work = nullptr;
};

EditResult<PdfFixOutcome> flatten(const FlattenRun& run) {
  const FlattenOptions& options = run.options;
  // An infinite or NaN resolution is refused here, before any document is loaded.
  if (!std::isfinite(options.dpi) || !(options.dpi > 0) || options.max_pixels == 0) {
    return edit_failure("invalid-option", "DPI and max_pixels must be finite positive values.");
  }
  auto edit = load_pdf_for_edit(run.bytes);
  if (!edit) return std::unexpected(edit.error());
  const std::vector<ObjectId> page_ids = collect_page_ids(*edit);
  const std::vector<std::size_t> requested(options.pages.begin(), options.pages.end());
  auto selected = select_pages(requested, page_ids.size());
  if (!selected) return std::unexpected(selected.error());
  const std::uint64_t count = selected->size();

  // Must come before the page loop, since the copy has to show the pages as they were before their
  // content is replaced.
  auto source = render_copy(*edit, page_ids, *selected);
  if (!source) return std::unexpected(source.error());

  // Only the profiles and black point compensation are taken from the caller; annotation mode and
  // spot conversion are fixed for flattening. If the caller names no CMYK profile, the document's
  // output intent supplies it.
  RecordOptions record;
  record.cmyk_profile =
      run.record.cmyk_profile ? run.record.cmyk_profile : output_intent_profile(*edit);
  record.rgb_profile = run.record.rgb_profile;
  record.annotation_mode = 1;
  record.black_point_compensation = run.record.black_point_compensation;
  record.convert_spots = 0;
  RenderOptions render;
  render.dpi = options.dpi;
  render.tile_size = 256;
  render.aliasing_threshold = 1;
  render.antialias = true;
  render.simulate_overprint = true;

  PdfFixOutcome outcome;
  outcome.schema = "tunsel.flatten-pdf/1";
  PdfFixSummary& summary = outcome.summary;
  summary.dry_run = options.dry_run;
  summary.page_count = page_ids.size();
  summary.dpi = options.dpi;

  // Before each page the number of finished pages is reported, and a false answer cancels the run.
  // For three pages the reports are 0, 1 and 2 of 3, with 3 of 3 after the loop.
  for (std::uint64_t k = 0; k < count; ++k) {
    const std::size_t number = (*selected)[k];
    if (run.progress != nullptr && !report_flatten_progress(*run.progress, k, count)) {
      return std::unexpected(cancelled());
    }
    const ObjectId page_id = page_ids[number - 1];
    // Has to run before replace_page_content, which removes the page's Annots.
    auto annotations = collect_printable_annotations(*edit, page_id);
    if (!annotations) return std::unexpected(annotations.error());
    for (const std::string& subtype : annotations->skipped) {
      summary.findings.push_back(Finding{
          "annotation-skipped", "info", number,
          "A " + subtype + " annotation without an appearance paints nothing. It was left out."});
    }
    const auto geometry = page_geometry_at(*source, number - 1);
    if (!geometry) return edit_failure("page-range", "Missing page.");
    // Checked ahead of recording, so that an oversized page is refused before the costly work
    // starts.
    if (auto fits = check_pixels(number, geometry->width_pt, geometry->height_pt, options); !fits)
      return std::unexpected(fits.error());
    auto page = record_page(*source, number - 1, record);
    if (!page) return edit_failure("render-failed", page.error().message());
    add_warning_findings(page->warnings, number, summary.findings);

    const PixelSize size = page_pixel_size(page->width_pt, page->height_pt, options.dpi);
    PageChange change;
    change.page = number;
    change.annotations_flattened = annotations->count;
    change.width_px = size.width;
    change.height_px = size.height;
    summary.pages.push_back(change);
    // A dry run ends here for the page: sizes, annotation counts and recording warnings are known,
    // but warnings that arise only in rendering are not reported.
    if (options.dry_run) continue;

    auto rect = raster_rect(*edit, page_id);
    if (!rect) return std::unexpected(rect.error());
    // The space depends on the inks this page uses, so it is built anew for each page.
    auto space = rewrite_flatten_color_spaces(*edit, page->colorants);
    if (!space) return std::unexpected(space.error());
    // The dictionary, the operation list and the counter start afresh for each page. The sink
    // works on them by way of its target, and replace_page_content then attaches the first two to
    // the page, so rendering has to finish first.
    const Object xobjects = edit->new_dict();
    std::vector<ContentOperation> operations;
    std::uint32_t counter = 0;
    const std::optional<FlattenProgress> binding =
        run.progress != nullptr ? std::optional(FlattenProgress{*run.progress, k, count})
                                : std::nullopt;
    FlattenSink sink(
        FlattenTarget{*edit, *space, counter, xobjects, *rect, size.height, operations}, binding);
    auto warnings =
        render_page_for_flatten(*page, page->display_list.items.size(), render, std::nullopt, sink);
    if (!warnings) return std::unexpected(warnings.error());
    add_warning_findings(*warnings, number, summary.findings);
    if (run.work != nullptr) {
      ++run.work->pages_rendered;
      // One byte for each pixel and colorant: 2550 by 3300 with five inks adds 42,075,000. The
      // multiplication starts in 64 bits, so large pages do not overflow.
      run.work->sample_bytes += std::uint64_t{size.width} * size.height * page->colorants.size();
      count_stored(*edit, sink, *run.work);
    }
    if (auto replaced = replace_page_content(*edit, page_id, xobjects, operations); !replaced)
      return std::unexpected(replaced.error());
  }

  // With a partial selection the forms, layers and inherited resources stay, as the untouched
  // pages may still need them. In a dry run this step changes only the loaded document, which is
  // then discarded.
  if (count == page_ids.size()) {
    if (auto dropped = drop_document_structure(*edit); !dropped)
      return std::unexpected(dropped.error());
  }
  // Also true in a dry run, where it tells what a real run would change.
  summary.changed = count > 0;
  // Page 0 marks a finding about the whole document and not a single page.
  summary.findings.push_back(
      Finding{"page-rasterized", "info", 0,
              "Selected pages are opaque raster artwork. Text is no longer searchable; layers "
              "and interactive annotations on those pages are removed."});
  // The last chance to cancel: a false answer here still prevents the save, although all pages are
  // done.
  if (run.progress != nullptr && !report_flatten_progress(*run.progress, count, count)) {
    return std::unexpected(cancelled());
  }
  // The outcome goes back with its summary and findings, but its bytes are never filled.
  if (options.dry_run) return outcome;
  auto saved = save_pdf_for_edit(*edit);
  if (!saved) return std::unexpected(saved.error());
  outcome.bytes = std::move(*saved);
  return outcome;
}

}  // namespace

// Runs without progress reports and so to the end unless it fails. `work` may be null when the
// caller wants no counts.
EditResult<PdfFixOutcome> flatten_pdf_report_job(std::span<const std::uint8_t> bytes,
                                                 const FlattenOptions& options,
                                                 const RecordOptions& record, FlattenWork* work) {
  return flatten(FlattenRun{bytes, options, record, nullptr, work});
}

// Reports to `progress`, which may cancel the run between pages, and gathers no work counts.
EditResult<PdfFixOutcome> flatten_pdf_job(std::span<const std::uint8_t> bytes,
                                          const FlattenOptions& options,
                                          const RecordOptions& record, ExportProgress& progress) {
  return flatten(FlattenRun{bytes, options, record, &progress, nullptr});
}

}  // namespace tunsel::pdf
