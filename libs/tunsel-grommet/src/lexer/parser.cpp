/*
 * Builds PDF objects by recursive descent over the tokens of the lexer in Parser. parse_value
 * reads one token and hands it to parse_object, which passes containers to parse_array and
 * parse_dictionary; these call parse_object again for their contents. Lexer position and item
 * budget are shared by the whole descent, while depth is passed down and starts at 0.
 * parse_indirect_object wraps a value in its object header and finds where its stream data or its
 * end lies. Errors return at once, without restoring the lexer position.
 */
#include "tunsel-grommet/strict/parser.h"

#include "tunsel-grommet/limits.h"

namespace tunsel::grommet {
namespace {

// The upper bounds here and in is_generation are the largest 32-bit and 16-bit values, so the
// later narrowing casts lose nothing.
bool is_object_number(const Token& t) {
  return t.kind == TokenKind::Integer && t.integer >= 0 && t.integer <= 4294967295LL;
}
bool is_generation(const Token& t) {
  return t.kind == TokenKind::Integer && t.integer >= 0 && t.integer <= 65535;
}

Lexed<PdfObject> parse_array(Parser& p, std::uint64_t depth) {
  // Only containers count toward the limit: the outermost one has depth 0 and tests 1, so exactly
  // kMaxNesting levels are accepted.
  if (depth + 1 > limits::kMaxNesting) return std::unexpected(LexError{LexError::Kind::TooDeep});
  PdfArray items;
  while (true) {
    auto token = p.lexer.next_token();
    if (!token) return std::unexpected(token.error());
    if (!*token) {
      return std::unexpected(LexError::syntax(p.lexer.position(), "unterminated array"));
    }
    if ((*token)->kind == TokenKind::ArrayEnd) break;
    // The budget is shared with nested containers and never refilled on the way out, so it bounds
    // the total size of a tree, not just one array. For example, [1 [2 3]] costs 4: two outer
    // elements and two inner ones.
    if (p.item_budget == 0) return std::unexpected(LexError{LexError::Kind::TooManyItems});
    --p.item_budget;
    auto element = parse_object(p, std::move(**token), depth + 1);
    if (!element) return std::unexpected(element.error());
    items.push_back(std::move(*element));
  }
  return PdfObject(std::move(items));
}

Lexed<PdfObject> parse_dictionary(Parser& p, std::uint64_t depth) {
  if (depth + 1 > limits::kMaxNesting) return std::unexpected(LexError{LexError::Kind::TooDeep});
  PdfDict entries;
  while (true) {
    auto key = p.lexer.next_token();
    if (!key) return std::unexpected(key.error());
    if (!*key) {
      return std::unexpected(LexError::syntax(p.lexer.position(), "unterminated dictionary"));
    }
    if ((*key)->kind == TokenKind::DictEnd) break;
    if ((*key)->kind != TokenKind::Name) {
      return std::unexpected(LexError::syntax(p.lexer.position(), "dictionary key is not a name"));
    }
    if (p.item_budget == 0) return std::unexpected(LexError{LexError::Kind::TooManyItems});
    --p.item_budget;
    // Moves to the first byte of the value, so that raw_start does not include leading blanks or
    // comments.
    if (auto s = p.lexer.skip_whitespace_and_comments(); !s) return std::unexpected(s.error());
    const std::uint64_t raw_start = p.lexer.position();
    auto value_token = p.lexer.next_token();
    if (!value_token) return std::unexpected(value_token.error());
    // Catches << /A >> here, where the closing token would otherwise be reported as an unexpected
    // delimiter.
    if (!*value_token || (*value_token)->kind == TokenKind::DictEnd) {
      return std::unexpected(LexError::syntax(p.lexer.position(), "missing dictionary value"));
    }
    auto value = parse_object(p, std::move(**value_token), depth + 1);
    if (!value) return std::unexpected(value.error());
    DictEntry entry;
    entry.key = std::move((*key)->bytes);
    if (depth == 0) {
      // Keeps the value's source bytes, such as 12 0 R, for the outermost dictionary only; copying
      // at every level would store nested text again and again. The end is exact because
      // parse_object seeks back after an unsuccessful lookahead.
      entry.raw_value = Bytes(p.lexer.data().substr(raw_start, p.lexer.position() - raw_start));
    }
    entry.value = std::move(*value);
    entries.push_back(std::move(entry));
  }
  return PdfObject(std::move(entries));
}

}  // namespace

Lexed<PdfObject> parse_object(Parser& p, Token first, std::uint64_t depth) {
  switch (first.kind) {
    case TokenKind::Integer: {
      // A number outside the object number range cannot begin a reference, so no lookahead is
      // needed.
      if (first.integer < 0 || first.integer > 4294967295LL) return PdfObject(first.integer);
      // An integer may begin a reference such as 12 0 R, which takes two more tokens to tell. In
      // [1 2 3] the lookahead from 1 reads 2 and 3, finds no R and returns to this mark, so both
      // are read again as elements. Without the seek they would be lost.
      const std::uint64_t mark = p.lexer.position();
      auto second = p.lexer.next_token();
      // A lookahead error is passed up and not read as "no reference", even though the integer
      // itself was complete.
      if (!second) return std::unexpected(second.error());
      if (*second && is_generation(**second)) {
        auto third = p.lexer.next_token();
        if (!third) return std::unexpected(third.error());
        if (*third && (*third)->kind == TokenKind::Keyword && (*third)->keyword == "R") {
          return PdfObject(ObjRef{static_cast<std::uint32_t>(first.integer),
                                  static_cast<std::uint16_t>((*second)->integer)});
        }
      }
      p.lexer.seek(mark);
      return PdfObject(first.integer);
    }
    case TokenKind::Real: return PdfObject(first.real);
    case TokenKind::Name: return PdfObject(PdfName{std::move(first.bytes)});
    case TokenKind::String: return PdfObject(PdfString{std::move(first.bytes)});
    case TokenKind::ArrayStart: return parse_array(p, depth);
    case TokenKind::DictStart: return parse_dictionary(p, depth);
    case TokenKind::Keyword:
      if (first.keyword == "null") return PdfObject(PdfNull{});
      if (first.keyword == "true") return PdfObject(true);
      if (first.keyword == "false") return PdfObject(false);
      return std::unexpected(LexError::syntax(p.lexer.position(), "unexpected keyword"));
    // Closing tokens are consumed by the container loops, so one that arrives here stands where a
    // value should begin.
    case TokenKind::ArrayEnd:
    case TokenKind::DictEnd:
    case TokenKind::BraceOpen:
    case TokenKind::BraceClose: break;
  }
  return std::unexpected(LexError::syntax(p.lexer.position(), "unexpected delimiter"));
}

Lexed<PdfObject> parse_value(Parser& p) {
  auto token = p.lexer.next_token();
  if (!token) return std::unexpected(token.error());
  if (!*token) return std::unexpected(LexError::syntax(p.lexer.position(), "expected an object"));
  return parse_object(p, std::move(**token), 0);
}

Lexed<IndirectObject> parse_indirect_object(Parser& p) {
  IndirectObject out;
  auto number = p.lexer.next_token();
  if (!number) return std::unexpected(number.error());
  if (!*number || !is_object_number(**number)) {
    return std::unexpected(LexError::syntax(p.lexer.position(), "expected an object number"));
  }
  auto generation = p.lexer.next_token();
  if (!generation) return std::unexpected(generation.error());
  if (!*generation || !is_generation(**generation)) {
    return std::unexpected(LexError::syntax(p.lexer.position(), "expected a generation number"));
  }
  auto obj = p.lexer.next_token();
  if (!obj) return std::unexpected(obj.error());
  if (!*obj || (*obj)->kind != TokenKind::Keyword || (*obj)->keyword != "obj") {
    return std::unexpected(LexError::syntax(p.lexer.position(), "expected 'obj'"));
  }
  out.number = static_cast<std::uint32_t>((*number)->integer);
  out.generation = static_cast<std::uint16_t>((*generation)->integer);
  auto value = parse_value(p);
  if (!value) return std::unexpected(value.error());
  out.value = std::move(*value);
  // Taken before blanks and comments are skipped, so it marks the end of the value itself; the
  // path without endobj returns to it.
  out.value_end = p.lexer.position();
  if (auto s = p.lexer.skip_whitespace_and_comments(); !s) return std::unexpected(s.error());
  auto is_stream = p.lexer.keyword_at("stream");
  if (!is_stream) return std::unexpected(is_stream.error());
  if (*is_stream) {
    const std::uint64_t at = p.lexer.position();
    if (out.value.as_dict() == nullptr) {
      return std::unexpected(LexError::syntax(at, "stream without a dictionary"));
    }
    const std::string_view data = p.lexer.data();
    // The word stream has 6 letters, and keyword_at leaves the position at its start.
    const std::uint64_t after = at + 6;
    // Running out of bytes is final only in the last window. Before that the caller is told to
    // supply more data, since the line ending may simply not have arrived.
    auto missing = [&]() -> LexError {
      if (p.lexer.final_window()) return LexError::syntax(at, "stream data is missing");
      return LexError::need_more_data();
    };
    std::uint64_t start = 0;
    if (after >= data.size()) return std::unexpected(missing());
    // One line ending after the keyword is not part of the data. With the keyword at 100, LF
    // starts the data at 107, CR LF at 108 and a lone CR at 107; with no line ending it starts at
    // 106.
    if (data[after] == '\n') {
      start = after + 1;
    } else if (data[after] == '\r') {
      // A CR at the very edge cannot yet be told from CR LF, and guessing would shift the data by
      // one byte.
      if (after + 1 >= data.size()) return std::unexpected(missing());
      start = data[after + 1] == '\n' ? after + 2 : after + 1;
    } else {
      start = after;
    }
    p.lexer.seek(start);
    out.is_stream = true;
    // For a stream this is the first data byte; otherwise the field holds the end of the object.
    // is_stream tells which.
    out.end_or_data_start = p.lexer.position();
    return out;
  }
  auto is_endobj = p.lexer.keyword_at("endobj");
  if (!is_endobj) return std::unexpected(is_endobj.error());
  if (*is_endobj) {
    p.lexer.seek(p.lexer.position() + 6);
    out.end_or_data_start = p.lexer.position();
  } else {
    // An absent endobj is tolerated: the object ends with its value, and the lexer goes back there
    // so the skipped blanks and comments can be read again.
    out.end_or_data_start = out.value_end;
    p.lexer.seek(out.value_end);
  }
  return out;
}

}  // namespace tunsel::grommet
