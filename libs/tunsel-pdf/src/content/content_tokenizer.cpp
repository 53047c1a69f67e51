#include "tunsel-pdf/content/content_tokenizer.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "content/content_lexer.h"
#include "content/inline_image.h"
#include "tunsel-pdf/content/content_errors.h"
#include "tunsel-pdf/limits.h"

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

enum class ReadStop : std::uint8_t {
  End,    // the bytes are all read
  Full,   // `stop_after` operations are in the list
  Short,  // the bytes end inside what is being read, and more bytes are to come
};

// Reads operations into `list` until the end of the bytes, or until `stop_after` operations are
// in it with no operand pending (the lexer then stands behind the last one). Unless the bytes
// are `last`, whatever reaches their end may go on in the bytes to come: an operator, an
// operand, a comment, an inline image or what follows its end (which decides where it ends)
// stops the reading as Short, and the caller reads the batch again with more bytes.
EditResult<ReadStop> read_operations(content::ContentLexer& lexer, ContentOperationList& list,
                                     std::size_t stop_after, bool last = true) {
  while (true) {
    lexer.skip_space();
    if (lexer.at_end()) {
      if (!last) return ReadStop::Short;
      if (list.pending_operands() != 0) return std::unexpected(content_parse_error());
      return ReadStop::End;
    }
    if (list.size() >= stop_after && list.pending_operands() == 0) return ReadStop::Full;
    if (lexer.at_operand()) {
      if (!lexer.read_operand(list)) {
        if (!last) return ReadStop::Short;
        return std::unexpected(content_parse_error());
      }
      continue;
    }
    const std::string_view op = lexer.regular_run();
    if (!last && lexer.at_end()) return ReadStop::Short;
    if (op.empty() || !content::is_utf8(op)) return std::unexpected(content_parse_error());
    if (op == "BI") {
      if (list.pending_operands() != 0) return std::unexpected(content_parse_error());
      auto image = content::read_inline_image(lexer);
      if (!last &&
          (!image || lexer.bytes().size() - lexer.position() <= limits::kInlineImageLookahead)) {
        return ReadStop::Short;
      }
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
    auto stop = read_operations(lexer, list, batch);
    if (!stop) return std::unexpected(stop.error());
    if (!list.empty() && !visit(list, first)) return {};
    if (*stop == ReadStop::End) return {};
    first += list.size();
    list.clear();
  }
}

EditResult<void> parse_content_in_batches(
    const ContentPieces& more, std::size_t batch,
    const std::function<bool(const ContentOperationList&, std::size_t first)>& visit,
    std::size_t piece) {
  piece = std::max<std::size_t>(piece, 1);
  std::string window;  // the bytes from the batch being read on
  bool last = false;
  // Drops the bytes read and asks for more: a piece, or as many as the window holds when a
  // batch ran short, so that a long batch is read again a few times and not once a piece.
  auto fill = [&](std::size_t from, std::size_t at_least) -> EditResult<void> {
    window.erase(0, from);
    const std::size_t goal = window.size() + at_least;
    while (!last && window.size() < goal) {
      auto read = more(window, goal - window.size());
      if (!read) return std::unexpected(read.error());
      last = !*read;
    }
    return {};
  };
  if (auto filled = fill(0, piece); !filled) return filled;
  ContentOperationList list;
  std::size_t first = 0, start = 0;
  while (true) {
    content::ContentLexer lexer(window, start);
    auto stop = read_operations(lexer, list, batch, last);
    if (!stop) return std::unexpected(stop.error());
    if (*stop == ReadStop::Short) {
      list.clear();
      if (auto filled = fill(start, std::max(piece, window.size() - start)); !filled) {
        return filled;
      }
      start = 0;
      continue;
    }
    if (!list.empty() && !visit(list, first)) return {};
    if (*stop == ReadStop::End) return {};
    first += list.size();
    list.clear();
    start = lexer.position();
    if (!last && window.size() - start < piece) {
      if (auto filled = fill(start, piece); !filled) return filled;
      start = 0;
    }
  }
}

}  // namespace tunsel::pdf
