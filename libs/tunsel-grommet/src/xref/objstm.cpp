/*
 * Fetches one object out of an object stream. read_compressed_object() first asks the cache; on a
 * miss it resolves the stream, checks its dictionary and inflates it through ObjectStreamSink,
 * which parses the header once /First bytes have arrived and then picks a stopping point.
 * locate_in_object_stream() serves both paths: it cuts the object's byte range out of a record and
 * parses it. A record may be partial, so a cached one can prove too short for another object, and
 * the stream is then decoded again without an early stop. The cache is borrowed just around a
 * lookup or an insertion.
 */
#include "xref/objstm.h"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "tunsel-grommet/limits.h"
#include "tunsel-grommet/strict/filters.h"
#include "tunsel-grommet/strict/object_fetch.h"
#include "tunsel-grommet/strict/parser.h"
#include "xref/text_reader.h"

namespace tunsel::grommet {
namespace {

StrictError unsupported(std::string message) {
  return StrictError::unsupported_structure(std::move(message));
}

// The returned pair is (/N, /First), in that order. Both must be present as non-negative integers,
// which makes the casts to unsigned lossless.
Strict<std::pair<std::uint64_t, std::uint64_t>> check_object_stream_dict(const PdfDict& dict) {
  const Bytes* type = dict_get_name(dict, "Type");
  if (type == nullptr || *type != "ObjStm") {
    return std::unexpected(
        unsupported("the container of a compressed object is not /Type /ObjStm"));
  }
  std::uint64_t values[2] = {0, 0};
  const char* keys[2] = {"N", "First"};
  for (int i = 0; i < 2; ++i) {
    const PdfObject* v = dict_get(dict, keys[i]);
    if (v == nullptr || v->as_integer() == nullptr || *v->as_integer() < 0) {
      return std::unexpected(unsupported(fmt::format("object stream /{} is invalid", keys[i])));
    }
    values[i] = static_cast<std::uint64_t>(*v->as_integer());
  }
  // The header cannot be parsed before /First bytes are decoded, so a value above the per-stream
  // cap is refused before any inflating starts.
  if (values[1] > limits::kMaxObjectStreamBytes) {
    return std::unexpected(
        StrictError::limit_exceeded("the object stream header is larger than 64 MiB"));
  }
  return std::pair(values[0], values[1]);
}

// Collects the decoded bytes and ends the inflate by returning false from write(), either because
// the header is bad, with failure set, or because the wanted object is covered, with threshold
// reached.
class ObjectStreamSink final : public DecodeSink {
 public:
  ObjectStreamSink(std::uint64_t first, std::uint64_t n, std::uint32_t number, std::uint64_t hint,
                   bool keep_whole)
      : first_(first), n_(n), number_(number), hint_(hint), keep_whole_(keep_whole) {}

  bool write(std::string_view bytes) override {
    decoded.append(bytes);
    // Runs when the data first reaches /First, however many writes that takes; once header is set,
    // later writes just append and test the threshold.
    if (!header && decoded.size() >= first_) {
      auto parsed = parse_object_stream_header(std::string_view(decoded).substr(0, first_), n_);
      if (!parsed) {
        failure = parsed.error();
        return false;
      }
      header = std::move(*parsed);
      // The threshold stays unset when the number is not in the header, when no larger offset
      // follows the entry, or when keep_whole_ is set; the sink then accepts data to the end of
      // the stream.
      if (const auto position = object_stream_index_of(*header, number_, hint_);
          position && !keep_whole_) {
        if (const auto end = object_stream_entry_end(*header, *position, first_)) {
          // With first_ at 100 and the next larger offset at 50, the object ends at 150, and
          // decoding stops once 150 plus the slack is held. The sum saturates, as a wrapped
          // threshold would stop far too early.
          threshold =
              *end > std::numeric_limits<std::uint64_t>::max() - limits::kObjectStreamStopSlack
                  ? std::numeric_limits<std::uint64_t>::max()
                  : *end + limits::kObjectStreamStopSlack;
        }
      }
    }
    if (!header) return true;
    return !threshold || decoded.size() < *threshold;
  }

