// `tunsel-dev pdf-edit ACTION ...`: the PDF edit core driven from the command line. Each
// action is a function of its own, taking the arguments after the action's name and returning
// the exit status; `pdf-edit` dispatches to them by name.
#pragma once

#include <span>
#include <string>

namespace tunsel::dev {

int run_pdf_edit_roundtrip(std::span<const std::string> args);
int run_pdf_edit_normalize(std::span<const std::string> args);
// `content IN --page N`: the page's content gathered, tokenized and encoded again, printed as
// {"page", "operations", "content"} (an inline image's stream operand written as its dictionary).
int run_pdf_edit_content(std::span<const std::string> args);
int run_pdf_edit_boxes(std::span<const std::string> args);
int run_pdf_edit_labels(std::span<const std::string> args);

}  // namespace tunsel::dev
