// Streams that content only uses, rewritten for one use each: forms, tiling patterns and
// mask groups in the interpreter context of their caller, glyph procedures and annotation
// appearances under a state their caller gives.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "fix/content_rewriter.h"
#include "fix/edit_context.h"
#include "platform/pdf/interpreter.h"
#include "tunsel-pdf/content/content_object.h"

namespace tunsel::pdf::fix {

// Where a used stream starts: the transform its Matrix goes before, and whether the graphics
// state of the caller carries over (a form) or starts fresh (a pattern cell, a mask group).
struct UsePlace {
  Affine base;
  bool inherit_state = true;
};

// One use of a form (or tiling pattern, or mask group) `form`, a stream of the source:
// rewritten from a child of `caller`, stored as a new object; answers its number.
// `fallback_resources` serve a form without Resources of its own.
EditResult<std::uint32_t> rewrite_form_xobject(EditContext& context,
                                               const platform::pdf::Object& form,
                                               ContentDict fallback_resources,
                                               const platform::pdf::Object& fallback_interpreter,
                                               const platform::pdf::Interpreter& caller,
                                               const UsePlace& place, ContentDict parameters);

// The state a stream without a context of its own is drawn in.
struct DrawState {
  Affine ctm;
  float line_width = 1;
  float miter_limit = 10;
  ContentDict parameters;
};

// `stream` (of the source) with `resources` rewritten under `state`, in a fresh context made
// from `origin` (which lends its document and settings).
EditResult<RewrittenStream> rewrite_stream_in_state(
    EditContext& context, const platform::pdf::Object& stream, ContentDict resources,
    const platform::pdf::Object& interpreter_resources, const platform::pdf::Interpreter& origin,
    DrawState state);

// One value of an annotation's AP dictionary, rewritten: null stays null, a dictionary of
// states gets each state rewritten, a stream becomes a reference to its rewritten copy.
// `page_ctm` is the page's initial transform; `rect` the annotation's Rect when usable.
EditResult<ContentObject> rewrite_appearance_form(
    EditContext& context, const platform::pdf::Object& value, const ContentDict& fallback_resources,
    const platform::pdf::Object& fallback_interpreter, const platform::pdf::Interpreter& origin,
    const Affine& page_ctm, const std::optional<Rect>& rect);

// The dictionary of a source stream in our model (references kept).
EditResult<ContentDict> stream_dictionary(const platform::pdf::Object& stream);

// Stores a rewritten copy of `used` (a source stream): its dictionary without Filter and
// DecodeParms, Resources the rewritten ones, the new content; answers the new number.
EditResult<std::uint32_t> store_rewritten_stream(EditContext& context,
                                                 const platform::pdf::Object& used,
                                                 RewrittenStream rewritten);

// A new stream of the output with `dict` and plain `content`; answers its number.
EditResult<std::uint32_t> add_plain_stream(EditContext& context, const ContentDict& dict,
                                           std::string_view content);

// The resources of a source stream's "Resources" entry in our model, or `fallback` when it has
// none; the interpreter's view likewise.
EditResult<ContentDict> own_resources(const EditContext& context,
                                      const platform::pdf::Object& stream, ContentDict fallback);
platform::pdf::Object own_interpreter_resources(const platform::pdf::Object& stream,
                                                const platform::pdf::Object& fallback);

}  // namespace tunsel::pdf::fix
