/*
 * Turns a stream of the source into rewritten content and, on most paths, into a new object of the
 * output. A form runs in a child interpreter of its caller; an appearance, or a stream handed in
 * with a given state, runs in a child that takes its transform, line width, miter limit and
 * knockout from that state. Either way the decoded bytes go through rewrite_content_stream, and
 * the copy is stored from the source dictionary with the new resources. The first error ends the
 * work and is passed back, so callers must check each result before using it.
 */
#include "fix/stream_rewriting.h"

#include <span>
#include <vector>

#include <zlib.h>

#include "platform/pdf/rewrite_device.h"
#include "tunsel-pdf/content/content_lookups.h"
#include "tunsel-pdf/content/edit_resource_document.h"
#include "tunsel-pdf/content/resource_entries.h"
#include "tunsel-pdf/edit/decoded_stream.h"
#include "tunsel-pdf/edit/object_lookup.h"
#include "tunsel-pdf/edit/page_tree.h"

namespace tunsel::pdf::fix {
namespace {

using platform::pdf::Object;

// Rewritten content from this size on is compressed when it is added.
constexpr std::size_t kFastCompressionBytes = std::size_t{1} << 20;
constexpr int kFastCompressionLevel = 3;

// The decoding draws on context.decode_budget, so this can fail for a stream that is otherwise
// sound. The bytes are copied into a string because the rewriter reads its content as text.
EditResult<std::string> decoded(EditContext& context, const Object& stream) {
  auto bytes = decoded_stream_content(stream, context.decode_budget);
  if (!bytes) return std::unexpected(bytes.error());
  return std::string(bytes->begin(), bytes->end());
}

PdfEditError write_failed(const platform::pdf::PdfError& error) {
  return PdfEditError{"write-failed", error.message};
}

// The corners of a four-entry array in its order, as the page helpers read numbers.
EditResult<Rect> four_numbers(const Object& array) {
  // The caller must have checked that the array has four entries, since the size is not looked at
  // here. The first entry that is not a number fails the whole rectangle.
  double out[4];
  for (std::size_t i = 0; i < 4; ++i) {
    auto v = pdf_number(array.at(i));
    if (!v) return std::unexpected(v.error());
    out[i] = *v;
  }
  return Rect{out[0], out[1], out[2], out[3]};
}

}  // namespace

// Also serves plain dictionaries: own_resources passes a resolved Resources dictionary through it.
// Entries keep their order, and one value that cannot be converted fails the whole dictionary
// rather than being dropped.
EditResult<ContentDict> stream_dictionary(const Object& stream) {
  const Object dict = stream.resolve();
  ContentDict out;
  out.reserve(dict.size());
  for (std::size_t i = 0; i < dict.size(); ++i) {
    auto value = content_object_from(dict.value_at(i));
    if (!value) return std::unexpected(value.error());
    out.push_back(ContentEntry{dict.key_at(i), std::move(*value)});
  }
  return out;
}

EditResult<std::uint32_t> add_plain_stream(EditContext& context, const ContentDict& dict,
                                           std::string_view content) {
  // Large content is compressed here at one of zlib's fast levels: the save compresses what is
  // left plain more thoroughly, which on megabytes of path operations costs about twice as long
  // for a tenth less.
  std::vector<std::uint8_t> packed;
  // The limit itself counts as large: 1,048,576 bytes are compressed, 1,048,575 are left plain.
  // From here on an empty `packed` means "write the content plain".
  if (content.size() >= kFastCompressionBytes) {
    uLongf size = compressBound(static_cast<uLong>(content.size()));
    packed.resize(size);
    if (compress2(packed.data(), &size, reinterpret_cast<const Bytef*>(content.data()),
                  static_cast<uLong>(content.size()), kFastCompressionLevel) == Z_OK) {
      // compressBound gave the worst case; compress2 has since put the real length in `size`.
      // Without this trim the stream would end in unused buffer bytes.
      packed.resize(size);
    } else {
      // A failed compression is not an error: clearing the buffer sends the content down the plain
      // path.
      packed.clear();
    }
  }
  ContentDict entries = dict;
  // Filter is set just when the bytes really are compressed. `dict` must come without a Filter or
  // DecodeParms of its own, or plain content would be labelled as encoded.
  if (!packed.empty()) set_entry(entries, "Filter", content_name("FlateDecode"));
  auto object = edit_object_from(context.output, ContentObject{std::move(entries)});
  if (!object) return std::unexpected(object.error());
  auto id =
      packed.empty()
          ? context.output.add_stream(
                *object, {reinterpret_cast<const std::uint8_t*>(content.data()), content.size()},
                platform::pdf::StreamBytes::Decoded)
          : context.output.add_stream(*object, packed, platform::pdf::StreamBytes::Encoded);
  if (!id) return std::unexpected(write_failed(id.error()));
  return id->number;
}

EditResult<std::uint32_t> store_rewritten_stream(EditContext& context, const Object& used,
                                                 RewrittenStream rewritten) {
  auto dict = stream_dictionary(used);
  if (!dict) return std::unexpected(dict.error());
  // These three entries describe the source's stored bytes, not the new content. They have to go
  // before add_plain_stream, which may set a Filter of its own.
  remove_entry(*dict, "Filter");
  remove_entry(*dict, "DecodeParms");
  remove_entry(*dict, "Length");
  // Resources is written even if the source stream had none and used its caller's, so the copy no
  // longer depends on where it is drawn.
  set_entry(*dict, "Resources", ContentObject{std::move(rewritten.resources)});
  return add_plain_stream(context, *dict, rewritten.content);
}

EditResult<ContentDict> own_resources(const EditContext& context, const Object& stream,
                                      ContentDict fallback) {
  // A null stream is allowed: a Type 3 glyph without a font reference passes one, and the fallback
  // then stands. Calls can be chained this way, the result for the font being the fallback for its
  // glyph procedure.
  if (stream.is_null()) return fallback;
  const auto stored = dictionary_entry(stream.resolve(), "Resources");
  if (!stored) return fallback;
  auto resolved = get_dictionary(context.source, *stored);
  if (!resolved) return std::unexpected(resolved.error());
  auto converted = stream_dictionary(*resolved);
  if (!converted) return std::unexpected(converted.error());
  return std::move(*converted);
}

// Must be given the same stream and a matching fallback as own_resources, so that the interpreter
// and the writer look names up in the same place. Unlike there, an entry that is not a dictionary
// is no error here but yields the fallback.
Object own_interpreter_resources(const Object& stream, const Object& fallback) {
  if (stream.is_null()) return fallback;
  Object own = stream.get("Resources");
  return own.is_dict() ? own : fallback;
}

EditResult<std::uint32_t> rewrite_form_xobject(EditContext& context, const Object& form,
                                               ContentDict fallback_resources,
                                               const Object& fallback_interpreter,
                                               const platform::pdf::Interpreter& caller,
                                               const UsePlace& place, ContentDict parameters) {
  auto matrix = read_pdf_matrix(form.resolve());
  if (!matrix) return std::unexpected(matrix.error());
  auto resources = own_resources(context, form, std::move(fallback_resources));
  if (!resources) return std::unexpected(resources.error());
  const Object interpreter_resources = own_interpreter_resources(form, fallback_interpreter);
  auto content = decoded(context, form);
  if (!content) return std::unexpected(content.error());
  // The device is declared before the child that draws into it, so it is destroyed after it. The
  // same pair must go to rewrite_content_stream, which works from what the child reports to this
  // device.
  platform::pdf::RewriteDevice device;
  // Matrix applies first, then the base: with a Matrix that moves by 10 and a base that scales by
  // 2, x = 1 lands at 22. The stored copy keeps its Matrix entry, so this affects just the
  // transform the content is interpreted under.
  auto child = caller.child(device, compose(*matrix, place.base), place.inherit_state);
  auto rewritten =
      rewrite_content_stream(context, *content, std::move(*resources), interpreter_resources,
                             *child, device, std::move(parameters));
  if (!rewritten) return std::unexpected(rewritten.error());
  return store_rewritten_stream(context, form, std::move(*rewritten));
}

EditResult<RewrittenStream> rewrite_stream_in_state(EditContext& context, const Object& stream,
                                                    ContentDict resources,
                                                    const Object& interpreter_resources,
                                                    const platform::pdf::Interpreter& origin,
                                                    DrawState state) {
  platform::pdf::RewriteDevice device;
  // Nothing is inherited from `origin`, so whatever matters must be in `state`. Its ctm has to
  // include the stream's Matrix already, because Matrix is not read here.
  auto child = origin.child(device, state.ctm, false);
  child->set_line_width(state.line_width);
  child->set_miter_limit(state.miter_limit);
  // Knockout comes from the parameters, so that the interpreter agrees with the dictionary handed
  // on below. If TK is absent or not a direct boolean, the child keeps its own setting. The lookup
  // points into state.parameters and must finish before they are moved.
  if (const ContentObject* knockout = find_entry(state.parameters, "TK")) {
    if (const bool* value = std::get_if<bool>(&knockout->value))
      child->mutable_state().text_knockout = *value;
  }
  auto content = decoded(context, stream);
  if (!content) return std::unexpected(content.error());
  return rewrite_content_stream(context, *content, std::move(resources), interpreter_resources,
                                *child, device, std::move(state.parameters));
}

namespace {

EditResult<std::uint32_t> rewrite_appearance_stream(EditContext& context, const Object& stream,
                                                    const ContentDict& fallback_resources,
                                                    const Object& fallback_interpreter,
                                                    const platform::pdf::Interpreter& origin,
                                                    const Affine& page_ctm,
                                                    const std::optional<Rect>& rect) {
  auto resources = own_resources(context, stream, fallback_resources);
  if (!resources) return std::unexpected(resources.error());
  const Object dict = stream.resolve();
  auto matrix = read_pdf_matrix(dict);
  if (!matrix) return std::unexpected(matrix.error());
  Affine transform = *matrix;
  const Object bbox = dict.get("BBox");
  // Without a usable Rect or a four-entry BBox, the Matrix alone places the appearance.
  if (rect && bbox.is_array() && bbox.size() == 4) {
    auto box = four_numbers(bbox);
    if (!box) return std::unexpected(box.error());
    const Rect mapped = transform_rect(*box, transform);
    const double bw = mapped.x1 - mapped.x0;
    const double bh = mapped.y1 - mapped.y0;
    // Written as negations so that a NaN size is refused along with zero, which would otherwise be
    // divided by below.
    if (!(bw > 0) || !(bh > 0)) {
      return edit_failure("unsupported-content",
                          "An annotation appearance has an empty bounding box.");
    }
    const auto& r = *rect;
    const double sx = (r.x1 - r.x0) / bw;
    const double sy = (r.y1 - r.y0) / bh;
    // Scales the mapped box to the Rect and moves its lower corner there. A box 0 0 100 50 in a
    // Rect 200 300 400 400 gives sx = sy = 2 and an offset of 200, 300, so corner 100, 50 lands on
    // 400, 400. The fit is not written to the copy, since a PDF viewer performs it when drawing;
    // it serves to measure widths at their size on the page.
    transform =
        compose(transform, Affine{sx, 0, 0, sy, r.x0 - sx * mapped.x0, r.y0 - sy * mapped.y0});
  }
  // An appearance does not continue the page's graphics state, so it starts from PDF's initial
  // line width of 1 and miter limit of 10.
  DrawState state{compose(transform, page_ctm), 1, 10, neutral_extgstate()};
  auto rewritten = rewrite_stream_in_state(context, stream, std::move(*resources),
                                           own_interpreter_resources(stream, fallback_interpreter),
                                           origin, std::move(state));
  if (!rewritten) return std::unexpected(rewritten.error());
  return store_rewritten_stream(context, stream, std::move(*rewritten));
}

}  // namespace

EditResult<ContentObject> rewrite_appearance_form(EditContext& context, const Object& value,
                                                  const ContentDict& fallback_resources,
                                                  const Object& fallback_interpreter,
                                                  const platform::pdf::Interpreter& origin,
                                                  const Affine& page_ctm,
                                                  const std::optional<Rect>& rect) {
  auto resolved = get_object_checked(context.source, value);
  if (!resolved) return std::unexpected(resolved.error());
  if (resolved->is_null()) return ContentObject{};
  if (resolved->is_stream()) {
    auto number = rewrite_appearance_stream(context, *resolved, fallback_resources,
                                            fallback_interpreter, origin, page_ctm, rect);
    if (!number) return std::unexpected(number.error());
    return ContentObject{ContentReference{*number, 0}};
  }
  if (!resolved->is_dict()) {
    return edit_failure("unsupported-content",
                        type_mismatch_error("Stream", object_type_name(*resolved)).message);
  }
  // State names are kept, so the annotation's choice of state still finds its entry. A stream
  // shared by two states is rewritten once for each.
  ContentDict states;
  for (std::size_t i = 0; i < resolved->size(); ++i) {
    auto state = get_object_checked(context.source, resolved->value_at(i));
    if (!state) return std::unexpected(state.error());
    // Stricter than the top level: a null state or a nested dictionary fails the whole value.
    // Copies of earlier states have by then been added to the output and are not taken back.
    if (!state->is_stream()) {
      return edit_failure("unsupported-content",
                          "An annotation appearance state must be a stream.");
    }
    auto number = rewrite_appearance_stream(context, *state, fallback_resources,
                                            fallback_interpreter, origin, page_ctm, rect);
    if (!number) return std::unexpected(number.error());
    states.push_back(
        ContentEntry{resolved->key_at(i), ContentObject{ContentReference{*number, 0}}});
  }
  return ContentObject{std::move(states)};
}

}  // namespace tunsel::pdf::fix
