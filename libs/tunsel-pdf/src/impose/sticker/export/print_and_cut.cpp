/*
 * Adds the cut lines to a finished print PDF as a spot color layer on its first page. The cut
 * paths become a new content stream, and the page's Contents and Resources are rebuilt around it
 * while the existing streams stay as they are. The names `CutContour` and `TunselCutOverprint`
 * link the drawing operators to the resources added later, so both places must change together.
 * The page is stored back before the document is compressed and written.
 */
#include <memory>

#include "impose/sticker/export/sheet_frame.h"
#include "impose/writer/pdf_objects.h"
#include "platform/pdf/edit_object.h"
#include "tunsel-pdf/content/content_encoder.h"
#include "tunsel-pdf/edit/object_lookup.h"
#include "tunsel-pdf/edit/page_tree.h"
#include "tunsel-pdf/impose/sticker/sheet_pdfs.h"

namespace tunsel::pdf::impose {

using namespace detail;
using platform::pdf::StreamBytes;

namespace {

using Failure = std::unexpected<std::string>;

// The resource dictionary under `key` as a direct copy (a reference to a dictionary followed),
// else a new empty one, with `name` set to `value`.
std::expected<Object, std::string> resource_with(const EditDocument& doc, const Object& resources,
                                                 std::string_view key, std::string_view name,
                                                 const Object& value) {
  // The caller writes the result over the whole category, so the entries already there have to be
  // carried along; otherwise the print content would lose the color spaces or graphics states it
  // names.
  Object out = doc.new_dict();
  if (auto own = dictionary_entry(resources, key)) {
    if (auto dict = resolve_object(doc, *own)) out = *dict;
  }
  if (auto set = put(out, name, value); !set) return Failure(set.error());
  return out;
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> write_print_and_cut_pdf(
    std::span<const std::uint8_t> print_pdf, const PackedSheet& sheet, const ArtworkAssets& artwork,
    const SourceAssets& sources) {
  // The bytes are copied because the document takes shared ownership of its input, while
  // `print_pdf` is a view of data the caller still needs.
  auto opened = EditDocument::open_bytes(
      std::make_shared<const std::vector<std::uint8_t>>(print_pdf.begin(), print_pdf.end()));
  if (!opened) return Failure("Failed to read print PDF: " + opened.error().message);
  EditDocument doc = std::move(*opened);
  const std::vector<ObjectId> pages = collect_page_ids(doc);
  if (pages.empty()) return Failure("The print PDF has no page");
  // The print page was laid out with the frame of this same sheet. Using it here too puts the cut
  // lines in register with the artwork.
  auto frame = sheet_frame(sheet);
  if (!frame) return Failure(std::move(frame.error()));

  // Selects the overprint state, the spot color at full tint and a 0.25 pt line with round joins
  // and caps. The q here and the Q after the paths keep these settings from leaking out of the cut
  // layer.
  std::vector<ContentOperation> ops{op("q"),
                                    {"gs", {content_name("TunselCutOverprint")}},
                                    {"CS", {content_name("CutContour")}},
                                    op("SCN", {1}),
                                    op("w", {0.25}),
                                    {"j", {content_int(1)}},
                                    {"J", {content_int(1)}}};
  if (auto drawn = draw_selected_pdf_cut_lines(ops, sheet, artwork, sources, frame->min_x,
                                               frame->min_y, frame->height);
      !drawn) {
    return Failure(std::move(drawn.error()));
  }
  ops.push_back(op("Q"));

  // The tint transform for devices without a `CutContour` ink: an exponential function from no ink
  // to full magenta. With N = 1 it is linear, so tint 1 gives CMYK 0 1 0 0 and tint 0.5 gives 0
  // 0.5 0 0.
  auto tint = pdf_dict(doc, {{"FunctionType", pdf_int(2)},
                             {"Domain", pdf_reals(doc, {0.0, 1.0})},
                             {"C0", pdf_reals(doc, {0.0, 0.0, 0.0, 0.0})},
                             {"C1", pdf_reals(doc, {0.0, 1.0, 0.0, 0.0})},
                             {"N", pdf_int(1)}});
  if (!tint) return Failure(tint.error());
  // A Separation space is an array in fixed order: family, colorant name, alternate space, tint
  // transform.
  Object space = doc.new_array();
  for (const Object& item :
       {pdf_name("Separation"), pdf_name("CutContour"), pdf_name("DeviceCMYK"), *tint}) {
    if (auto pushed = platform::pdf::push_item(space, item); !pushed) {
      return Failure(pushed.error().message);
    }
  }
  auto space_id = doc.add_object(space);
  if (!space_id) return Failure(space_id.error().message);
  // `OP` covers strokes and `op` fills. With overprint on, a cut line on its own plate does not
  // knock a gap into the artwork inks beneath it.
  auto state = pdf_dict(doc, {{"Type", pdf_name("ExtGState")},
                              {"OP", platform::pdf::bool_object(true)},
                              {"op", platform::pdf::bool_object(true)},
                              {"OPM", pdf_int(1)}});
  if (!state) return Failure(state.error());
  auto state_id = doc.add_object(*state);
  if (!state_id) return Failure(state_id.error().message);
  auto encoded = encode_content_operations(ops);
  if (!encoded) return Failure("Failed to encode cut paths: " + encoded.error().message);
  const auto* data = reinterpret_cast<const std::uint8_t*>(encoded->data());
  // Added uncompressed; `compress_plain_streams` packs it before the document is written.
  auto cut = doc.add_stream(doc.new_dict(), std::span(data, encoded->size()), StreamBytes::Decoded);
  if (!cut) return Failure(cut.error().message);

  auto object = get_object_checked(doc, doc.reference(pages.front()));
  if (!object) return Failure(object.error().message);
  auto page = resolve_object(doc, *object);
  if (!page) return Failure("The print PDF's page is not a dictionary");
  // Contents may be one stream or an array of them, direct or behind a reference, and the result
  // is always one flat array. A reference 5 0 R becomes [5 0 R, cut], and an array [5 0 R, 6 0 R]
  // becomes [5 0 R, 6 0 R, cut]. A single stream is kept as its reference, since a stream cannot
  // be a direct array item.
  Object contents = doc.new_array();
  if (auto own = dictionary_entry(*page, "Contents")) {
    auto followed = own->is_reference() ? follow_reference(doc, *own) : std::optional<Object>(*own);
    if (followed && followed->is_array()) {
      for (std::size_t i = 0; i < followed->size(); ++i) {
        if (auto pushed = platform::pdf::push_item(contents, followed->at(i)); !pushed) {
          return Failure(pushed.error().message);
        }
      }
    } else if (auto pushed = platform::pdf::push_item(contents, *own); !pushed) {
      return Failure(pushed.error().message);
    }
  }
  // The cut stream goes last so that it paints over the artwork.
  if (auto pushed = platform::pdf::push_item(contents, doc.reference(*cut)); !pushed) {
    return Failure(pushed.error().message);
  }
  // Resources may be inherited from a parent in the page tree. The result is set on the page
  // itself, where it hides the inherited entry, so it must hold the complete dictionary and not
  // just the two changed categories.
  Object resources = inherited_page_entry(doc, *page, "Resources").value_or(doc.new_dict());
  auto spaces = resource_with(doc, resources, "ColorSpace", "CutContour", doc.reference(*space_id));
  if (!spaces) return Failure(spaces.error());
  auto states =
      resource_with(doc, resources, "ExtGState", "TunselCutOverprint", doc.reference(*state_id));
  if (!states) return Failure(states.error());
  for (auto [key, value] : {std::pair{"ColorSpace", *spaces}, std::pair{"ExtGState", *states}}) {
    if (auto set = put(resources, key, value); !set) return Failure(set.error());
  }
  if (auto set = put(*page, "Contents", contents); !set) return Failure(set.error());
  if (auto set = put(*page, "Resources", resources); !set) return Failure(set.error());
  // Stored under the page's own object number, so the page tree's reference to it stays valid.
  if (auto set = doc.set_object(pages.front().number, *page); !set) {
    return Failure(set.error().message);
  }
  auto fail = [](std::string_view message) {
    return Failure("Failed to serialize sticker print-and-cut PDF: " + std::string(message));
  };
  if (auto packed = doc.compress_plain_streams(0); !packed) return fail(packed.error().message);
  auto bytes = doc.write_whole(true);
  if (!bytes) return fail(bytes.error().message);
  return std::move(*bytes);
}

}  // namespace tunsel::pdf::impose