  Bytes decoded;
  std::optional<ObjectStreamHeader> header;
  std::optional<std::uint64_t> threshold;
  std::optional<StrictError> failure;

 private:
  std::uint64_t first_, n_;
  std::uint32_t number_;
  std::uint64_t hint_;
  bool keep_whole_;
};

Strict<ObjectStreamRecord> read_object_stream(StrictDocument& document, const StreamObject& stream,
                                              const StreamDecoding& decoding,
                                              std::uint64_t raw_limit, std::uint64_t output_limit,
                                              std::uint64_t n, std::uint64_t first,
                                              std::uint32_t number, std::uint64_t hint,
                                              bool keep_whole) {
  // The subtraction comes first so that the sum in the second test cannot wrap and pass as a small
  // offset.
  if (stream.data_offset > std::numeric_limits<std::uint64_t>::max() - stream.data_length ||
      stream.data_offset + stream.data_length > document.length()) {
    return std::unexpected(unsupported(
        fmt::format("stream data at byte {} with length {} runs past the end of the file",
                    stream.data_offset, stream.data_length)));
  }
  StreamPieces pieces(document.cache(), stream.data_offset, stream.data_offset + stream.data_length,
                      limits::kStreamPieceLarge);
  ObjectStreamSink sink(first, n, number, hint, keep_whole);
  auto outcome =
      inflate_limited(decoding, raw_limit, output_limit, stream.data_length, pieces, sink);
  if (!outcome) return std::unexpected(outcome.error());
  // A bad header ends the inflate through write() returning false, so the sink is asked for its
  // own error before the outcome's kind is interpreted.
  if (sink.failure) return std::unexpected(*sink.failure);
  if (outcome->kind == DecodeOutcome::Kind::TooLarge) {
    return std::unexpected(StrictError::limit_exceeded("an object stream is larger than 64 MiB"));
  }
  if (outcome->kind == DecodeOutcome::Kind::Invalid) {
    return std::unexpected(unsupported(fmt::format("object stream: {}", outcome->message)));
  }
  if (!sink.header) return std::unexpected(unsupported("the object stream is shorter than /First"));
  ObjectStreamRecord record;
  record.header = std::move(*sink.header);
  record.decoded = std::move(sink.decoded);
  record.first = first;
  record.number = stream.object.number;
  // Anything but Complete marks the record as partial, which makes locate_in_object_stream()
  // report not_covered where it would otherwise take the decoded size as the end of the object.
  record.complete = outcome->kind == DecodeOutcome::Kind::Complete;
  return record;
}

// Rewords a limit failure when the document-wide remainder was below the per-stream cap. With 10
// MiB remaining, the output limit was 10 MiB, so the message speaks of all streams together; other
// failures pass through unchanged.
StrictError object_streams_budget(StrictError failure, std::uint64_t remaining) {
  if (failure.kind == StrictErrorKind::LimitExceeded && remaining < limits::kMaxObjectStreamBytes) {
    return StrictError::limit_exceeded(
        fmt::format("the object streams decode more than {} MiB together",
                    limits::kObjectStreamDecodeBudget / 1048576));
  }
  return failure;
}

// Exclusive use of the document's object-stream cache for one lookup or insertion.
class CacheBorrow {
 public:
  explicit CacheBorrow(ObjectStreamCache& cache) : cache_(cache) {
    if (cache_.borrowed) std::abort();  // a nested borrow is a programming error
    cache_.borrowed = true;
  }
  // Releasing in the destructor also covers the early returns taken while the cache is borrowed.
  ~CacheBorrow() { cache_.borrowed = false; }
  ObjectStreamCache& operator*() { return cache_; }

 private:
  ObjectStreamCache& cache_;
};

}  // namespace

void ObjectStreamHeader::build_index() {
  first_position.clear();
  first_position.reserve(pairs.size());
  sorted_offsets.clear();
  sorted_offsets.reserve(pairs.size());
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    // try_emplace keeps the first position of a repeated number: the pairs (7, 0), (8, 20), (7,
    // 40) map 7 to position 0.
    first_position.try_emplace(pairs[i].first, static_cast<std::uint32_t>(i));
    sorted_offsets.push_back(pairs[i].second);
  }
  // A header may list its offsets in any order, but the upper_bound in object_stream_entry_end()
  // needs them ascending.
  std::sort(sorted_offsets.begin(), sorted_offsets.end());
}

