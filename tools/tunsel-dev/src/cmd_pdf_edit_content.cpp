#include "cmd_pdf_edit_content.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "output.h"
#include "platform/pdf/document.h"
#include "platform/pdf/warning_sink.h"
#include "tunsel-pdf/content/content_encoder.h"
#include "tunsel-pdf/content/content_tokenizer.h"
#include "tunsel-pdf/content/page_contents.h"

namespace tunsel::dev {
namespace {

cli::CliError edit_error(const pdf::PdfEditError& error) {
  return cli_error(error.code, error.message);
}

std::optional<std::uint64_t> parse_page_number(const std::string& text) {
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::expected<platform::pdf::Document, cli::CliError> open_for_edit(const std::string& path) {
  std::error_code status;
  if (!std::filesystem::is_regular_file(path, status)) {
    return std::unexpected(cli_error("file-not-found", "file not found: " + path));
  }
  std::ifstream in(path, std::ios::binary);
  auto bytes = std::make_shared<std::vector<std::uint8_t>>(std::istreambuf_iterator<char>(in),
                                                           std::istreambuf_iterator<char>());
  if (!in.eof() && in.fail())
    return std::unexpected(cli_error("read-failed", "cannot read " + path));
  auto document = platform::pdf::Document::open_bytes(std::move(bytes));
  if (!document && document.error().kind != platform::pdf::PdfErrorKind::Encrypted) {
    return std::unexpected(cli_error("invalid-pdf", document.error().message));
  }
  if (!document || document->encrypted()) {
    return std::unexpected(
        cli_error("encrypted", "Remove PDF password protection before editing."));
  }
  if (document->page_count() == 0) {
    return std::unexpected(cli_error("no-pages", "The PDF has no pages."));
  }
  return std::move(*document);
}

}  // namespace

int run_pdf_edit_content(std::span<const std::string> args) {
  std::optional<std::string> input;
  std::optional<std::string> page_text;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--page") {
      // The value is the next word even when it begins with "-".
      if (i + 1 >= args.size()) return fail_with(invalid_option("--page needs a page number"));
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

  platform::pdf::CollectingWarningSink sink;
  platform::pdf::ScopedWarningSink scope(sink);
  auto document = open_for_edit(*input);
  if (!document) return fail_with(document.error());
  const std::size_t count = document->page_count();
  if (*page - 1 >= count) {
    return fail_with(
        cli_error("page-range", fmt::format("Page numbers must be from 1 through {}.", count)));
  }

  std::string bytes;
  pdf::ContentDecodeBudget budget;
  const platform::pdf::Object contents = document->page(*page - 1)->dict.get("Contents");
  if (auto gathered = pdf::gather_page_contents(contents, bytes, budget); !gathered) {
    return fail_with(edit_error(gathered.error()));
  }
  auto operations = pdf::parse_page_content(bytes);
  if (!operations) return fail_with(edit_error(operations.error()));
  const std::size_t operation_count = operations->size();
  // Content cannot hold a stream: show an inline image by its dictionary.
  for (pdf::ContentOperation& operation : *operations) {
    for (pdf::ContentObject& operand : operation.operands) {
      if (const pdf::ContentStream* stream = operand.stream()) {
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
