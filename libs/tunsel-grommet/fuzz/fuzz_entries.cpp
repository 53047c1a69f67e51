/*
 * Drives the strict reader with arbitrary bytes, from single tokens up to page content. The
 * document entries first load the cross-reference chain and return early when that fails, since
 * later steps need an open document. Most results are discarded, because the point is that the
 * calls return. The content scan also compares two results and aborts when they differ.
 */
#include "fuzz_entries.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/json/writer.h"
#include "tunsel-grommet/strict/content_scan.h"
#include "tunsel-grommet/strict/object_fetch.h"
#include "tunsel-grommet/strict/page_scan.h"
#include "tunsel-grommet/strict/page_tree.h"
#include "tunsel-grommet/strict/parser.h"

namespace tunsel::grommet::fuzz {
namespace {

std::string_view view(const std::uint8_t* data, std::size_t size) {
  return std::string_view(reinterpret_cast<const char*>(data), size);
}

void lex_everything(std::string_view bytes, bool final_window) {
  Lexer lexer(bytes, final_window);
  // Nothing counts the steps: the loop ends on an error or an empty token, so each token returned
  // must consume input.
  while (true) {
    (void)lexer.keyword_at("stream");
    auto token = lexer.next_token();
    if (!token || !*token) return;
  }
}

}  // namespace

void fuzz_tokenizer(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = view(data, size);
  lex_everything(bytes, true);
  lex_everything(bytes, false);
  (void)find_last(bytes, "startxref");
}

void fuzz_object_parser(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = view(data, size);
  // A fresh parser for every combination, so neither parse starts where another one stopped.
  for (const bool final_window : {true, false}) {
    Parser value_parser{Lexer(bytes, final_window)};
    auto value = parse_value(value_parser);
    if (value) {
      (void)to_pdf_text(*value);
      (void)highest_referenced_object(std::span<const PdfObject>(&*value, 1));
    }
    Parser object_parser{Lexer(bytes, final_window)};
    (void)parse_indirect_object(object_parser);
  }
}

void fuzz_document_open(const std::uint8_t* data, std::size_t size) {
  // The bytes are copied into a string that the source takes over, so the document does not depend
  // on the caller's buffer.
  auto document = load_xref_chain(std::make_unique<MemorySource>(std::string(view(data, size))));
  if (!document) return;
  StrictDocument& doc = **document;
  (void)load_all_sections(doc.chain, doc.cache());
  auto tree = read_page_tree(doc);
  if (!tree) return;
  // One set of budgets is passed to every page scan of the document, not a new one per page.
  ContentBudgets budgets;
  const std::size_t pages = std::min<std::size_t>(tree->pages.size(), 4);
  for (std::size_t i = 0; i < pages; ++i) {
    auto scan = scan_page_content(doc, tree->pages[i], budgets);
    if (scan && scan->result) (void)broken_content_error(*scan->result);
  }
}

void fuzz_object_fetch(const std::uint8_t* data, std::size_t size) {
  auto document = load_xref_chain(std::make_unique<MemorySource>(std::string(view(data, size))));
  if (!document) return;
  StrictDocument& doc = **document;
  for (const auto& entry : doc.trailer) (void)resolve_reference(doc, entry.value);
  // Clamped before the cast, so a huge 64-bit size cannot wrap to a small number. A size of 5
  // tries objects 0 to 4, a size of 1000 tries 0 to 63.
  const std::uint32_t last = static_cast<std::uint32_t>(std::min<std::uint64_t>(doc.size, 64));
  for (std::uint32_t n = 0; n < last; ++n) {
    auto read = resolve_stream_length(doc, n, 0);
    // Numbers that fail to resolve or are not streams are skipped, and the loop goes on to the
    // next object.
    if (!read || read->kind != StreamReadResult::Kind::Stream) continue;
    const StreamObject& s = read->stream;
    // Only the first entry of the parameter list is passed on; it is null when the list is empty
    // or that entry is unset.
    const PdfDict* parms =
        !s.decode_parms.empty() && s.decode_parms[0] ? &*s.decode_parms[0] : nullptr;
    auto decoding = decode_stream_data(s.filters, parms);
    if (!decoding) continue;
    StreamPieces pieces(doc.cache(), s.data_offset, s.data_offset + s.data_length, 16384);
    BoundedCollector collector(1 << 20);
    (void)inflate_limited(*decoding, 1 << 24, 1 << 20, s.data_length, pieces, collector);
  }
}

void fuzz_content_scan(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = view(data, size);
  ContentScanner whole;
  whole.push_chunk(bytes);
  const ScanResult expected = whole.scan_content();
  (void)broken_content_error(expected);
  (void)ContentPlan::from_scan(expected);

  // The same bytes in chunks whose sizes come from the data itself.
  ContentScanner cut;
  std::size_t at = 0;
  std::size_t i = 0;
  while (at < bytes.size()) {
    // Sizes run from 1 to 13, so the loop always advances; byte 255 gives 1 + 255 % 13 = 9. The
    // unsigned cast keeps the remainder from going negative, and `substr` shortens the last chunk.
    const std::size_t n = 1 + static_cast<std::uint8_t>(bytes[i++ % bytes.size()]) % 13;
    cut.push_chunk(bytes.substr(at, n));
    at += n;
  }
  const ScanResult got = cut.scan_content();
  // Results are compared as compact JSON text, and only when neither scan gave up.
  if (!expected.gave_up && !got.gave_up &&
      platform::json::write_compact(expected.to_json()) !=
          platform::json::write_compact(got.to_json())) {
    std::abort();  // the result must not depend on the chunking
  }

  // And as several streams of one page.
  ContentScanner streams;
  // Rounds down and the last stream takes the rest: 10 bytes split into 3, 3 and 4, while 2 bytes
  // leave the first two streams empty.
  const std::size_t third = bytes.size() / 3;
  streams.push_chunk(bytes.substr(0, third));
  streams.finish();
  streams.push_chunk(bytes.substr(third, third));
  streams.finish();
  streams.push_chunk(bytes.substr(2 * third));
  (void)streams.scan_content();
}

}  // namespace tunsel::grommet::fuzz
