// The state of one text-to-curves or line-width edit that the content rewriters share.
#pragma once

#include <cstdint>
#include <string>

#include "platform/pdf/edit_document.h"
#include "platform/pdf/interpreter.h"
#include "tunsel-pdf/content/edit_resource_document.h"
#include "tunsel-pdf/edit/decoded_stream.h"
#include "tunsel-pdf/edit_error.h"
#include "tunsel-pdf/fix/prepress_edit.h"
#include "tunsel-pdf/fix_results.h"

namespace tunsel::pdf::fix {

struct EditContext {
  EditContext(PrepressMode mode, double min_width_pt, platform::pdf::EditDocument& source,
              platform::pdf::EditDocument& output, platform::pdf::InterpreterSettings settings)
      : mode(mode),
        min_width_pt(min_width_pt),
        source(source),
        output(output),
        resources(output),
        settings(std::move(settings)) {}

  PrepressMode mode;
  double min_width_pt;
  // Read only; the interpreter runs on its read view and references are followed in it.
  platform::pdf::EditDocument& source;
  // A second parse of the same bytes, so its numbers agree with the source's: receives every
  // new object and every changed dictionary.
  platform::pdf::EditDocument& output;
  // The output seen by resource editing (new objects go there).
  EditResourceDocument resources;
  platform::pdf::InterpreterSettings settings;
  PageChange page;
  std::uint32_t depth = 0;  // content rewrites in progress
  PrepressEditWork work;
  DecodeBudget decode_budget;
};

// "nesting-too-deep" once the edit has rewritten limits::kMaxRewrittenStreams streams.
EditResult<void> count_rewritten_stream(EditContext& context);

}  // namespace tunsel::pdf::fix