std::uint64_t ObjectStreamRecord::cost() const {
  return limits::kObjectStreamPairMemory * header.pairs.size() + decoded.size();
}

// Reads exactly n pairs of integers and fails if the bytes run out sooner; anything after the last
// pair is ignored. The index is built before returning, so lookups by number work on any header
// that comes from here.
Strict<ObjectStreamHeader> parse_object_stream_header(std::string_view bytes, std::uint64_t n) {
  ObjectStreamHeader header;
  // n comes from the file, so the reservation is capped; an inflated /N then fails at the first
  // missing token and not on a huge allocation.
  header.pairs.reserve(std::min<std::uint64_t>(n, limits::kObjectStreamHeaderReserve));
  Lexer lexer(bytes, true);
  const auto invalid = [] { return std::unexpected(unsupported("invalid object stream header")); };
  for (std::uint64_t i = 0; i < n; ++i) {
    auto number = lexer.next_token();
    // Numbers are stored in 32 bits, and without the upper bound the cast below would turn
    // 4294967296 into 0.
    if (!number || !*number || (*number)->kind != TokenKind::Integer || (*number)->integer < 0 ||
        (*number)->integer > 4294967295LL) {
      return invalid();
    }
    auto offset = lexer.next_token();
    if (!offset || !*offset || (*offset)->kind != TokenKind::Integer || (*offset)->integer < 0) {
      return invalid();
    }
    header.pairs.emplace_back(static_cast<std::uint32_t>((*number)->integer),
                              static_cast<std::uint64_t>((*offset)->integer));
  }
  header.build_index();
  return header;
}

// The hint is taken only if the pair at that position carries the wanted number; otherwise the
// first position of the number is used. For the pairs (7, 0), (8, 20), (7, 40), asking for 7 with
// hint 2 gives 2, while hint 1 gives 0.
std::optional<std::size_t> object_stream_index_of(const ObjectStreamHeader& header,
                                                  std::uint32_t number, std::uint64_t hint) {
  if (hint < header.pairs.size() && header.pairs[hint].first == number) return hint;
  auto found = header.first_position.find(number);
  if (found == header.first_position.end()) return std::nullopt;
  return found->second;
}

// The header stores no lengths, so an object ends where a larger offset begins. For the offsets 0,
// 50, 20 and first 100, position 2 has no neighbour after it and the search finds 50, giving 150;
// position 1 has the largest offset and gives nullopt, leaving the caller to use the end of the
// data. The position must be a valid index into pairs.
std::optional<std::uint64_t> object_stream_entry_end(const ObjectStreamHeader& header,
                                                     std::size_t position, std::uint64_t first) {
  const std::uint64_t o = header.pairs[position].second;
  std::optional<std::uint64_t> next;
  if (position + 1 < header.pairs.size() && header.pairs[position + 1].second > o) {
    next = header.pairs[position + 1].second;
  } else {
    auto it = std::upper_bound(header.sorted_offsets.begin(), header.sorted_offsets.end(), o);
    if (it != header.sorted_offsets.end()) next = *it;
  }
  if (!next) return std::nullopt;
  if (*next > std::numeric_limits<std::uint64_t>::max() - first)
    return std::numeric_limits<std::uint64_t>::max();
  return first + *next;
}

