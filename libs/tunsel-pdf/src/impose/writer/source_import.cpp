/*
 * Turns one source file into form XObjects inside the target document, which the imposition then
 * places. import_source_item picks the path by content type: a PDF yields one form slot per page,
 * an image a single form. On the PDF path the pages are normalized, the objects are copied once
 * under new numbers, and each used page is cropped, turned and given its bleed in that order. On
 * the image path the original file is embedded when asked for and possible, and decoded pixels
 * serve otherwise. Failures travel up as strings, and the first one ends the import.
 */
#include "tunsel-pdf/impose/source_import.h"

#include <cmath>
#include <utility>

#include "pdf_objects.h"
#include "renumbered_copy.h"
#include "tunsel-pdf/content/content_encoder.h"
#include "tunsel-pdf/content/content_tokenizer.h"
#include "tunsel-pdf/content/page_contents.h"
#include "tunsel-pdf/edit/normalize.h"
#include "tunsel-pdf/edit/object_lookup.h"
#include "tunsel-pdf/edit/page_boxes.h"
#include "tunsel-pdf/edit/page_tree.h"
#include "tunsel-pdf/edit/placed_content_bounds.h"
#include "tunsel-pdf/impose/image_source.h"
#include "tunsel-pdf/impose/original_image.h"
#include "tunsel-pdf/impose/source_geometry.h"

