// The bounds of limits.h, each with the small fixture that trips it: one row gives the reader's
// answer at the bound (or well inside it) and one step past it. Fixtures are built in memory.
// Not rows: the piece sizes and the text window's first size, which change no answer (only
// how work is cut up); the memory weights, which count only towards kMaxChainMemory and the
// object stream cache; and kMaxSubsections and kMaxPageTreeNodes, which take a million parsed
// subsections or page objects to trip. The bounds of the grommet inspection and planning (form
// fields, listed elements, marks search, marked pages, grommets of a plan) are tripped by the
// tests of those parts: inspect_test.cpp, grommet_planning_test.cpp and mark_plan_test.cpp.
#include "tunsel-grommet/limits.h"

#include <expected>
#include <functional>
#include <map>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include "support/pdf_builder.h"
#include "tunsel-grommet/strict/content_scan.h"
#include "tunsel-grommet/strict/filters.h"
#include "tunsel-grommet/strict/object_fetch.h"
#include "tunsel-grommet/strict/page_scan.h"
#include "tunsel-grommet/strict/page_tree.h"
#include "tunsel-grommet/strict/xref_tail.h"
#include "xref/objstm.h"

namespace tunsel::grommet {
namespace {

using namespace testing;
constexpr std::uint64_t kMiB = 1048576;

// One string for kind and message, so a row of the table checks both at once.
std::string refusal(const StrictError& error) {
  return fmt::format("{}: {}", kind_name(error.kind), error.message);
}

// For probes whose value does not matter: success collapses into `ok`, and a refusal keeps its
// full text.
template <class T>
std::string answer(const Strict<T>& result, const std::string& ok = "ok") {
  return result ? ok : refusal(result.error());
}

// Opens a fixture that has to open. A failure is recorded here and comes back as null, which the
// probes turn into "not opened"; without that test they would dereference a null pointer.
std::unique_ptr<StrictDocument> open_ok(std::string bytes) {
  auto document = open_bytes(std::move(bytes));
  EXPECT_TRUE(document) << document.error().message;
  return document ? std::move(*document) : nullptr;
}

// --- Fixtures, one per bound; `n` is the count the bound limits. ---

// Pages a read of `n` bytes at the start of the file pulls into a fresh cache.
std::string pages_for_read(std::uint64_t n) {
  // The source is two pages long, so a read one byte past the bound still lies inside the file and
  // differs only in needing a second page.
  PageCache cache(memory_source(std::string(2 * limits::kPageSize, 'x')));
  if (!read_cached(cache, 0, n)) return "failed";
  return fmt::format("{} pages", cache.page_count());
}

// Source reads that fetch `n` missing pages.
std::string reads_for_pages(std::uint64_t n) {
  PageCache cache(memory_source(std::string(2 * limits::kRunLimitPages * limits::kPageSize, 'x')));
  if (!read_cached(cache, 0, n * limits::kPageSize)) return "failed";
  // Missing pages that lie next to each other are fetched in one source read until the run limit
  // is reached; the page after that costs a second read.
  return fmt::format("{} reads", cache.stats().reads);
}

std::string read_of(std::uint64_t n) {
  PageCache cache(memory_source(std::string(limits::kCachedReadLimit + limits::kPageSize, 'x')));
  if (!read_cached(cache, 0, n)) return "failed";
  // A read over the limit still succeeds but leaves the cache empty, so the number of held pages
  // shows which way it went.
  return cache.page_count() > 0 ? "through the pages" : "around the pages";
}

// `n` bytes read in turn; is the first page still held afterwards?
std::string first_page_after(std::uint64_t n) {
  PageCache cache(memory_source(std::string(limits::kHoldLimit + limits::kPageSize, 'x')));
  // The pieces must not be longer than kCachedReadLimit. A longer read would go around the pages,
  // and the cache would never fill up to the hold limit. The last piece is whatever is left of
  // `n`.
  for (std::uint64_t at = 0; at < n; at += limits::kCachedReadLimit) {
    if (!read_cached(cache, at, std::min(limits::kCachedReadLimit, n - at))) return "failed";
  }
  return cache.has_page(0) ? "first page kept" : "first page evicted";
}

std::string appended_read(std::uint64_t n) {
  // Input and tail make 16777217 + 4 = 16777221 bytes, the size named in the expected message. The
  // refused range lies inside that, so it is the length of the read that trips and not its
  // position.
  PageCache input(memory_source(std::string(limits::kBoundedReadLimit + 1, 'x')));
  AppendedSource source(input, "tail");
  auto bytes = source.read_at(0, static_cast<std::uint32_t>(n));
  return bytes ? fmt::format("{} bytes", bytes->size()) : refusal(source_read_error(bytes.error()));
}

std::string header_at(std::uint64_t offset) {
  // `offset` is where "%PDF-" begins. The header is found at 1023 and no longer at 1024, so its
  // first byte has to lie within the first 1024.
  PageCache cache(memory_source(std::string(offset, ' ') + "%PDF-1.4\n"));
  auto header = check_header(cache);
  return header ? header->version : refusal(header.error());
}

std::string version_of(std::uint64_t digits) {
  // "1." takes two of the characters, so the version text has `digits` in total. A longer one is
  // cut and not refused: with nine characters the answer is still the eight of "1.777777".
  PageCache cache(memory_source("%PDF-1." + std::string(digits - 2, '7') + "\n"));
  auto header = check_header(cache);
  return header ? header->version : refusal(header.error());
}

// "startxref" starting `n` bytes before the end of a file of 2 MiB.
std::string startxref_at(std::uint64_t n) {
  const std::string tail = "startxref\n9\n%%EOF\n";
  // The 9 bytes of the header line and the spaces come to 2 MiB - n, which is where "startxref"
  // then begins. The padding behind the tail brings the file back to 2 MiB, so `n` must be at
  // least the 18 bytes of the tail.
  std::string file = "%PDF-1.4\n" + std::string(2 * kMiB - 9 - n, ' ') + tail;
  file += std::string(2 * kMiB - file.size(), ' ');
  PageCache cache(memory_source(file));
  auto found = find_startxref(cache);
  if (!found) return refusal(found.error());
  // The byte count shows which window was used. When the small window fails, the large one brings
  // the total to 1048576 and not to 65536 more, because the pages already read come from the
  // cache.
  return fmt::format("{} after reading {} bytes", *found, cache.stats().bytes_read);
}

// Parses a single value from memory without a file around it, so a bound of the parser can be
// tripped by text alone.
std::string parse_text(const std::string& text) {
  Parser parser{Lexer(text, true)};
  auto value = parse_value(parser);
  return value ? "ok" : refusal(syntax_error(value.error(), 0));
}

// The arrays hold nothing but each other, so depth is what grows and the bound on items stays far
// away.
std::string nested_arrays(std::uint64_t n) {
  return parse_text(std::string(n, '[') + std::string(n, ']'));
}

// Flat counterpart of nested_arrays(): one level deep, `n` integers wide.
std::string array_of(std::uint64_t n) {
  std::string text = "[";
  for (std::uint64_t i = 0; i < n; ++i) text += "0 ";
  return parse_text(text + "]");
}

// An indirect object whose string takes `n` bytes of text, read at its offset.
std::string object_of(std::uint64_t n) {
  const std::string head = "%PDF-1.4\n";
  // The text around the string takes 9 bytes in front and 9 behind, hence the 18, and the object
  // is `n` bytes long in total. It starts behind the 9 bytes of the header, which is the "byte 9"
  // of the expected message.
  const std::string object = "1 0 obj (" + std::string(n - 18, 'x') + ") endobj\n";
  PageCache cache(memory_source(head + object + "trailer\n"));
  return answer(read_object_at(cache, head.size()));
}

// A cross-reference stream whose rows, by /Size and /W, take `n` bytes.
std::string xref_stream_rows(std::uint64_t n) {
  // /W [1 0 0] makes a row one byte wide, so /Size alone sets the number of bytes needed, while
  // the stream really holds a single byte. At the bound the answer is that the data is too short;
  // one past it the size is refused first. No 64 MiB of data has to be built.
  const std::string file = fmt::format(
      "%PDF-1.5\n1 0 obj << /Type /XRef /Size {} /W [1 0 0] /Length 1 >>\nstream\nx\n"
      "endstream\nendobj\n",
      n);
  PageCache cache(memory_source(file));
  return answer(parse_xref_stream(cache, 9));
}

// `n` sections, each /Prev naming the one before.
std::string chain_of(std::uint64_t n) {
  std::string file = "%PDF-1.4\n1 0 obj << >> endobj\n";
  std::uint64_t prev = 0;
  for (std::uint64_t i = 0; i < n; ++i) {
    const std::uint64_t at = file.size();
    // The subsection "0 0" lists no entries, so a section costs almost nothing and only the number
    // of sections counts. The first one written has no /Prev and ends the chain.
    file += fmt::format("xref\n0 0\ntrailer << /Size 2 /Root 1 0 R{} >>\n",
                        i == 0 ? std::string() : fmt::format(" /Prev {}", prev));
    prev = at;
  }
  // After the loop `prev` is the offset of the last section written, which is where reading
  // starts. The others are reached from there one /Prev at a time.
  auto document = open_ok(file + fmt::format("startxref\n{}\n%%EOF\n", prev));
  if (!document) return "not opened";
  // Opening the document does not settle the length of the chain, so the remaining sections are
  // loaded explicitly before they are counted.
  auto sections = load_all_sections(document->chain, document->cache());
  return sections ? fmt::format("{} sections", *sections) : refusal(sections.error());
}

// An xref stream of `rows` one-byte rows, compressed.
std::string chain_memory_for_rows(std::uint64_t rows) {
  // Zeros compress at any level; the fastest keeps the fixture quick.
  std::string data(compressBound(rows), '\0');
  // compress2() takes the capacity of the buffer in this variable and returns the compressed
  // length in it. The buffer has to be cut to that length afterwards, or /Length would cover
  // unused bytes.
  uLongf size = data.size();
  const std::string zeros(rows, '\0');
  compress2(reinterpret_cast<Bytef*>(data.data()), &size,
            reinterpret_cast<const Bytef*>(zeros.data()), zeros.size(), 1);
  data.resize(size);
  std::string file = "%PDF-1.5\n";
  const std::uint64_t at = file.size();
  file += fmt::format(
              "1 0 obj << /Type /XRef /Size {} /W [1 0 0] /Filter /FlateDecode /Length {} >>\n"
              "stream\n",
              rows, data.size()) +
          data + "\nendstream\nendobj\n";
  file += fmt::format("startxref\n{}\n%%EOF\n", at);
  // Zeros compress extremely well, so the file stays small while its rows, once decoded, need a
  // lot of memory. It is that memory which is bounded, not the size of the file.
  return answer(load_xref_chain(memory_source(file)));
}

std::string predictor(const std::string& entries) {
  // Predictor 12 is one of the PNG predictors, which work row by row, so the length of a row
  // matters. With the PDF defaults of one colour and 8 bits, /Columns 16777216 makes rows of
  // exactly 16 MiB.
  const std::string text = "<< /Predictor 12 " + entries + " >>";
  Parser parser{Lexer(text, true)};
  auto dict = parse_value(parser);
  if (!dict) return "not parsed";
  auto params = read_decode_parms(*dict->as_dict());
  // The error is plain text here and not a StrictError, so there is no kind in front of the
  // expected messages.
  return params ? "ok" : params.error();
}

// A reference chain of `n` fetches (objects 2 .. n + 1) to the integer 7.
std::string reference_steps(std::uint64_t n) {
  PdfBuilder b;
  b.object(1, "<< /Type /Catalog >>");
  // For n = 2, object 2 holds "3 0 R" and object 3 the integer, which takes two fetches. The
  // largest number written is n + 1.
  for (std::uint32_t k = 2; k <= n; ++k) b.object(k, fmt::format("{} 0 R", k + 1));
  b.object(static_cast<std::uint32_t>(n + 1), "7");
  auto document = open_ok(b.build());
  if (!document) return "not opened";
  auto value = resolve_reference(*document, PdfObject(ObjRef{2, 0}));
  return value ? to_pdf_text(*value) : refusal(value.error());
}

// A decoded object stream of `n` bytes handed to a fresh document's cache.
std::string cached_object_stream(std::uint64_t n) {
  auto document = open_ok(simple_pdf({""}));
  if (!document) return "not opened";
  ObjectStreamRecord record;
  // Any number will do: the record goes straight into the cache and is not looked up in the file.
  record.number = 5;
  record.decoded = std::string(n, ' ');
  cache_object_stream(*document->object_streams, std::move(record));
  // A stream that is too large for the cache is not refused, it is kept outside `entries`. An
  // empty list therefore means the oversize slot.
  return document->object_streams->entries.size() == 1 ? "cached" : "in the oversize slot";
}

// Fetches object 10 of an object stream after the document's decode budget is cut to `n`.
std::string object_stream_with_budget(std::uint64_t n) {
  auto document = open_ok(object_stream_pdf({{10, "(ten)"}}));
  if (!document) return "not opened";
  // Set after opening and before the first fetch, so the fetch has to pay for its decoding out of
  // `n` bytes. The table uses 11 and 10, around what this small stream decodes to. The message
  // still names 256 MiB, because its text does not follow the reduced value.
  document->object_streams->decode_budget = n;
  auto value = fetch_object_value(*document, 10, 0);
  return value ? to_pdf_text(*value) : refusal(value.error());
}

// Fetches object 10, the first of an object stream, when object 11 behind it has `n` bytes;
// how much of the stream was decoded?
std::string decoded_for_first_object(std::uint64_t n) {
  // The two parentheses count towards `n`, so the string of object 11 has n - 2 characters.
  auto document =
      open_ok(object_stream_pdf({{10, "1"}, {11, "(" + std::string(n - 2, 'x') + ")"}}));
  if (!document) return "not opened";
  if (!fetch_object_value(*document, 10, 0)) return "not fetched";
  const auto& entries = document->object_streams->entries;
  if (entries.size() != 1) return "not cached";
  // Object 10 stands first, so its text is there early. `complete` tells whether decoding went on
  // to the end of the stream or stopped once it was far enough past the object asked for.
  return entries[0].record.complete ? "all decoded" : "decoding stopped";
}

std::string object_stream_first(std::uint64_t first) {
  // /First is only claimed; the stream itself is tiny. At the bound the claim passes the limit and
  // fails as longer than the data, and one past it the limit answers first.
  auto document =
      open_ok(object_stream_pdf({{10, "1"}}, fmt::format("/Type /ObjStm /First {}", first)));
  if (!document) return "not opened";
  auto value = fetch_object_value(*document, 10, 0);
  return value ? to_pdf_text(*value) : refusal(value.error());
}

// A file whose object 300 (the integer 5) lies in object stream 101, whose /Length lies in
// object stream 102, and so on up to object stream 100 + `streams`, whose /Length is direct;
// object 2 is a stream whose /Length is object 300. Fetching 300 nests two reads per object
// stream; reading stream 2 adds one more.
std::string nested_object_streams(std::uint32_t streams) {
  // The number ranges must not meet: streams use 101 and up, the lengths 201 and up, and the
  // integer is 300. That holds for up to 100 object streams.
  std::map<std::uint32_t, std::pair<std::uint32_t, std::uint32_t>> compressed;  // in stream, index
  std::map<std::uint32_t, std::string> plain{
      {1, "<< /Type /Catalog >>"}, {2, "<< /Length 300 0 R >>\nstream\n12345\nendstream"}};
  std::uint64_t inner_length = 0;
  // Built from the inside out, since a stream's length has to be known before the next one can
  // store it. For two streams: 101 holds "300 0 5 " (8 bytes) and has /Length 201 0 R; 102 holds
  // "201 0 8 " and, being the last, has its own 8 as a direct /Length.
  for (std::uint32_t i = 1; i <= streams; ++i) {
    const std::uint32_t member = i == 1 ? 300 : 200 + i - 1;
    const std::string value = i == 1 ? "5" : std::to_string(inner_length);
    const std::string header = fmt::format("{} 0 ", member);
    const std::string data = header + value + " ";
    compressed[member] = {100 + i, 0};
    const std::string length =
        i == streams ? std::to_string(data.size()) : fmt::format("{} 0 R", 200 + i);
    plain[100 + i] =
        fmt::format("<< /Type /ObjStm /N 1 /First {} /Length {} >>\nstream\n{}\nendstream",
                    header.size(), length, data);
    inner_length = data.size();
  }
  std::string file = "%PDF-1.5\n";
  std::map<std::uint32_t, std::uint64_t> offsets;
  // The offset is noted before the object is appended, so it points at the first digit of the
  // object number.
  for (const auto& [number, body] : plain) {
    offsets[number] = file.size();
    file += fmt::format("{} 0 obj\n{}\nendobj\n", number, body);
  }
  const std::uint32_t xref_number = 400;
  // The cross-reference stream lists itself, so its offset has to be recorded before the rows are
  // made.
  offsets[xref_number] = file.size();
  std::string rows;
  // Writes one row for /W [1 4 2]: the type, then four and two bytes with the highest byte first.
  // Object 1 at offset 9 becomes 01 00 00 00 09 00 00.
  const auto row = [&rows](int type, std::uint64_t f2, std::uint64_t f3) {
    rows.push_back(static_cast<char>(type));
    for (int shift = 24; shift >= 0; shift -= 8)
      rows.push_back(static_cast<char>((f2 >> shift) & 0xFF));
    rows.push_back(static_cast<char>(f3 >> 8));
    rows.push_back(static_cast<char>(f3 & 0xFF));
  };
  // Every number from 0 to 400 gets a row, since without /Index the rows are counted from 0 up to
  // /Size. That makes 401 rows of 7 bytes.
  for (std::uint32_t n = 0; n <= xref_number; ++n) {
    if (offsets.contains(n)) {
      row(1, offsets[n], 0);
    } else if (compressed.contains(n)) {
      // For an object inside an object stream the two fields are the number of that stream and the
      // index within it, not an offset and a generation.
      row(2, compressed[n].first, compressed[n].second);
    } else {
      row(0, 0, 0);
    }
  }
  file +=
      fmt::format("{} 0 obj << /Type /XRef /Size {} /W [1 4 2] /Root 1 0 R /Length {} >>\nstream\n",
                  xref_number, xref_number + 1, rows.size()) +
      rows + "\nendstream\nendobj\n" + fmt::format("startxref\n{}\n%%EOF\n", offsets[xref_number]);
  return file;
}

std::string nested_reads(std::uint64_t reads) {
  // Halving gives the number of object streams, since each one nests two reads. An odd count
  // rounds down and gets its last read from stream 2 below.
  auto document = open_ok(nested_object_streams(static_cast<std::uint32_t>(reads / 2)));
  if (!document) return "not opened";
  // The table expects "5" at the bound itself, which only this branch can return, so that row
  // needs kMaxNestedReads to be even.
  if (reads % 2 == 0) {
    auto value = fetch_object_value(*document, 300, 0);
    return value ? to_pdf_text(*value) : refusal(value.error());
  }
  auto stream = resolve_stream_length(*document, 2, 0);
  return stream ? fmt::format("{} bytes of data", stream->stream.data_length)
                : refusal(stream.error());
}

// `head`, then `gap` spaces that are never stored, then `tail`: a large file for fixtures
// that read only its ends.
class GapSource final : public ByteSource {
 public:
  // The gap is kept as a number, so a file of 64 MiB needs memory for its two ends only.
  GapSource(std::string head, std::uint64_t gap, std::string tail)
      : head_(std::move(head)), gap_(gap), tail_(std::move(tail)) {}
  std::uint64_t len() const override { return head_.size() + gap_ + tail_.size(); }
  std::expected<Bytes, ReadError> read_at(std::uint64_t offset, std::uint32_t length) override {
    // An offset equal to the length is allowed and reads nothing; the error starts one byte
    // further.
    if (offset > len()) return std::unexpected(ReadError::outside(offset, length, len()));
    Bytes out;
    // The range is clipped to the end of the file, so the result can be shorter than `length`.
    for (std::uint64_t at = offset; at < std::min(len(), offset + length); ++at) {
      const std::uint64_t tail_start = head_.size() + gap_;
      // The position picks the part: `head`, a space for the gap, or `tail` counted from its own
      // start.
      out.push_back(at < head_.size() ? head_[at] : at < tail_start ? ' ' : tail_[at - tail_start]);
    }
    return out;
  }

