// `tunsel-dev pages FILE`: the page count and each page's MediaBox as the file gives it.
#include <string>

#include "command.h"
#include "output.h"
#include "platform/json/writer.h"
#include "platform/pdf/document.h"
#include "platform/pdf/warning_sink.h"

namespace tunsel::dev {
namespace {

// Turns the reader's error kind into the command's error code. Kinds without a case of their own
// share invalid-pdf with a fixed text, and their message is dropped; only Encrypted passes the
// reader's message on.
cli::CliError open_error(const platform::pdf::PdfError& error, const std::string& path) {
  switch (error.kind) {
    case platform::pdf::PdfErrorKind::NotFound:
      return cli_error("file-not-found", "file not found: " + path);
    case platform::pdf::PdfErrorKind::Io: return cli_error("read-failed", "cannot read " + path);
    case platform::pdf::PdfErrorKind::Encrypted:
      return cli_error("encrypted", "cannot load the PDF file: Decryption(" + error.message + ")",
                       "the file needs a password; save an unprotected copy first");
    default: return cli_error("invalid-pdf", "cannot load the PDF file: Invalid");
  }
}

int run(std::span<const std::string> args) {
  if (args.size() != 1) return fail_with(invalid_option("pages takes exactly one FILE"));
  platform::pdf::CollectingWarningSink sink;
  // Locals are destroyed in reverse order, so the document goes first, then the scope, then the
  // sink it was given. Keep this order: the sink must outlive the scope.
  platform::pdf::ScopedWarningSink scope(sink);
  auto doc = platform::pdf::Document::open_file(args[0]);
  if (!doc) return fail_with(open_error(doc.error(), args[0]));
  // A document that opens but has no pages is an error, not an empty list. The text "no pages" is
  // not printed, as open_error ignores the message for this kind.
  if (doc->page_count() == 0) {
    return fail_with(open_error({platform::pdf::PdfErrorKind::Invalid, "no pages"}, args[0]));
  }

  platform::json::Json pages = platform::json::Json::array();
  for (std::size_t i = 0; i < doc->page_count(); ++i) {
    // An empty result does not end the loop: the entry is still added with its number and a null
    // media_box, so the array has page_count entries.
    auto page = doc->page(i);
    platform::json::Json entry = platform::json::Json::object();
    entry["page"] = i + 1;
    if (page && page->media_box) {
      const auto& box = *page->media_box;
      // The reader holds reals in single precision: print them in their shortest form.
      platform::json::Json values = platform::json::Json::array();
      // The cast back to float matters: 595.28 held in single precision and widened to double is
      // 595.280029296875, digits the file never had. Corners keep their stored order, x0 and y0
      // first.
      for (double v : {box.x0, box.y0, box.x1, box.y1})
        values.push_back(platform::json::single_for_file(static_cast<float>(v)));
      entry["media_box"] = std::move(values);
    } else {
      entry["media_box"] = nullptr;
    }
    // A page that cannot be measured is listed, with why, as the commands that show it fail.
    if (page && page->box_error) {
      entry["error"] = cli::serialize_cli_error(cli_error("invalid-page-box", *page->box_error));
    }
    pages.push_back(std::move(entry));
  }
  // Built after the loop, so the output is one JSON value and not a line for each page.
  platform::json::Json out = platform::json::Json::object();
  out["page_count"] = doc->page_count();
  out["pages"] = std::move(pages);
  return print_json(out);
}

const CommandRegistration registration{Command{
    "pages", "page count and MediaBox of every page",
    "usage: tunsel-dev pages FILE\n\n"
    "Prints {\"page_count\": N, \"pages\": [{\"page\": 1, \"media_box\": [x0, y0, x1, y1]}]}\n"
    "with each MediaBox as the file gives it (inherited, not normalised; null when absent).\n"
    "A page whose MediaBox or CropBox cannot be measured has a null media_box and an\n"
    "\"error\" record (code invalid-page-box) saying why.\n"
    "Errors: encrypted, invalid-pdf, file-not-found.\n",
    run}};

}  // namespace
}  // namespace tunsel::dev