namespace tunsel::pdf::impose {

using namespace detail;
using platform::pdf::StreamBytes;

namespace {

// The gap between 1.0 and the next double, so comparisons against it forgive a rounding error and
// nothing larger.
constexpr double kEpsilon = 2.220446049250313e-16;
using Failure = std::unexpected<std::string>;

// A printing annotation: an integer F with Print set and Hidden clear, and an appearance.
bool has_printing_annotation(const EditDocument& doc, const Object& page) {
  // An annotation that cannot be resolved is passed over; only the lack of a usable array ends the
  // search early with false.
  auto annots = dictionary_entry(page, "Annots");
  if (!annots) return false;
  auto list = follow_reference(doc, *annots);
  if (!list || !list->is_array()) return false;
  for (std::size_t i = 0; i < list->size(); ++i) {
    auto annot = resolve_object(doc, list->at(i));
    if (!annot) continue;
    auto flags = dictionary_entry(*annot, "F");
    // F is not followed through a reference: an indirect F counts as not printing.
    if (!flags || flags->is_reference() || !flags->is_int()) continue;
    // F 4 passes, while F 6 (print and hidden) and F 0 do not.
    const std::int64_t f = *flags->as_int();
    if ((f & 4) != 0 && (f & 2) == 0 && dictionary_entry(*annot, "AP")) return true;
  }
  return false;
}

// Compares the box that the preference order selects with the area the content really covers. A
// page whose boxes or bounds cannot be worked out is reported as not distrusted, and so is one
// where the choice falls back to the MediaBox.
bool page_box_is_distrusted(const EditDocument& doc, ObjectId page,
                            std::span<const PageBoxKind> kinds) {
  using enum PageBoxKind;
  auto reference = page_box(doc, page, std::array{MediaBox, CropBox});
  if (!reference) return false;
  auto chosen = choose_geometry_box(doc, page, kinds, reference->second);
  if (!chosen || chosen->first == MediaBox) return false;
  auto bounds = placed_content_bounds(doc, page);
  if (!bounds) return false;
  // The bounds are two corners but PageBox takes an origin and a size: x from 10 to 110 becomes x
  // 10, width 100.
  return box_distrusted(chosen->second, PageBox{bounds->x0, bounds->y0, bounds->x1 - bounds->x0,
                                                bounds->y1 - bounds->y0});
}

// A page form holding the page's one content stream as it is stored (still compressed), so a
// page that needs no transform is not encoded and compressed again. Nothing when the page has
// several streams or the stream cannot be read.
std::optional<std::expected<ObjectId, std::string>> keep_encoded_content(
    EditDocument& target, const RenumberedCopy& copy, double width, double height,
    const Affine& matrix, const Object& resources, const std::optional<Object>& group,
    const std::optional<Object>& contents) {
  // The two layers of the result differ in meaning. An empty optional tells import_page_form to
  // encode the parsed operations instead, whereas an error inside it comes from adding the form
  // and fails the page.
  if (!contents) return std::nullopt;
  Object stream = *contents;
  // Only an array written directly in the page is unwrapped, and only with exactly one element,
  // because the raw bytes of several streams cannot simply be joined.
  if (!stream.is_reference() && stream.is_array()) {
    if (stream.size() != 1) return std::nullopt;
    stream = stream.at(0);
  }
  if (!stream.is_reference() || !stream.is_stream()) return std::nullopt;
  auto raw = stream.raw_stream();
  if (!raw) return std::nullopt;
  std::vector<Entry> filters;
  // The raw bytes are unreadable without these entries, so both must go along. They are converted
  // because they may refer to objects by their source numbers; if that fails the shortcut is given
  // up rather than storing bytes with a missing filter.
  for (const char* key : {"Filter", "DecodeParms"}) {
    const Object value = stream.get(key);
    if (value.is_null()) continue;
    auto converted = copy.convert(value);
    if (!converted) return std::nullopt;
    filters.push_back({key, *converted});
  }
  return add_encoded_form(target, width, height, matrix, resources, group, filters, *raw);
}

std::expected<PlacedForm, std::string> import_page_form(
    EditDocument& target, const EditDocument& source, const RenumberedCopy& copy, ObjectId page,
    const ImpositionJob& job, std::span<const PageBoxKind> kinds, ContentDecodeBudget& budget) {
  // Geometry is worked out twice: this pass finds the size of the placed box, and the second one
  // runs with that size set in the job.
  auto first = source_page_geometry(source, page, job, kinds);
  if (!first) return Failure(std::move(first.error()));
  // A private copy, so that the size and bleed type set for this page do not carry over to the
  // next one.
  ImpositionJob page_job = job;
  // Content-aware bleed works on pixels, so PDF pages take the mirrored kind. The replacement
  // reaches the second geometry pass and make_bleed_form, but kinds was chosen by the caller from
  // the original type.
  if (page_job.bleed_type == BleedType::ContentAwareFast) {
    page_job.bleed_type = BleedType::TwoMmMirror;
  }
  const double pw = first->placed.width, ph = first->placed.height;
  // The job wants the size as seen after turning: a 200 x 300 page in a rotated job is set as 300
  // x 200.
  if (job.items_rotated) {
    page_job.set_source_size(ph, pw);
  } else {
    page_job.set_source_size(pw, ph);
  }
  auto geometry = source_page_geometry(source, page, page_job, kinds);
  if (!geometry) return Failure(std::move(geometry.error()));

  auto object = get_object_checked(source, source.reference(page));
  if (!object) return Failure("Failed to read source page: " + object.error().message);
  auto dict = resolve_object(source, *object);
  if (!dict) return Failure("Source page is not a dictionary");

  // Resources may come from a parent node of the page tree, while Group is read from the page
  // alone. A page with no Resources at all gets an empty dictionary.
  Object resources = target.new_dict();
  if (auto inherited = inherited_page_entry(source, *dict, "Resources")) {
    auto converted = copy.convert(*inherited);
    if (!converted) return Failure(converted.error());
    resources = *converted;
  }
  std::optional<Object> group;
  if (auto own = dictionary_entry(*dict, "Group")) {
    auto converted = copy.convert(*own);
    if (!converted) return Failure(converted.error());
    group = *converted;
  }

  std::string bytes;
  // Without Contents the bytes stay empty and the page still goes through the steps below.
  if (auto contents = dictionary_entry(*dict, "Contents")) {
    if (auto gathered = gather_page_contents(source, *contents, bytes, budget); !gathered) {
      return Failure("Failed to decode source page content: " + gathered.error().message);
    }
  }
  // Parsing comes before the choice of branch, so content that cannot be parsed fails the page
  // even where its stored stream could have been kept.
  auto operations = parse_page_content(bytes);
  if (!operations) {
    return Failure("Failed to decode source page content: " + operations.error().message);
  }

  const Affine& t = geometry->transform;
  // Separates a pure shift from the rest. With [1 0 0 1 10 20] unit and moved hold, and the shift
  // is written into the content; the identity, a scale or a quarter turn goes into the form as its
  // matrix, which leaves the stored stream usable.
  const bool unit = std::abs(t.a - 1) <= kEpsilon && std::abs(t.d - 1) <= kEpsilon &&
                    std::abs(t.b) <= kEpsilon && std::abs(t.c) <= kEpsilon;
  const bool moved = std::abs(t.e) > kEpsilon || std::abs(t.f) > kEpsilon;
  // A default std::expected holds a value, not an error, so every branch has to assign form for
  // the check after them to mean anything.
  std::expected<ObjectId, std::string> form;
  if (unit && moved) {
    std::vector<ContentOperation> wrapped;
    // Room for the three operations added around the page's own: q, the matrix and Q. The pair
    // keeps the shift from outlasting the content.
    wrapped.reserve(operations->size() + 3);
    wrapped.push_back(op("q"));
    wrapped.push_back(op_matrix(t));
    for (ContentOperation& operation : *operations) wrapped.push_back(std::move(operation));
    wrapped.push_back(op("Q"));
    auto encoded = encode_content_operations(wrapped);
    if (!encoded)
      return Failure("Failed to encode source page content: " + encoded.error().message);
    form = add_form(target, geometry->frame_width, geometry->frame_height, std::nullopt, resources,
                    group, *encoded);
  } else if (auto kept =
                 keep_encoded_content(target, copy, geometry->frame_width, geometry->frame_height,
                                      t, resources, group, dictionary_entry(*dict, "Contents"))) {
    // The content goes into the form unchanged: the bytes it splits into are the ones an
    // encoding of its operations would give a reader.
    form = *kept;
  } else {
    // Reached when the stream could not be kept, for example with several content streams or none.
    auto encoded = encode_content_operations(*operations);
    if (!encoded)
      return Failure("Failed to encode source page content: " + encoded.error().message);
    form = add_form(target, geometry->frame_width, geometry->frame_height, t, resources, group,
                    *encoded);
  }
  if (!form) return Failure(form.error());

  const PageBox& placed = geometry->placed;
  // Clips to the placed size, then shifts the box's corner to the origin: with the box at (10, 20)
  // the cm operands end in -10 -20. The clip comes first because its rectangle is already in
  // shifted coordinates. Subtracting from 0.0 instead of negating avoids a negative zero when the
  // corner is at 0.
  const std::vector<ContentOperation> wrapper{
      op("q"), op("re", {0, 0, placed.width, placed.height}),          op("W"),      op("n"),
      op("q"), op("cm", {1, 0, 0, 1, 0.0 - placed.x, 0.0 - placed.y}), op_do("Src"), op("Q"),
      op("Q")};
  auto processed =
      make_processed_form(target, *form, placed.width, placed.height, wrapper, geometry->trim);
  if (!processed) return Failure(processed.error());
  // Turning follows the crop and precedes the bleed, so the bleed is made with page_job, whose
  // size is already the turned one.
  auto turned = make_rotated_form(target, *processed, job.items_rotated);
  if (!turned) return Failure(turned.error());
  return make_bleed_form(target, *turned, page_job);
}

// The result keeps one slot per source page, used or not, so that slot i belongs to page i + 1.
std::expected<ImportedSource, std::string> import_pdf(EditDocument& target,
                                                      const ImpositionJob& job,
                                                      std::span<const std::uint8_t> bytes,
                                                      const PageUse& placed) {
  std::vector<bool> used;
  auto source = normalize_source_pages(
      bytes, BoxOrigin::MovedToZero,
      [&](std::size_t count) -> std::expected<std::vector<bool>, std::string> {
        // The caller learns the page count here and answers with the pages it will place. The
        // answer is kept in used as well, since the loop that builds the forms needs it after
        // normalization is over.
        auto asked = placed(count);
        if (asked) used = *asked;
        return asked;
      });
  if (!source) return Failure(std::move(source.error()));
  const std::vector<ObjectId> pages = collect_page_ids(*source);
  if (pages.empty()) return Failure("Source PDF contains no pages");
  const std::array<PageBoxKind, 5> kinds = box_preference(job.bleed_type);

  // One copy serves the catalog entries and all pages; each convert call below goes through it to
  // reach the new object numbers.
  auto copy = RenumberedCopy::copy_all(*source, target);
  if (!copy) return Failure(std::move(copy.error()));

  ImportedSource out;
  out.page_count = pages.size();
  // These entries are optional extras: one that cannot be converted is left out and the import
  // goes on, unlike a page's Resources or Group.
  if (auto catalog = resolve_object(*source, source->trailer().get("Root"))) {
    if (auto oc = dictionary_entry(*catalog, "OCProperties")) {
      if (auto converted = copy->convert(*oc)) out.oc_properties = *converted;
    }
    if (auto intents = dictionary_entry(*catalog, "OutputIntents")) {
      if (auto converted = copy->convert(*intents)) out.output_intents = *converted;
    }
  }

  // Runs over unused pages too, so both lists describe the whole source. They hold page numbers
  // counted from 1, in ascending order.
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const std::uint64_t n = i + 1;
    if (auto dict = resolve_object(*source, source->reference(pages[i]))) {
      if (has_printing_annotation(*source, *dict)) out.annotation_pages.push_back(n);
    }
    if (page_box_is_distrusted(*source, pages[i], kinds)) out.distrusted_pages.push_back(n);
  }