 private:
  std::string head_;
  std::uint64_t gap_;
  std::string tail_;
};

// A file of `length` bytes: one object, spaces, and the cross-reference table.
std::string work_budget_of(std::uint64_t length) {
  const std::string head = "%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\n";
  const auto tail_at = [&](std::uint64_t xref) {
    // The offset is padded to 20 digits, so the tail has the same size for any value. That lets
    // the gap be worked out from tail_at(0) before the real offset is known.
    return fmt::format(
        "xref\n0 2\n0000000000 65535 f \n0000000009 00000 n \n"
        "trailer << /Size 2 /Root 1 0 R >>\nstartxref\n{:020}\n%%EOF\n",
        xref);
  };
  // What is left after both ends, so the file is exactly `length` bytes long. The table sits right
  // behind the gap, at head.size() + gap.
  const std::uint64_t gap = length - head.size() - tail_at(0).size();
  auto document =
      load_xref_chain(std::make_unique<GapSource>(head, gap, tail_at(head.size() + gap)));
  if (!document) return refusal(document.error());
  // The budget is 16 units per byte with a minimum of 1073741824. 67108864 bytes times 16 give
  // just that minimum, and one byte more adds 16.
  return fmt::format("{} for {} bytes", (*document)->work().budget, (*document)->length());
}

std::string resolved_entry_of_cost(std::uint64_t cost) {
  auto document = open_ok(simple_pdf({""}));
  if (!document) return "not opened";
  // The cost is what the caller states and is not measured from the object, so an empty object can
  // stand for one as large as the whole cache.
  document->resolved.insert(ObjRef{1, 0}, std::make_shared<const FetchedObject>(), cost);
  return document->resolved.size() == 1 ? "kept" : "not kept";
}

// A chain of `levels` /Pages nodes above one page.
std::string page_tree_levels(std::uint64_t levels) {
  PdfBuilder b;
  b.object(1, "<< /Type /Catalog /Pages 10 0 R >>");
  for (std::uint32_t i = 0; i < levels; ++i) {
    // Node 10 + i has the next node as its kid, and the last one has page 5. The numbers grow
    // upwards from 10, away from the page, for any number of levels.
    b.object(10 + i, fmt::format("<< /Type /Pages /Kids [{} 0 R] /Count 1 /MediaBox [0 0 5 5] >>",
                                 i + 1 < levels ? 11 + i : 5));
  }
  b.object(5, "<< /Type /Page >>");
  auto document = open_ok(b.build());
  if (!document) return "not opened";
  auto tree = read_page_tree(*document);
  return tree ? fmt::format("{} pages", tree->pages.size()) : refusal(tree.error());
}

std::string page_count_of(std::uint64_t count) {
  PdfBuilder b;
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  // /Count is a claim that does not fit the single page below. At the bound the claim is accepted
  // and found wrong after counting; past it the claim itself is refused.
  b.object(2, fmt::format("<< /Type /Pages /Kids [3 0 R] /Count {} >>", count));
  b.object(3, "<< /Type /Page /MediaBox [0 0 5 5] >>");
  auto document = open_ok(b.build());
  if (!document) return "not opened";
  return answer(read_page_tree(*document));
}

// A /MediaBox array of `n` elements whose third is an indirect 100.
std::string media_box_of(std::uint64_t n) {
  std::string box = "[0 0 4 0 R 100";
  // The box already has four elements, so the loop adds zeros from the fifth on and `n` must be at
  // least 4.
  for (std::uint64_t i = 4; i < n; ++i) box += " 0";
  PdfBuilder b;
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.object(3, "<< /Type /Page /MediaBox " + box + "] >>");
  b.object(4, "100");
  auto document = open_ok(b.build());
  if (!document) return "not opened";
  auto tree = read_page_tree(*document);
  if (!tree) return refusal(tree.error());
  // Up to the bound the indirect third element is resolved and the surplus zeros are ignored,
  // which gives [0 0 100 100]. In a longer array the reference is left unresolved, and the box is
  // then not valid.
  const BoxRect& m = tree->pages[0].media_box;
  return fmt::format("[{} {} {} {}]", m.x0, m.y0, m.x1, m.y1);
}

std::string scan_of(const std::string& content) {
  ContentScanner scanner;
  scanner.push_chunk(content);
  const ScanResult result = scanner.scan_content();
  // Giving up on lookahead work and hitting a nesting limit are separate results, and giving up is
  // asked first.
  return result.gave_up ? "gave up" : result.limit ? "limit" : "scanned";
}

std::string repeated(const std::string& text, std::uint64_t n) {
  std::string out;
  for (std::uint64_t i = 0; i < n; ++i) out += text;
  return out;
}

std::string ei_after_spaces(std::uint64_t n) {
  EiCheck check;
  check.reset();
  // With fewer characters than the lookahead the check cannot decide yet. The character that fills
  // it settles the matter, and blanks alone are accepted.
  switch (check.feed(std::string(n, ' '), false)) {
    case EiCheck::Verdict::Accepted: return "accepted";
    case EiCheck::Verdict::Rejected: return "rejected";
    case EiCheck::Verdict::Undecided: return "undecided";
  }
  return "";
}

// The one page of `content` scanned with the budgets set to `raw` and `decoded` bytes.
std::string page_scan_with(const std::string& content, std::uint64_t raw, std::uint64_t decoded) {
  auto document = open_ok(simple_pdf({content}));
  if (!document) return "not opened";
  auto tree = read_page_tree(*document);
  if (!tree) return refusal(tree.error());
  ContentBudgets budgets{raw, decoded};
  auto scan = scan_page_content(*document, tree->pages[0], budgets);
  if (!scan) return refusal(scan.error());
  // A budget that runs out is not an error. The scan comes back as a result marked unchecked, so
  // callers have to look at `checked` even on success.
  return scan->checked ? "checked" : "not checked";
}

// The probes are stored as functions, so building the table runs none of them and a large fixture
// exists only while its own row is tested.
struct LimitRow {
  const char* limit;
  std::function<std::string()> within;  // at the bound
  std::string within_answer;
  std::function<std::string()> past;  // one step past it
  std::string past_answer;
};

// Binds one argument to a probe. Both are captured by copy, because the call happens later, after
// the arguments in the table are gone.
template <class F, class A>
std::function<std::string()> at(F probe, A argument) {
  return [probe, argument] { return probe(argument); };
}

TEST(Limits, EachBoundTripsOnItsFixture) {
  using namespace limits;
  // An endless inline image: 15000 groups of twenty " EI" and a byte 0x90 make 300000 places where
  // the data might end, in less than 1 MB. Each candidate needs a look ahead, and the sum of that
  // work is what makes the scanner give up.
  const std::string image_candidates =
      "BI /W 1 ID " + repeated(repeated(" EI", 20) + " \x90", 15000);
  // One page of 100 spaces, so a budget of 100 is just enough and 99 is one short, for raw and
  // decoded bytes alike.
  const std::string content(100, ' ');
  // Where the fixture only claims a size, as for kMaxXrefStreamBytes, kMaxObjectStreamBytes and
  // kMaxPageCount, the answer at the bound is a refusal for another reason, which shows that the
  // limit let it pass. Many expected texts contain the value of the limit as a literal, so a
  // change in limits.h has to be followed here.
  const LimitRow rows[] = {
      {"kPageSize", at(pages_for_read, kPageSize), "1 pages", at(pages_for_read, kPageSize + 1),
       "2 pages"},
      {"kRunLimitPages", at(reads_for_pages, kRunLimitPages), "1 reads",
       at(reads_for_pages, kRunLimitPages + 1), "2 reads"},
      {"kCachedReadLimit", at(read_of, kCachedReadLimit), "through the pages",
       at(read_of, kCachedReadLimit + 1), "around the pages"},
      {"kHoldLimit", at(first_page_after, kHoldLimit), "first page kept",
       at(first_page_after, kHoldLimit + 1), "first page evicted"},
      {"kBoundedReadLimit", at(appended_read, kBoundedReadLimit), "16777216 bytes",
       at(appended_read, kBoundedReadLimit + 1),
       "unsupportedStructure: read outside the file: offset 0 length 16777217 size 16777221"},
      {"kHeaderMaxOffset", at(header_at, kHeaderMaxOffset - 1), "1.4",
       at(header_at, kHeaderMaxOffset), "notPdf: no %PDF- header in the first 1024 bytes"},
      {"kVersionMaxBytes", at(version_of, kVersionMaxBytes), "1.777777",
       at(version_of, kVersionMaxBytes + 1), "1.777777"},
      {"kStartxrefWindowSmall", at(startxref_at, kStartxrefWindowSmall),
       "9 after reading 65536 bytes", at(startxref_at, kStartxrefWindowSmall + 1),
       "9 after reading 1048576 bytes"},
      {"kStartxrefWindowLarge", at(startxref_at, kStartxrefWindowLarge),
       "9 after reading 1048576 bytes", at(startxref_at, kStartxrefWindowLarge + 1),
       "unsupportedStructure: no startxref in the last 1 MiB"},
      {"kMaxNesting", at(nested_arrays, kMaxNesting), "ok", at(nested_arrays, kMaxNesting + 1),
       "limitExceeded: objects nest deeper than 64 levels"},
      {"kMaxItems", at(array_of, kMaxItems), "ok", at(array_of, kMaxItems + 1),
       "limitExceeded: an object has more than 1048576 items"},
      {"kTextWindowMax", at(object_of, 16 * kMiB), "ok", at(object_of, kTextWindowMax + 1),
       "limitExceeded: the object at byte 9 is larger than 16 MiB"},
      {"kMaxXrefStreamBytes", at(xref_stream_rows, kMaxXrefStreamBytes),
       "unsupportedStructure: the xref stream has 1 bytes, /W and /Index need 67108864",
       at(xref_stream_rows, kMaxXrefStreamBytes + 1),
       "limitExceeded: the xref stream is larger than 64 MiB"},
      {"kMaxSections", at(chain_of, kMaxSections), "1024 sections", at(chain_of, kMaxSections + 1),
       "limitExceeded: more than 1024 xref sections"},
      {"kMaxChainMemory", at(chain_memory_for_rows, kMiB), "ok",
       at(chain_memory_for_rows, kMaxChainMemory),
       "limitExceeded: the xref sections need more than 64 MiB of memory"},
      {"kMaxPredictorRow", at(predictor, std::string("/Columns 16777216")), "ok",
       at(predictor, std::string("/Columns 16777217")), "predictor rows are larger than 16 MiB"},
      {"kMaxPredictorColors", at(predictor, std::string("/Colors 32")), "ok",
       at(predictor, std::string("/Colors 33")), "/Colors 33"},
      {"kMaxReferenceSteps", at(reference_steps, kMaxReferenceSteps), "7",
       at(reference_steps, kMaxReferenceSteps + 1),
       "unsupportedStructure: a reference chain is longer than 32 steps"},
      {"kMaxNestedReads", at(nested_reads, kMaxNestedReads), "5",
       at(nested_reads, kMaxNestedReads + 1),
       "unsupportedStructure: object references nest too deep (indirect /Length loop?)"},
      {"kObjectStreamCacheCapacity", at(cached_object_stream, kObjectStreamCacheCapacity), "cached",
       at(cached_object_stream, kObjectStreamCacheCapacity + 1), "in the oversize slot"},
      {"kObjectStreamDecodeBudget", at(object_stream_with_budget, 11), "(ten)",
       at(object_stream_with_budget, 10),
       "limitExceeded: the object streams decode more than 256 MiB together"},
      {"kObjectStreamStopSlack", at(decoded_for_first_object, kObjectStreamStopSlack / 2),
       "all decoded", at(decoded_for_first_object, 16 * kObjectStreamStopSlack),
       "decoding stopped"},
      {"kMaxObjectStreamBytes", at(object_stream_first, kMaxObjectStreamBytes),
       "unsupportedStructure: the object stream is shorter than /First",
       at(object_stream_first, kMaxObjectStreamBytes + 1),
       "limitExceeded: the object stream header is larger than 64 MiB"},
      {"kMinWorkBudget, kWorkPerFileByte", at(work_budget_of, kMinWorkBudget / kWorkPerFileByte),
       "1073741824 for 67108864 bytes", at(work_budget_of, kMinWorkBudget / kWorkPerFileByte + 1),
       "1073741840 for 67108865 bytes"},
      {"kResolvedCacheCapacity", at(resolved_entry_of_cost, kResolvedCacheCapacity), "kept",
       at(resolved_entry_of_cost, kResolvedCacheCapacity + 1), "not kept"},
      {"kMaxPageTreeDepth", at(page_tree_levels, kMaxPageTreeDepth), "1 pages",
       at(page_tree_levels, kMaxPageTreeDepth + 1),
       "limitExceeded: the page tree is deeper than 64 levels"},
      {"kMaxPageCount", at(page_count_of, kMaxPageCount),
       "unsupportedStructure: the /Count of 2 0 R is 1000000, but 1 pages are below it",
       at(page_count_of, kMaxPageCount + 1), "limitExceeded: the /Count of 2 0 R is 1000001"},
      {"kMaxBoxElementsResolved", at(media_box_of, kMaxBoxElementsResolved), "[0 0 100 100]",
       at(media_box_of, kMaxBoxElementsResolved + 1),
       "unsupportedStructure: page 1 has no valid /MediaBox"},
      {"kMaxOpenScopes", [] { return scan_of(repeated("BX ", kMaxOpenScopes)); }, "scanned",
       [] { return scan_of(repeated("BX ", kMaxOpenScopes + 1)); }, "limit"},
      {"kTrackedNestingLevels",
       [] {
         // The brackets are balanced in both probes, so they differ by one level of depth and not
         // in being well formed.
         return scan_of(std::string(kTrackedNestingLevels, '[') +
                        std::string(kTrackedNestingLevels, ']'));
       },
       "scanned",
       [] {
         return scan_of(std::string(kTrackedNestingLevels + 1, '[') +
                        std::string(kTrackedNestingLevels + 1, ']'));
       },
       "limit"},
      {"kEiLookahead", at(ei_after_spaces, kEiLookahead - 1), "undecided",
       at(ei_after_spaces, kEiLookahead), "accepted"},
      {"kContentRawBudget", [&] { return page_scan_with(content, 100, kContentDecodedBudget); },
       "checked", [&] { return page_scan_with(content, 99, kContentDecodedBudget); },
       "not checked"},
      {"kContentDecodedBudget", [&] { return page_scan_with(content, kContentRawBudget, 100); },
       "checked", [&] { return page_scan_with(content, kContentRawBudget, 99); }, "not checked"},
      {"kLookaheadWorkPerByte, kLookaheadWorkAllowance",
       [] { return scan_of("q BI /W 1 ID \x01\x02 EI Q "); }, "scanned",
       [&] { return scan_of(image_candidates); }, "gave up"},
  };
  for (const LimitRow& row : rows) {
    // EXPECT and not ASSERT, so one failing limit does not hide the rows after it; the name behind
    // << tells which limit it was.
    EXPECT_EQ(row.within(), row.within_answer) << row.limit;
    EXPECT_EQ(row.past(), row.past_answer) << row.limit;
  }
}

}  // namespace
}  // namespace tunsel::grommet