Strict<LocateResult> locate_in_object_stream(const ObjectStreamRecord& record, std::uint32_t number,
                                             std::uint64_t hint) {
  const auto position = object_stream_index_of(record.header, number, hint);
  if (!position) {
    return std::unexpected(
        unsupported(fmt::format("object {} is not in object stream {}", number, record.number)));
  }
  const std::uint64_t offset = record.header.pairs[*position].second;
  // A saturated start lies beyond the decoded data, so the checks below turn it away; a wrapped
  // one could point back into the header.
  const std::uint64_t start = offset > std::numeric_limits<std::uint64_t>::max() - record.first
                                  ? std::numeric_limits<std::uint64_t>::max()
                                  : record.first + offset;
  LocateResult result;
  std::uint64_t end = 0;
  if (const auto e = object_stream_entry_end(record.header, *position, record.first)) {
    end = *e;
  } else if (record.complete) {
    end = record.decoded.size();
  } else {
    result.not_covered = true;
    return result;
  }
  // For a complete record the data simply end here, so the range is shortened. In a partial one
  // the object may be cut off, and parsing it could yield a wrong value, such as 12 from 123.
  if (end > record.decoded.size()) {
    if (!record.complete) {
      result.not_covered = true;
      return result;
    }
    end = record.decoded.size();
  }
  // Past this check start <= end <= decoded.size() holds, so substr() cannot throw and end - start
  // cannot wrap. An empty range passes and fails below as a missing object.
  if (end < start) {
    return std::unexpected(
        unsupported(fmt::format("object {} lies outside its object stream", number)));
  }
  Parser parser{Lexer(std::string_view(record.decoded).substr(start, end - start), true)};
  parser.item_budget = limits::kMaxItems;
  auto token = parser.lexer.next_token();
  // start counts from the beginning of the decoded data, not of the file.
  if (!token) return std::unexpected(syntax_error(token.error(), start));
  if (!*token) return std::unexpected(unsupported("expected an object"));
  auto object = parse_object(parser, std::move(**token), 0);
  if (!object) return std::unexpected(syntax_error(object.error(), start));
  result.object = std::move(*object);
  result.parsed_bytes = parser.lexer.position();
  return result;
}

// An outer nullopt means that the stream is not cached; an inner error means that it is, but the
// object could not be read from it. A matching entry gets the newest stamp even if it turns out
// too short. The oversize slot has no stamp because eviction does not touch it.
std::optional<Strict<LocateResult>> lookup_object_stream_cache(ObjectStreamCache& cache,
                                                               std::uint32_t stream_number,
                                                               std::uint32_t number,
                                                               std::uint64_t hint) {
  ++cache.clock;
  for (auto& entry : cache.entries) {
    if (entry.record.number == stream_number) {
      entry.stamp = cache.clock;
      return locate_in_object_stream(entry.record, number, hint);
    }
  }
  if (cache.oversize && cache.oversize->number == stream_number) {
    return locate_in_object_stream(*cache.oversize, number, hint);
  }
  return std::nullopt;
}

void cache_object_stream(ObjectStreamCache& cache, ObjectStreamRecord record) {
  const std::uint64_t decoded = record.decoded.size();
  // Counts each insertion, a repeated decode of the same stream included, and does not shrink on
  // eviction: the budget limits decoding work, not memory held.
  cache.decoded_so_far = cache.decoded_so_far > std::numeric_limits<std::uint64_t>::max() - decoded
                             ? std::numeric_limits<std::uint64_t>::max()
                             : cache.decoded_so_far + decoded;
  // A new record replaces the earlier one for its stream, so lookups cannot find the shorter copy
  // first.
  std::erase_if(cache.entries, [&](const ObjectStreamCache::Entry& e) {
    return e.record.number == record.number;
  });
  cache.held = 0;
  for (const auto& e : cache.entries) cache.held += e.record.cost();
  const std::uint64_t cost = record.cost();
  // Such a record would not fit even in an emptied cache, so it takes the single slot, displacing
  // its previous holder, and the regular entries stay.
  if (cost > cache.capacity) {
    cache.oversize = std::move(record);
    return;
  }
  // Lookups would find the new entry first, leaving the old oversize copy to occupy memory for
  // nothing.
  if (cache.oversize && cache.oversize->number == record.number) cache.oversize.reset();
  // The oldest stamp goes first until the record fits. With capacity 100, held costs of 60 (stamp
  // 1) and 30 (stamp 5) and a new cost of 40, dropping the 60 leaves 70 in total. Since cost is at
  // most capacity, an empty cache has room.
  while (cache.held + cost > cache.capacity && !cache.entries.empty()) {
    auto oldest = cache.entries.begin();
    for (auto it = cache.entries.begin(); it != cache.entries.end(); ++it) {
      if (it->stamp < oldest->stamp) oldest = it;
    }
    cache.held -= oldest->record.cost();
    cache.entries.erase(oldest);
  }
  ++cache.clock;
  cache.entries.push_back({std::move(record), cache.clock});
  cache.held += cost;
}