  out.forms.reserve(pages.size());
  // One decode budget for all pages: many small bombs cannot add up.
  ContentDecodeBudget budget;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    // An answer shorter than the page count leaves the remaining pages unused. With three pages
    // and {true, false}, only slot 0 gets a form; the empty slots keep later indexes in step.
    if (i >= used.size() || !used[i]) {
      out.forms.emplace_back();  // never drawn
      continue;
    }
    auto form = import_page_form(target, *source, *copy, pages[i], job, kinds, budget);
    if (!form) return Failure(std::move(form.error()));
    out.forms.push_back(*form);
  }
  return out;
}

// Points of `pixels` at the file's own resolution, 300 dpi when it states none.
std::pair<double, double> image_size_pt(std::span<const std::uint8_t> bytes,
                                        std::string_view content_type, std::uint32_t width,
                                        std::uint32_t height) {
  double dx = 300, dy = 300;
  if (auto header = read_image_header(bytes, content_type)) {
    // Both resolutions must be finite and positive, or the default replaces both; one good axis is
    // not combined with a default, which would distort the image.
    if (std::isfinite(header->dpi_x) && header->dpi_x > 0 && std::isfinite(header->dpi_y) &&
        header->dpi_y > 0) {
      dx = header->dpi_x;
      dy = header->dpi_y;
    }
  }
  // 600 pixels at 300 dpi give 600 * 72 / 300 = 144 points.
  return {width * 72.0 / dx, height * 72.0 / dy};
}

