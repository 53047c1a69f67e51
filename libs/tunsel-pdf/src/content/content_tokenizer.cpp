#include "tunsel-pdf/content/content_tokenizer.h"

#include <iterator>

#include "content/content_lexer.h"
#include "content/inline_image.h"
#include "tunsel-pdf/content/content_errors.h"

namespace tunsel::pdf {

EditResult<std::vector<ContentOperation>> parse_page_content(std::string_view bytes) {
  content::ContentLexer lexer(bytes);
  std::vector<ContentOperation> operations;
  // Operations take some ten to thirty bytes: reserving for the short end spares the regrowth,
  // and capacity never touched costs no memory.
  operations.reserve(bytes.size() / 16);
  std::vector<ContentObject> operands;  // of the operation being read; its capacity is reused
  while (true) {
    lexer.skip_space();
    if (lexer.at_end()) {
      if (!operands.empty()) return std::unexpected(content_parse_error());
      return operations;
    }
    if (lexer.at_operand()) {
      ContentObject operand;
      if (!lexer.read_object(operand)) return std::unexpected(content_parse_error());
      operands.push_back(std::move(operand));
      continue;
    }
    const std::string_view op = lexer.regular_run();
    if (op.empty() || !content::is_utf8(op)) return std::unexpected(content_parse_error());
    ContentOperation operation{std::string(op), {}};
    if (op == "BI") {
      if (!operands.empty()) return std::unexpected(content_parse_error());
      auto image = content::read_inline_image(lexer);
      if (!image) return std::unexpected(content_parse_error());
      operation.operands.push_back(ContentObject{std::move(*image)});
    } else if (!operands.empty()) {
      // Exactly as many slots as operands: the operation's only allocation besides theirs.
      operation.operands.reserve(operands.size());
      std::move(operands.begin(), operands.end(), std::back_inserter(operation.operands));
      operands.clear();
    }
    operations.push_back(std::move(operation));
  }
}

namespace {

// Reads operations into `list` until the end of the bytes, or until `stop_after` operations are
// in it with no operand pending (the lexer then stands behind the last one).
EditResult<bool> read_operations(content::ContentLexer& lexer, ContentOperationList& list,
                                 std::size_t stop_after) {
  while (true) {
    lexer.skip_space();
    if (lexer.at_end()) {
      if (list.pending_operands() != 0) return std::unexpected(content_parse_error());
      return true;
    }
    if (list.size() >= stop_after && list.pending_operands() == 0) return false;
    if (lexer.at_operand()) {
      if (!lexer.read_operand(list)) return std::unexpected(content_parse_error());
      continue;
    }
    const std::string_view op = lexer.regular_run();
    if (op.empty() || !content::is_utf8(op)) return std::unexpected(content_parse_error());
    if (op == "BI") {
      if (list.pending_operands() != 0) return std::unexpected(content_parse_error());
      auto image = content::read_inline_image(lexer);
      if (!image) return std::unexpected(content_parse_error());
      list.add_object(ContentObject{std::move(*image)});
    }
    list.finish_operation(op);
  }
}

}  // namespace

EditResult<ContentOperationList> parse_content_operations(std::string_view bytes) {
  content::ContentLexer lexer(bytes);
  ContentOperationList list;
  list.reserve(bytes.size() / 16);
  auto done = read_operations(lexer, list, static_cast<std::size_t>(-1));
  if (!done) return std::unexpected(done.error());
  return list;
}

EditResult<void> parse_content_in_batches(
    std::string_view bytes, std::size_t batch,
    const std::function<bool(const ContentOperationList&, std::size_t first)>& visit) {
  content::ContentLexer lexer(bytes);
  ContentOperationList list;
  std::size_t first = 0;
  while (true) {
    auto at_end = read_operations(lexer, list, batch);
    if (!at_end) return std::unexpected(at_end.error());
    if (!list.empty() && !visit(list, first)) return {};
    if (*at_end) return {};
    first += list.size();
    list.clear();
  }
}

}  // namespace tunsel::pdf
