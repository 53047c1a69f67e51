// The two parses of one add-bleed run's input. Both hold the same objects under the same
// numbers: `input` is only read, so every read sees the file as it is; `run` takes the
// changes and new objects (numbered after the highest in use, generation 0) and is saved as
// one incremental update after the input bytes.
#pragma once

#include "platform/pdf/edit_document.h"

namespace tunsel::pdf {

struct RunDocument {
  platform::pdf::EditDocument input;
  platform::pdf::EditDocument run;
};

}  // namespace tunsel::pdf
