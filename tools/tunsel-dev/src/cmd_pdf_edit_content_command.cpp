// Until the pdf-edit dispatcher calls run_pdf_edit_content, the action runs on its own as
// `tunsel-dev pdf-edit-content IN --page N`.
#include "cmd_pdf_edit_content.h"
#include "command.h"

namespace tunsel::dev {
namespace {

const CommandRegistration registration{
    Command{"pdf-edit-content", "the content of one page, tokenized and encoded again",
            "usage: tunsel-dev pdf-edit-content IN --page N\n\n"
            "Prints {\"page\": N, \"operations\": COUNT, \"content\": TEXT}.\n",
            run_pdf_edit_content}};

}  // namespace
}  // namespace tunsel::dev