std::expected<ObjectId, std::string> write_image_object(EditDocument& target,
                                                        const ImageItem& item) {
  auto dict = pdf_dict(target, {{"Type", pdf_name("XObject")},
                                {"Subtype", pdf_name("Image")},
                                {"Width", pdf_int(item.width_px)},
                                {"Height", pdf_int(item.height_px)},
                                {"BitsPerComponent", pdf_int(item.bits)},
                                {"ColorSpace", pdf_name(item.rgb ? "DeviceRGB" : "DeviceGray")}});
  if (!dict) return Failure(dict.error());
  // JPEG data is stored as it came and needs its filter named; other data is plain samples, which
  // the Decoded mark tells the document.
  const bool jpeg = item.kind == ImageItemKind::Jpeg;
  if (jpeg) {
    if (auto set = put(*dict, "Filter", pdf_name("DCTDecode")); !set) return Failure(set.error());
  }
  auto id = target.add_stream(*dict, item.data, jpeg ? StreamBytes::Encoded : StreamBytes::Decoded);
  if (!id) return Failure(id.error().message);
  return *id;
}

// Builds a raster enlarged by the bleed and, when originals are wanted, lays the untouched file
// over its middle, so that only the border shows generated pixels.
std::expected<ImportedSource, std::string> import_content_aware_image(
    EditDocument& target, ImpositionJob& job, std::span<const std::uint8_t> bytes,
    std::string_view content_type, const ImposeFlags& flags) {
  auto pixels = image_item_pixels(bytes, content_type);
  if (!pixels) return Failure(std::move(pixels.error()));
  ImportedSource out;
  out.page_count = 1;
  std::optional<ImagePlacement> original;
  if (flags.original_images) {
    if (auto kept = embed_original_image(target, bytes, content_type)) {
      // The pixels are not turned yet, so in a rotated job the item's sides are swapped to match
      // them.
      const double item_w = job.items_rotated ? job.item_height_pt : job.item_width_pt;
      const double item_h = job.items_rotated ? job.item_width_pt : job.item_height_pt;
      const double bx =
          static_cast<double>(item_bleed_pixels(pixels->width_px, job.bleed_pt, item_w));
      const double by =
          static_cast<double>(item_bleed_pixels(pixels->height_px, job.bleed_pt, item_h));
      const double w = pixels->width_pt, h = pixels->height_pt;
      // Converts the bleed from pixels to points by the image's own scale: 30 pixels of an image
      // 600 wide and 144 points across give 7.2. The lower limit of 1 prevents a division by zero.
      const double ox = bx * w / std::max<std::uint32_t>(pixels->width_px, 1);
      const double oy = by * h / std::max<std::uint32_t>(pixels->height_px, 1);
      original = ImagePlacement{kept->object, {w, 0, 0, h, ox, oy}};
    } else {
      out.image_converted = true;
    }
  }
  // Takes over the pixels, so the sizes for the original's placement have to be read before this
  // call.
  auto grown = content_aware_item_bleed(std::move(*pixels), job);
  if (!grown) return Failure(std::move(grown.error()));
  auto raster = write_image_object(target, *grown);
  if (!raster) return Failure(raster.error());
  // An image fills the unit square, so each matrix scales it to its size in points. The raster is
  // listed first, the original after it with its offset.
  std::vector<ImagePlacement> placements{
      {*raster, {grown->width_pt, 0, 0, grown->height_pt, 0, 0}}};
  if (original) placements.push_back(*original);
  auto form = make_image_item_form(target, job, placements, grown->width_pt, grown->height_pt);
  if (!form) return Failure(std::move(form.error()));
  out.forms.push_back(*form);
  return out;
}

