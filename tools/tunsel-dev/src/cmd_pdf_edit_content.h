// `pdf-edit content IN --page N`: gathers the page's content streams, tokenizes them and
// encodes the operations again, printing {"page", "operations", "content"} (an inline image's
// stream operand written as its dictionary). Errors are the error record with the edit
// error's code and message.
#pragma once

#include <span>
#include <string>

namespace tunsel::dev {

// `args` are the words after "content".
int run_pdf_edit_content(std::span<const std::string> args);

}  // namespace tunsel::dev
