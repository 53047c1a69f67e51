// The content stream rewriter: one content stream (a page, a form, a pattern cell, a mask
// group, a glyph procedure or an appearance) run through the interpreter an operation at a
// time and written again: thin strokes widened, or text replaced by its outlines, and every
// stream it draws rewritten for that use as a new object of the output.
#pragma once

#include <string>
#include <string_view>

#include "fix/edit_context.h"
#include "platform/pdf/interpreter.h"
#include "platform/pdf/rewrite_device.h"
#include "tunsel-pdf/content/content_object.h"

namespace tunsel::pdf::fix {

struct RewrittenStream {
  std::string content;
  ContentDict resources;
};

// Rewrites `content` (decoded bytes) drawn with `resources` (taken over; returned with the
// new names, and in text-to-curves mode reduced to what the new content uses). `interpreter`
// runs the stream's operations (it reports to `device`) with `interpreter_resources`, the same
// resources in the interpreter's view; `parameters` are the transparency entries in force
// where the stream starts.
EditResult<RewrittenStream> rewrite_content_stream(
    EditContext& context, std::string_view content, ContentDict resources,
    const platform::pdf::Object& interpreter_resources, platform::pdf::Interpreter& interpreter,
    platform::pdf::RewriteDevice& device, ContentDict parameters);

}  // namespace tunsel::pdf::fix
