/*
 * Takes one page's content through a full decode and encode cycle and prints the result as JSON.
 * The arguments are checked first, then the document is loaded and the page number tested against
 * its page list. The page's Contents are gathered into one string, parsed into operations and
 * encoded again, each step working on the result of the one before. The first step that fails ends
 * the command with its error record, so no partial report is printed.
 */
#include <charconv>
#include <optional>
#include <vector>

#include "cmd_pdf_edit.h"
#include "cmd_pdf_edit_input.h"
#include "output.h"
#include "tunsel-pdf/content/content_encoder.h"
#include "tunsel-pdf/content/content_tokenizer.h"
#include "tunsel-pdf/content/page_contents.h"
#include "tunsel-pdf/edit/load_save.h"
#include "tunsel-pdf/edit/page_tree.h"

namespace tunsel::dev {
namespace {

// Accepts digits only, over the whole text: "2a", "-1", an empty string and a number too large all
// give nullopt. 0 is accepted and left to the page check.
std::optional<std::size_t> parse_page_number(const std::string& text) {
  std::size_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

int run_pdf_edit_content(std::span<const std::string> args) {
  std::optional<std::string> input;
  std::optional<std::string> page_text;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--page") {
      // The value is the next word even when it begins with "-".
      if (i + 1 >= args.size()) return fail_with(invalid_option("--page needs a page number"));
      // Kept as text until the loop ends, so with --page given twice only the last value is
      // parsed.
      page_text = args[++i];
    } else if (!input) {
      input = args[i];
    } else {
      return fail_with(invalid_option("unexpected argument " + args[i]));
    }
  }
  if (!input || !page_text) return fail_with(invalid_option("content takes IN --page N"));
  const auto page = parse_page_number(*page_text);
  if (!page) return fail_with(invalid_option("--page takes a whole number, not " + *page_text));

  auto bytes = read_edit_input(*input);
  if (!bytes) return fail_with(bytes.error());
  auto doc = pdf::load_pdf_for_edit(*bytes);
  if (!doc) return fail_with(edit_error(doc.error()));
  const auto pages = pdf::collect_page_ids(*doc);
  const std::size_t requested[] = {*page};
  // Must precede the lookup of `pages[*page - 1]`, which has no bounds check of its own.
  if (auto selected = pdf::select_pages(requested, pages.size()); !selected) {
    return fail_with(edit_error(selected.error()));
  }

  std::string content;
  pdf::ContentDecodeBudget budget;
  const platform::pdf::Object dict = doc->reference(pages[*page - 1]);
  if (auto gathered = pdf::gather_page_contents(*doc, dict.get("Contents"), content, budget);
      !gathered) {
    return fail_with(edit_error(gathered.error()));
  }
  auto operations = pdf::parse_page_content(content);
  if (!operations) return fail_with(edit_error(operations.error()));
  // The loop below changes operands but neither adds nor removes operations, so this is also the
  // number encoded.
  const std::size_t operation_count = operations->size();
  // Content cannot hold a stream: show an inline image by its dictionary.
  for (pdf::ContentOperation& operation : *operations) {
    for (pdf::ContentObject& operand : operation.operands) {
      if (const pdf::ContentStream* stream = operand.stream()) {
        // The new object is built from the dictionary before the assignment replaces the operand.
        // `stream` must not be used after this, as it may point into the old value.
        operand = pdf::ContentObject{stream->dict};
      }
    }
  }
  auto encoded = pdf::encode_content_operations(*operations);
  if (!encoded) return fail_with(edit_error(encoded.error()));

  platform::json::Json out = platform::json::Json::object();
  out["page"] = *page;
  out["operations"] = operation_count;
  out["content"] = *encoded;
  return print_json(out);
}

}  // namespace tunsel::dev
