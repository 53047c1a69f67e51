/*
 * Finds out whether the newest revision of a document consists of marks added earlier, and where
 * the bytes below it end. The head of each examined page's last content stream is read and parsed
 * for a settings comment, whose "base" is the length of the file before the marks. That base is
 * then checked against the cross-reference chain. No marks gives an empty answer; marks that no
 * longer fit the chain give a MarksThenChanges error.
 */
#include "tunsel-grommet/earlier_marks.h"

#include <limits>
#include <vector>

#include <fmt/format.h>

#include "tunsel-grommet/limits.h"
#include "tunsel-grommet/marks_drawing.h"
#include "tunsel-grommet/strict/filters.h"
#include "tunsel-grommet/strict/xref_tail.h"

namespace tunsel::grommet {
namespace {

StrictError marks_then_changes(std::string message) {
  return StrictError(StrictErrorKind::MarksThenChanges, std::move(message));
}

// "+"? digits, no overflow.
std::optional<std::uint64_t> parse_base(const std::string& text) {
  std::string_view digits = text;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::uint64_t d = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, so the value cannot wrap. With 1844674407370955161 read so far, a
    // next digit of 5 gives exactly the 64-bit maximum and passes, while 6 is refused.
    if (value > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return std::nullopt;
    value = value * 10 + d;
  }
  return value;
}

struct MarkedPage {
  std::uint64_t index;
  MarksSettings settings;
};

}  // namespace

// The comment must follow a newline that is the very first byte of the head; anything else returns
// nullopt. A matching prefix with no settings after it returns an empty map, which still counts as
// marks for the caller.
std::optional<MarksSettings> parse_marks_comment(std::string_view head) {
  const std::size_t start = 1 + kMarksCommentPrefix.size();
  if (head.size() < start || head[0] != '\n' ||
      head.substr(1, kMarksCommentPrefix.size()) != kMarksCommentPrefix) {
    return std::nullopt;
  }
  std::string_view line = head.substr(start);
  line = line.substr(0, line.find_first_of("\n\r"));
  const std::string text = bytes_text(line);
  MarksSettings settings;
  std::size_t position = 0;
  // Splits on single blanks, so a run of blanks yields empty tokens, which have no '=' and drop
  // out. The final token ends at text.size(), and next + 1 then steps past the end and stops the
  // loop.
  while (position <= text.size()) {
    const std::size_t next = std::min(text.find_first_of(" \t", position), text.size());
    const std::string_view token = std::string_view(text).substr(position, next - position);
    const std::size_t equals = token.find('=');
    // The first '=' divides the token: "a=b=c" stores "b=c" under "a". A token with nothing before
    // the '=' is skipped, and a repeated key keeps its last value.
    if (equals != std::string_view::npos && equals > 0) {
      settings.insert_or_assign(std::string(token.substr(0, equals)),
                                std::string(token.substr(equals + 1)));
    }
    position = next + 1;
  }
  return settings;
}

// An empty optional means the stream cannot hold marks (not a stream, no decoder, bad data), and
// the search goes on. An error means the file could not be read or resolved, and the search stops.
Strict<std::optional<Bytes>> read_marks_head(StrictDocument& document, ObjRef ref) {
  using Head = std::optional<Bytes>;
  auto read = resolve_stream_length(document, ref.num, ref.generation);
  if (!read) return std::unexpected(read.error());
  if (read->kind != StreamReadResult::Kind::Stream) return Head();
  const StreamObject& s = read->stream;
  const PdfDict* parms =
      !s.decode_parms.empty() && s.decode_parms[0] ? &*s.decode_parms[0] : nullptr;
  auto decoding = decode_stream_data(s.filters, parms);
  if (!decoding) return Head();
  if (decoding->kind == StreamDecoding::Kind::Identity) {
    auto bytes = read_cached(document.cache(), s.data_offset,
                             std::min(s.data_length, limits::kMarksHeadBytes));
    if (!bytes) return std::unexpected(source_read_error(bytes.error()));
    return Head(std::move(*bytes));
  }
  // Guards the end offset computed below: raw is at most data_length, so the sum cannot wrap after
  // this test.
  if (s.data_offset > std::numeric_limits<std::uint64_t>::max() - s.data_length) {
    return std::unexpected(
        StrictError::unsupported_structure("stream data runs past the end of the file"));
  }
  // The writer of marks never compresses its streams, so a head that needs more raw bytes than
  // the bound is no head of ours; the bound keeps a huge stream from being read for it.
  const std::uint64_t raw = std::min(s.data_length, limits::kMarksHeadRawLimit);
  const bool cut = raw < s.data_length;
  StreamPieces pieces(document.cache(), s.data_offset, s.data_offset + raw,
                      limits::kMarksHeadPiece);
  BoundedCollector collector(limits::kMarksHeadBytes);
  auto outcome = inflate_limited(*decoding, std::numeric_limits<std::uint64_t>::max(),
                                 std::numeric_limits<std::uint64_t>::max(), raw, pieces, collector);
  if (!outcome) return std::unexpected(outcome.error());
  switch (outcome->kind) {
    case DecodeOutcome::Kind::Complete:
      // Truncated data in a cut stream comes from our own bound on the raw bytes, so the partial
      // output is not used. Truncation in a stream that was read whole is accepted.
      if (cut && outcome->truncated) return Head();
      return Head(collector.take());
    case DecodeOutcome::Kind::Stopped: return Head(collector.take());
    case DecodeOutcome::Kind::TooLarge:
    case DecodeOutcome::Kind::Invalid: break;
  }
  return Head();
}

Strict<std::optional<EarlierMarks>> find_existing_marks(StrictDocument& document,
                                                        std::span<const PageRecord> pages) {
  using Answer = std::optional<EarlierMarks>;
  std::map<ObjRef, std::optional<Bytes>> heads;  // each stream read once
  std::vector<MarkedPage> marked;
  const std::size_t examined = std::min<std::size_t>(pages.size(), limits::kMarksPagesExamined);
  for (std::size_t i = 0; i < examined; ++i) {
    const PageRecord& page = pages[i];
    if (page.contents.empty()) continue;
    // Only the last content stream is examined. Pages may share one, hence the map by reference.
    const ObjRef last = page.contents.back();
    auto found = heads.find(last);
    if (found == heads.end()) {
      auto head = read_marks_head(document, last);
      if (!head) return std::unexpected(head.error());
      found = heads.emplace(last, std::move(*head)).first;
    }
    if (!found->second) continue;
    if (auto settings = parse_marks_comment(*found->second)) {
      marked.push_back({page.index, std::move(*settings)});
    }
  }
  if (marked.empty()) return Answer();

  const auto base_of = [](const MarksSettings& settings) -> const std::string* {
    auto found = settings.find("base");
    return found == settings.end() ? nullptr : &found->second;
  };
  // Points into `marked`, which must not change from here on.
  const std::string* first_base = base_of(marked.front().settings);
  const std::optional<std::uint64_t> base = first_base ? parse_base(*first_base) : std::nullopt;
  if (!base) return std::unexpected(marks_then_changes("the signature comment has no valid base"));
  for (const MarkedPage& page : marked) {
    const std::string* text = base_of(page.settings);
    // Compares the text, not the number, so "100" and "+100" count as different bases.
    if (text == nullptr || *text != *first_base) {
      return std::unexpected(
          marks_then_changes(fmt::format("page {} records a different base", page.index + 1)));
    }
    // The page object must come from section 0, the newest. The lookup relies on page.index being
    // the page's position in `pages`.
    auto entry = lookup_object(document.chain, document.cache(), pages[page.index].page.num);
    if (!entry) return std::unexpected(entry.error());
    if (!*entry || (*entry)->first != 0) {
      return std::unexpected(marks_then_changes(
          fmt::format("page {} has marks, and a later revision changed the file", page.index + 1)));
    }
  }
  const XrefSection& newest = document.chain.sections.front();
  // Example of a chain that passes: 1000 bytes with startxref 900, then marks appended with their
  // cross-reference section at 1500. The base 1000 lies below the document length and not after
  // 1500, the prefix [0, 1000) yields 900, and the newest /Prev is 900.
  if (*base == 0 || *base >= document.length() || *base > newest.position) {
    return std::unexpected(marks_then_changes(
        fmt::format("the recorded base {} is not the start of the newest revision", *base)));
  }
  auto prefix_startxref = find_startxref_before(document.cache(), *base);
  if (!prefix_startxref) {
    // Only a prefix without a usable startxref speaks against the marks; other errors, such as
    // failed reads, are returned unchanged.
    if (prefix_startxref.error().kind == StrictErrorKind::UnsupportedStructure) {
      return std::unexpected(
          marks_then_changes(fmt::format("the prefix [0, {}) has no startxref", *base)));
    }
    return std::unexpected(prefix_startxref.error());
  }
  if (!newest.has_prev || newest.prev != *prefix_startxref) {
    const std::string prev = newest.has_prev ? fmt::format("Some({})", newest.prev) : "None";
    return std::unexpected(marks_then_changes(fmt::format(
        "the newest /Prev {} is not the startxref {} of the prefix", prev, *prefix_startxref)));
  }
  return EarlierMarks{*base, marked.front().settings};
}

}  // namespace tunsel::grommet
