// The MuPDF content processor that feeds an Interpreter (private to platform/pdf).
#pragma once

namespace tunsel::platform::pdf {
class Interpreter;
}

namespace tunsel::platform::pdf::detail {

// A new pdf_processor whose callbacks call `interpreter`'s operator methods; null when MuPDF
// could not allocate it. Released with drop_processor.
void* new_processor(Interpreter& interpreter);
void drop_processor(void* processor);

}  // namespace tunsel::platform::pdf::detail
