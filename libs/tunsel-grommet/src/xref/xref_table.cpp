/*
 * Reads classic cross-reference tables and provides the offset-based reads for indirect objects,
 * section probes and stream ends. Parsing a table walks from 'xref' over the subsection headers to
 * the trailer and records only where each subsection's entries begin and how long one is. A lookup
 * later reads the single entry it needs through the page cache. Text is parsed in callbacks whose
 * positions count from the start of the read, so each result is added to the offset to get a file
 * position.
 */
#include "tunsel-grommet/strict/xref_table.h"

#include <limits>

#include <fmt/format.h>

#include "xref/interval_index.h"
#include "xref/text_reader.h"

namespace tunsel::grommet {
namespace {

using detail::read_text_at;

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

// The 18 bytes of an entry: ten digits, space, five digits, space, 'n' or 'f'.
bool has_entry_form(std::string_view e) {
  // Only a minimum is required, because parse_xref_table passes up to 24 bytes and judges what
  // follows the 18 itself.
  if (e.size() < 18) return false;
  for (int i = 0; i < 10; ++i) {
    if (!is_digit(e[i])) return false;
  }
  if (e[10] != ' ') return false;
  for (int i = 11; i < 16; ++i) {
    if (!is_digit(e[i])) return false;
  }
  if (e[16] != ' ') return false;
  return e[17] == 'n' || e[17] == 'f';
}

// Expects digits only, so has_entry_form must have passed first. At most ten digits come in, which
// cannot overflow 64 bits.
std::uint64_t digits_value(std::string_view d) {
  std::uint64_t v = 0;
  for (char c : d) v = v * 10 + static_cast<std::uint64_t>(c - '0');
  return v;
}

// One step of the loop in parse_xref_table. The trailer field has meaning only if is_trailer is
// set, start and count only if it is not.
struct TrailerStep {
  bool is_trailer = false;
  PdfDict trailer;
  std::uint64_t start = 0, count = 0;
  std::uint64_t position = 0;  // window index: after the trailer, or of the first entry
};

Lexed<TrailerStep> parse_trailer_step(Parser& p) {
  TrailerStep step;
  if (auto s = p.lexer.skip_whitespace_and_comments(); !s) return std::unexpected(s.error());
  auto is_trailer = p.lexer.keyword_at("trailer");
  if (!is_trailer) return std::unexpected(is_trailer.error());
  if (*is_trailer) {
    // Steps over the 7 characters of 'trailer'.
    p.lexer.seek(p.lexer.position() + 7);
    auto value = parse_value(p);
    if (!value) return std::unexpected(value.error());
    auto dict = into_dictionary(std::move(*value));
    if (!dict) {
      return std::unexpected(
          LexError::syntax(p.lexer.position(), "the trailer is not a dictionary"));
    }
    step.is_trailer = true;
    step.trailer = std::move(*dict);
    step.position = p.lexer.position();
    return step;
  }
  auto start = p.lexer.next_token();
  if (!start) return std::unexpected(start.error());
  // An empty token means the input ended. Refusing negative values here makes the unsigned casts
  // below exact.
  if (!*start || (*start)->kind != TokenKind::Integer || (*start)->integer < 0) {
    return std::unexpected(LexError::syntax(p.lexer.position(), "expected a subsection start"));
  }
  auto count = p.lexer.next_token();
  if (!count) return std::unexpected(count.error());
  if (!*count || (*count)->kind != TokenKind::Integer || (*count)->integer < 0) {
    return std::unexpected(LexError::syntax(p.lexer.position(), "expected a subsection count"));
  }
  // Looks ahead for the first entry without consuming a token, since entries are addressed by byte
  // position and not lexed.
  const std::string_view data = p.lexer.data();
  std::uint64_t at = p.lexer.position();
  while (at < data.size() && is_pdf_whitespace(static_cast<unsigned char>(data[at]))) ++at;
  // If the whitespace runs to the end of a window that is not the last, the first entry may start
  // further on, so more data is requested instead of returning a wrong position.
  if (at >= data.size() && !p.lexer.final_window()) {
    return std::unexpected(LexError::need_more_data());
  }
  step.start = static_cast<std::uint64_t>((*start)->integer);
  step.count = static_cast<std::uint64_t>((*count)->integer);
  step.position = at;
  return step;
}

// Syntax errors of this file carry their text with " at byte {0}" added by syntax_error.
StrictError at_byte(const char* text, std::uint64_t position) {
  return StrictError::unsupported_structure(fmt::format("{} at byte {}", text, position));
}

}  // namespace

Strict<TableSection> parse_xref_table(PageCache& cache, std::uint64_t offset) {
  auto header = read_text_at<std::uint64_t>(cache, offset, [](Parser& p) -> Lexed<std::uint64_t> {
    if (auto s = p.lexer.skip_whitespace_and_comments(); !s) return std::unexpected(s.error());
    auto is_xref = p.lexer.keyword_at("xref");
    if (!is_xref) return std::unexpected(is_xref.error());
    if (!*is_xref) return std::unexpected(LexError::syntax(p.lexer.position(), "expected 'xref'"));
    // Position just after the 4 characters of 'xref'.
    return p.lexer.position() + 4;
  });
  if (!header) return std::unexpected(header.error());
  TableSection table;
  IntervalIndex index;
  std::uint64_t position = offset + *header;
  while (true) {
    auto step = read_text_at<TrailerStep>(cache, position, parse_trailer_step);
    if (!step) return std::unexpected(step.error());
    if (step->is_trailer) {
      table.trailer = std::move(step->trailer);
      table.end_offset = position + step->position;
      // The index must be finished before it is shared for lookups. A table whose 'xref' is
      // followed directly by the trailer gets an empty index.
      index.finish();
      table.index = std::make_shared<const IntervalIndex>(std::move(index));
      return table;
    }
    const std::uint64_t e = position + step->position;
    std::uint64_t entry_size = 20;
    // Only the first entry is inspected and its size is assumed for the whole subsection;
    // lookup_table_entry checks the form of the others when it reads them. With a count of 0 the
    // default size is multiplied by 0 and moves nothing.
    if (step->count > 0) {
      // 18 bytes of entry plus room for up to 6 whitespace bytes. The result can be shorter near
      // the end of the file.
      auto bytes = read_cached(cache, e, 24);
      if (!bytes) return std::unexpected(source_read_error(bytes.error()));
      if (!has_entry_form(*bytes)) return std::unexpected(at_byte("invalid xref entry", e));
      std::uint64_t run = 0;
      while (18 + run < bytes->size() && run < 6 &&
             is_pdf_whitespace(static_cast<unsigned char>((*bytes)[18 + run]))) {
        ++run;
      }
      // With one entry there is no second one to measure against, so up to 3 whitespace bytes are
      // counted in. Any further ones are skipped when the next header is parsed.
      if (step->count == 1) {
        if (bytes->size() == 18) {
          // The file ends right after the 18 bytes, so a size of 19 makes the range check below
          // refuse the subsection.
          entry_size = 19;
        } else if (run == 0) {
          return std::unexpected(at_byte("invalid xref entry size", e));
        } else {
          entry_size = 18 + std::min<std::uint64_t>(run, 3);
        }
      } else {
        // With several entries the next one must begin with a digit after 1 to 3 whitespace bytes,
        // which fixes the stride: a space and a line feed give 20, a lone line feed gives 19.
        if (run < 1 || run > 3 || 18 + run >= bytes->size() ||
            !is_digit(static_cast<unsigned char>((*bytes)[18 + run]))) {
          return std::unexpected(at_byte("invalid xref entry size", e));
        }
        entry_size = 18 + run;
      }
    }
    const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    // Division and subtraction come first so that the sum in the last test cannot wrap. Three
    // entries of 20 bytes at byte 100 need a file of at least 160 bytes.
    if (step->count > max / entry_size || e > max - step->count * entry_size ||
        e + step->count * entry_size > cache.length()) {
      return std::unexpected(StrictError::unsupported_structure(
          fmt::format("the xref subsection at byte {} runs past the end of the file", e)));
    }
    const std::uint64_t end = e + step->count * entry_size;
    // The highest object number, start + count - 1, must fit into 32 bits, as lookups take a
    // 32-bit number.
    if (step->start > max - step->count || step->start + step->count > 4294967296ULL) {
      return std::unexpected(StrictError::unsupported_structure(
          fmt::format("the xref subsection {} {} is too large", step->start, step->count)));
    }
    if (table.subsections.size() >= limits::kMaxSubsections) {
      return std::unexpected(
          StrictError::limit_exceeded("an xref table has more than 1048576 subsections"));
    }
    // The stored value is the position the subsection is about to take, so this has to come before
    // the push_back.
    index.add(step->start, step->count, table.subsections.size());
    table.subsections.push_back(Subsection{step->start, step->count, e, entry_size});
    position = end;
  }
}

Strict<std::optional<XrefEntry>> lookup_table_entry(PageCache& cache, const TableSection& table,
                                                    std::uint32_t n) {
  if (!table.index) return std::optional<XrefEntry>();
  const auto found = table.index->find(n);
  if (!found) return std::optional<XrefEntry>();
  const Subsection& sub = table.subsections[*found];
  // For a subsection that starts at object 5 with entries of 20 bytes from byte 100, object 7 is
  // at 100 + 2 * 20 = 140. The range check in parsing keeps this from overflowing.
  const std::uint64_t at = sub.first_entry_offset + (n - sub.first) * sub.entry_size;
  auto bytes = read_cached(cache, at, 18);
  if (!bytes) return std::unexpected(source_read_error(bytes.error()));
  if (!has_entry_form(*bytes)) {
    return std::unexpected(StrictError::unsupported_structure(
        fmt::format("invalid xref entry for object {} at byte {}", n, at)));
  }
  const std::string_view e = *bytes;
  const std::uint64_t offset = digits_value(e.substr(0, 10));
  const std::uint64_t generation = digits_value(e.substr(11, 5));
  // Tested before the generation, so a free entry with a generation such as 99999 is accepted.
  if (offset == 0 || e[17] == 'f') return std::optional<XrefEntry>(XrefEntry::free());
  if (generation > 65535) {
    return std::unexpected(StrictError::unsupported_structure(
        fmt::format("generation {} of object {} is too large", generation, n)));
  }
  return std::optional<XrefEntry>(
      XrefEntry::in_use(offset, static_cast<std::uint16_t>(generation)));
}

// True for the table form only; a cross-reference stream gives false here, unlike in
// is_xref_section_at.
Strict<bool> starts_with_xref_keyword(PageCache& cache, std::uint64_t offset) {
  return read_text_at<bool>(cache, offset, [](Parser& p) -> Lexed<bool> {
    if (auto s = p.lexer.skip_whitespace_and_comments(); !s) return std::unexpected(s.error());
    return p.lexer.keyword_at("xref");
  });
}

Strict<bool> is_xref_section_at(PageCache& cache, std::uint64_t offset) {
  return read_text_at<bool>(cache, offset, [](Parser& p) -> Lexed<bool> {
    if (auto s = p.lexer.skip_whitespace_and_comments(); !s) return std::unexpected(s.error());
    auto is_xref = p.lexer.keyword_at("xref");
    if (!is_xref) return std::unexpected(is_xref.error());
    if (*is_xref) return true;
    const std::uint64_t at = p.lexer.position();
    // Without a digit it cannot be an indirect object, so the costlier parse is skipped. The
    // length test protects the access to data().
    if (at >= p.lexer.length() || !is_digit(static_cast<unsigned char>(p.lexer.data()[at]))) {
      return false;
    }
    auto object = parse_indirect_object(p);
    if (!object) return std::unexpected(object.error());
    if (!object->is_stream) return false;
    const PdfDict& dict = *object->value.as_dict();
    const PdfObject* type = dict_get(dict, "Type");
    // A /Type name settles the question. Without one, /W marks the stream, in line with
    // parse_xref_stream, which accepts a missing /Type.
    if (type != nullptr && type->as_name() != nullptr) return type->as_name()->bytes == "XRef";
    return dict_has(dict, "W");
  });
}

// Leading whitespace and comments are allowed here, whereas read_object_at wants the object number
// exactly at the offset.
Strict<IndirectObject> read_xref_stream_object(PageCache& cache, std::uint64_t offset) {
  return read_text_at<IndirectObject>(cache, offset, [](Parser& p) -> Lexed<IndirectObject> {
    if (auto s = p.lexer.skip_whitespace_and_comments(); !s) return std::unexpected(s.error());
    return parse_indirect_object(p);
  });
}

Strict<IndirectObject> read_object_at(PageCache& cache, std::uint64_t offset) {
  auto first = read_cached(cache, offset, 1);
  if (!first) return std::unexpected(source_read_error(first.error()));
  if (first->empty() || !is_digit(static_cast<unsigned char>((*first)[0]))) {
    // Tells an offset beyond the file apart from one that points at the wrong byte.
    if (offset >= cache.length()) {
      return std::unexpected(StrictError::unsupported_structure(
          fmt::format("offset {} is past the end of the file ({} bytes)", offset, cache.length())));
    }
    return std::unexpected(at_byte("the offset does not point at 'n g obj'", offset));
  }
  // Counted outside the callback and only after the digit test, so a refused offset adds nothing.
  ++cache.work.object_parses;
  return read_text_at<IndirectObject>(cache, offset,
                                      [](Parser& p) { return parse_indirect_object(p); });
}

// Returns the file position after 'endobj', or after 'endstream' if no 'endobj' follows. If data
// ends at 500 and a line feed, 'endstream', a line feed and 'endobj' follow, the result is 517.
Strict<std::uint64_t> read_stream_end(PageCache& cache, std::uint64_t data_end) {
  auto end = read_text_at<std::uint64_t>(cache, data_end, [](Parser& p) -> Lexed<std::uint64_t> {
    if (auto s = p.lexer.skip_whitespace_and_comments(); !s) return std::unexpected(s.error());
    auto is_end = p.lexer.keyword_at("endstream");
    if (!is_end) return std::unexpected(is_end.error());
    if (!*is_end) {
      return std::unexpected(
          LexError::syntax(p.lexer.position(), "the stream /Length does not end at 'endstream'"));
    }
    p.lexer.seek(p.lexer.position() + 9);
    // Remembered before whitespace is skipped, so that without 'endobj' the end stays right behind
    // 'endstream'.
    const std::uint64_t noted = p.lexer.position();
    if (auto s = p.lexer.skip_whitespace_and_comments(); !s) return std::unexpected(s.error());
    auto is_endobj = p.lexer.keyword_at("endobj");
    if (!is_endobj) return std::unexpected(is_endobj.error());
    return *is_endobj ? p.lexer.position() + 6 : noted;
  });
  if (!end) {
    // Only structural errors get the position prefix; other kinds pass unchanged so that callers
    // can still tell them apart.
    if (end.error().kind == StrictErrorKind::UnsupportedStructure) {
      return std::unexpected(StrictError::unsupported_structure(
          fmt::format("stream data ending at byte {}: {}", data_end, end.error().message)));
    }
    return std::unexpected(end.error());
  }
  return data_end + *end;
}

}  // namespace tunsel::grommet