std::expected<ImportedSource, std::string> import_image(EditDocument& target, ImpositionJob& job,
                                                        std::span<const std::uint8_t> bytes,
                                                        std::string_view content_type,
                                                        const ImposeFlags& flags) {
  if (job.bleed_type == BleedType::ContentAwareFast) {
    return import_content_aware_image(target, job, bytes, content_type, flags);
  }
  ImportedSource out;
  out.page_count = 1;
  // When the original cannot be embedded, the image is marked as converted and falls through to
  // decoding. Without the flag it is decoded unmarked.
  if (flags.original_images) {
    if (auto kept = embed_original_image(target, bytes, content_type)) {
      const auto [w, h] = image_size_pt(bytes, content_type, kept->width, kept->height);
      const ImagePlacement placement{kept->object, {w, 0, 0, h, 0, 0}};
      auto form = make_image_item_form(target, job, std::span(&placement, 1), w, h);
      if (!form) return Failure(std::move(form.error()));
      out.forms.push_back(*form);
      return out;
    }
    out.image_converted = true;
  }
  // The size comes from the decoder here, not from image_size_pt as for an embedded original.
  auto item = decode_image_item(bytes, content_type);
  if (!item) return Failure(std::move(item.error()));
  auto image = write_image_object(target, *item);
  if (!image) return Failure(image.error());
  const ImagePlacement placement{*image, {item->width_pt, 0, 0, item->height_pt, 0, 0}};
  auto form =
      make_image_item_form(target, job, std::span(&placement, 1), item->width_pt, item->height_pt);
  if (!form) return Failure(std::move(form.error()));
  out.forms.push_back(*form);
  return out;
}

}  // namespace

std::expected<ImportedSource, std::string> import_source_item(
    EditDocument& target, ImpositionJob& job, std::span<const std::uint8_t> bytes,
    std::string_view content_type, const ImposeFlags& flags, const PageUse& placed) {
  // The match is exact, so any other string, even one with parameters after the type, takes the
  // image path. The placed callback matters only for PDFs, the flags only for images.
  if (content_type == "application/pdf") return import_pdf(target, job, bytes, placed);
  return import_image(target, job, bytes, content_type, flags);
}

}  // namespace tunsel::pdf::impose
