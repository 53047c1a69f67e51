// The object parser: tokens into `PdfObject`s, and "n g obj" indirect objects.
//
// One top-level parse may nest `limits::kMaxNesting` containers deep and hold
// `limits::kMaxItems` array elements and dictionary entries in all; the caller sets `item_budget`
// before each top-level parse.
#pragma once

#include <cstdint>

#include "tunsel-grommet/limits.h"
#include "tunsel-grommet/strict/lexer.h"
#include "tunsel-grommet/strict/object.h"

namespace tunsel::grommet {

struct Parser {
  explicit Parser(Lexer l) : lexer(l) {}
  Lexer lexer;
  std::uint64_t item_budget = limits::kMaxItems;
};

struct IndirectObject {
  std::uint32_t number = 0;
  std::uint16_t generation = 0;
  PdfObject value;
  std::uint64_t value_end = 0;  // window index after the value's last token
  bool is_stream = false;
  // Plain: the index after "endobj" (or the value end without it). Stream: the index of the
  // first byte of the stream data.
  std::uint64_t end_or_data_start = 0;
};

// Parses the object that `first` (already read) starts, at `depth` (0 at the top).
Lexed<PdfObject> parse_object(Parser& parser, Token first, std::uint64_t depth);
// Reads the next token and parses the object it starts at depth 0.
Lexed<PdfObject> parse_value(Parser& parser);
// Parses "n g obj" and its value; afterwards the position stands at the object's end (plain)
// or at the start of the stream data.
Lexed<IndirectObject> parse_indirect_object(Parser& parser);

}  // namespace tunsel::grommet