Strict<PdfObject> read_compressed_object(StrictDocument& document, std::uint32_t number,
                                         std::uint32_t stream_number, std::uint64_t index) {
  bool keep_whole = false;
  {
    // The borrow ends with this block, before the nested reads below; a second borrow taken while
    // it was held would abort the process.
    CacheBorrow cache(*document.object_streams);
    if (auto cached = lookup_object_stream_cache(*cache, stream_number, number, index)) {
      if (!*cached) return std::unexpected(cached->error());
      if (!(*cached)->not_covered) {
        // A hit saves the inflate but parses the object again, so its bytes are charged to the
        // work budget as well.
        if (auto charged = detail::charge_work(document.cache(), (*cached)->parsed_bytes);
            !charged) {
          return std::unexpected(charged.error());
        }
        ++document.cache().work.object_parses;
        return std::move((*cached)->object);
      }
      // The cached record stopped at a point chosen for another object; decoding without a
      // threshold this time spares later lookups the same repeat.
      keep_whole = true;
    }
  }
  auto guard = NestedRead::enter(document);
  if (!guard) return std::unexpected(guard.error());
  auto entry = lookup_xref_entry(document, stream_number);
  if (!entry) return std::unexpected(entry.error());
  // Refusing a container that is itself compressed keeps object streams from nesting inside each
  // other.
  if (!*entry || (*entry)->type != XrefEntry::Type::InUse) {
    return std::unexpected(unsupported(fmt::format(
        "the object stream {} of object {} is not an uncompressed object", stream_number, number)));
  }
  auto stream = resolve_stream_length(document, stream_number, (*entry)->generation);
  if (!stream) return std::unexpected(stream.error());
  if (stream->kind == StreamReadResult::Kind::Absent) {
    return std::unexpected(
        unsupported(fmt::format("the object stream {} is missing", stream_number)));
  }
  if (stream->kind == StreamReadResult::Kind::NotAStream) {
    return std::unexpected(
        unsupported(fmt::format("the object stream {} is not a stream", stream_number)));
  }
  const PdfDict& dict = *stream->stream.object.value->as_dict();
  auto nf = check_object_stream_dict(dict);
  if (!nf) return std::unexpected(nf.error());
  const PdfDict* parms = !stream->stream.decode_parms.empty() && stream->stream.decode_parms[0]
                             ? &*stream->stream.decode_parms[0]
                             : nullptr;
  auto decoding = decode_stream_data(stream->stream.filters, parms);
  if (!decoding) {
    return std::unexpected(unsupported(
        fmt::format("the object stream {} uses the filter {}", stream_number, decoding.error())));
  }
  const ObjectStreamCache& cache = *document.object_streams;
  // Computed after the stream is resolved, so anything decoded on the way is already counted. A
  // spent budget gives 0 where a plain subtraction would wrap to a huge allowance.
  const std::uint64_t remaining =
      cache.decode_budget > cache.decoded_so_far ? cache.decode_budget - cache.decoded_so_far : 0;
  const std::uint64_t output_limit = std::min(remaining, limits::kMaxObjectStreamBytes);
  auto record =
      read_object_stream(document, stream->stream, *decoding, limits::kMaxObjectStreamBytes,
                         output_limit, nf->first, nf->second, number, index, keep_whole);
  if (!record) return std::unexpected(object_streams_budget(record.error(), remaining));
  auto located = locate_in_object_stream(*record, number, index);
  if (!located) return std::unexpected(located.error());
  // The sink aimed at this very object, so a fresh record that is still too short is an error and
  // not a reason to decode again.
  if (located->not_covered) {
    return std::unexpected(unsupported(
        fmt::format("the object stream {} ends before object {}", stream_number, number)));
  }
  ++document.cache().work.object_parses;
  if (auto charged = detail::charge_work(document.cache(), located->parsed_bytes); !charged) {
    return std::unexpected(charged.error());
  }
  {
    CacheBorrow borrow(*document.object_streams);
    cache_object_stream(*borrow, std::move(*record));
  }
  return std::move(located->object);
}

}  // namespace tunsel::grommet
