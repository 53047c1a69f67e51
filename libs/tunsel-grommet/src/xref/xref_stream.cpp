/*
 * Reads a PDF cross-reference stream and answers lookups of single object numbers from it. Parsing
 * checks the dictionary first, works out from /W and /Index how many bytes the rows need, and only
 * then decodes the data and compares the two. The rows stay packed as bytes, and a lookup decodes
 * just the row it wants. For that it relies on the widths, the index ranges, the running row
 * counts and the interval lookup that parsing filled in together. Failures come back as
 * StrictError values.
 */
#include "tunsel-grommet/strict/xref_stream.h"

#include <limits>

#include <fmt/format.h>

#include "tunsel-grommet/limits.h"
#include "tunsel-grommet/strict/filters.h"
#include "xref/interval_index.h"

namespace tunsel::grommet {
namespace {

StrictError unsupported(std::string message) {
  return StrictError::unsupported_structure(std::move(message));
}

// A direct non-negative integer, nothing when absent.
Strict<std::optional<std::uint64_t>> check_xref_stream_dict(const PdfDict& dict,
                                                            std::string_view key) {
  // A missing key is a success with an empty optional, so the caller decides whether the key was
  // required. A negative integer or another type is an error.
  const PdfObject* v = dict_get(dict, key);
  if (v == nullptr) return std::optional<std::uint64_t>();
  if (const auto* i = v->as_integer(); i != nullptr && *i >= 0) {
    return std::optional<std::uint64_t>(static_cast<std::uint64_t>(*i));
  }
  return std::unexpected(unsupported(fmt::format(
      "xref stream /{} is a {} (it must be a direct non-negative integer)", key, type_name(*v))));
}

// Entry i of parms belongs to entry i of names. The two lengths are not compared, so parms may be
// empty or shorter.
struct Filters {
  std::vector<Bytes> names;
  std::vector<std::optional<PdfDict>> parms;
};

Strict<Filters> read_xref_stream_filters(const PdfDict& dict) {
  Filters f;
  // An explicit null counts as a missing /Filter and leaves names empty.
  if (const PdfObject* filter = dict_get(dict, "Filter"); filter != nullptr && !filter->is_null()) {
    if (const auto* name = filter->as_name()) {
      f.names.push_back(name->bytes);
    } else if (const auto* array = filter->as_array()) {
      for (const auto& e : *array) {
        if (e.as_name() == nullptr) {
          return std::unexpected(unsupported("an xref stream /Filter entry is not a name"));
        }
        f.names.push_back(e.as_name()->bytes);
      }
    } else {
      return std::unexpected(
          unsupported(fmt::format("xref stream /Filter is a {}", type_name(*filter))));
    }
  }
  if (const PdfObject* parms = dict_get(dict, "DecodeParms");
      parms != nullptr && !parms->is_null()) {
    if (const auto* d = parms->as_dict()) {
      f.parms.emplace_back(*d);
    } else if (const auto* array = parms->as_array()) {
      for (const auto& e : *array) {
        if (const auto* d = e.as_dict()) {
          f.parms.emplace_back(*d);
        } else {
          // An entry that is not a dictionary, such as null, still takes a slot, so that later
          // entries keep the position of their filter: [null <<...>>] becomes {nullopt,
          // dictionary}.
          f.parms.emplace_back(std::nullopt);
        }
      }
    } else {
      return std::unexpected(
          unsupported(fmt::format("xref stream /DecodeParms is a {}", type_name(*parms))));
    }
  }
  return f;
}

// Reads a big-endian integer: the bytes 01 02 give 258, and a width of 0 gives 0. The width must
// be at most 8, or high bits would be shifted out. The cast to uint8_t keeps bytes of 128 or more
// from being sign-extended.
std::uint64_t read_field(std::string_view row, std::size_t from, std::size_t width) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < width; ++i) v = (v << 8) | static_cast<std::uint8_t>(row[from + i]);
  return v;
}

}  // namespace

Strict<StreamSection> parse_xref_stream(PageCache& cache, std::uint64_t offset) {
  auto object = read_xref_stream_object(cache, offset);
  if (!object) return std::unexpected(object.error());
  if (!object->is_stream) {
    return std::unexpected(
        unsupported(fmt::format("the object at byte {} is not an xref stream", offset)));
  }
  StreamSection section;
  section.dictionary = std::move(*std::get_if<PdfDict>(&object->value.value));
  section.number = object->number;
  section.generation = object->generation;
  // Bound to the dictionary after its move into section. From here on object->value is moved from
  // and must not be read, while the other fields of object are still used below.
  const PdfDict& dict = section.dictionary;
  // A stream without /Type passes; only a different name is refused.
  if (const Bytes* type = dict_get_name(dict, "Type"); type != nullptr && *type != "XRef") {
    return std::unexpected(
        unsupported(fmt::format("the stream at byte {} is not /Type /XRef", offset)));
  }
  auto length = check_xref_stream_dict(dict, "Length");
  if (!length) return std::unexpected(length.error());
  if (!*length) {
    return std::unexpected(
        unsupported(fmt::format("the xref stream at byte {} has no direct /Length", offset)));
  }
  // Required even when /Index is present and the value is then not used for the ranges.
  auto size = check_xref_stream_dict(dict, "Size");
  if (!size) return std::unexpected(size.error());
  if (!*size) {
    return std::unexpected(
        unsupported(fmt::format("the xref stream at byte {} has no /Size", offset)));
  }
  const PdfArray* w = dict_get_array(dict, "W");
  if (w == nullptr || w->size() != 3)
    return std::unexpected(unsupported("invalid or missing xref stream /W"));
  std::uint64_t row_size = 0;
  for (int i = 0; i < 3; ++i) {
    const auto* v = (*w)[i].as_integer();
    // The bound of 8 bytes lets read_field fit every field into 64 bits, and keeps row_size at 24
    // or less.
    if (v == nullptr || *v < 0 || *v > 8)
      return std::unexpected(unsupported("invalid xref stream /W"));
    section.widths[i] = static_cast<std::uint8_t>(*v);
    row_size += static_cast<std::uint64_t>(*v);
  }
  // Zero must be refused here because the row size is a divisor below and again in
  // lookup_stream_entry.
  if (row_size == 0) return std::unexpected(unsupported("invalid xref stream /W"));

  if (const PdfObject* index = dict_get(dict, "Index"); index == nullptr) {
    section.index.emplace_back(0, **size);
  } else {
    const PdfArray* pairs = index->as_array();
    if (pairs == nullptr || pairs->size() % 2 != 0) {
      return std::unexpected(unsupported("invalid xref stream /Index"));
    }
    // All entries are checked before the next loop, which dereferences as_integer() without a
    // test. An empty array passes and gives a section with no rows.
    for (const auto& e : *pairs) {
      if (e.as_integer() == nullptr || *e.as_integer() < 0) {
        return std::unexpected(unsupported("invalid xref stream /Index"));
      }
    }
    for (std::size_t i = 0; i < pairs->size(); i += 2) {
      section.index.emplace_back(static_cast<std::uint64_t>(*(*pairs)[i].as_integer()),
                                 static_cast<std::uint64_t>(*(*pairs)[i + 1].as_integer()));
    }
  }
  const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t total_rows = 0;
  bool too_large = false;
  for (const auto& [first, count] : section.index) {
    // Holds the number of rows in front of each range. With /Index [0 1 10 3] the ranges are (0,
    // 1) and (10, 3) and rows_before is {0, 1}. The sum sticks at the maximum once it would
    // overflow.
    section.rows_before.push_back(total_rows);
    if (total_rows > max - count) too_large = true;
    total_rows = too_large ? max : total_rows + count;
  }
  // The division comes first so that the product in the last test cannot wrap. The size is refused
  // before anything is inflated.
  if (too_large || total_rows > max / row_size ||
      total_rows * row_size > limits::kMaxXrefStreamBytes) {
    return std::unexpected(StrictError::limit_exceeded("the xref stream is larger than 64 MiB"));
  }
  const std::uint64_t needed = total_rows * row_size;

  auto filters = read_xref_stream_filters(dict);
  if (!filters) return std::unexpected(filters.error());
  // Only the parameters of the first filter are passed on; a null pointer stands for none.
  const PdfDict* first_parms =
      !filters->parms.empty() && filters->parms[0] ? &*filters->parms[0] : nullptr;
  auto decoding = decode_stream_data(filters->names, first_parms);
  if (!decoding) {
    return std::unexpected(
        unsupported(fmt::format("the xref stream uses the filter {}", decoding.error())));
  }
  // end_or_data_start counts from the offset where reading began, so the offset is added to get a
  // file position.
  const std::uint64_t data_start = offset + object->end_or_data_start;
  // The subtraction form avoids a wrapped sum: a huge /Length fails the first test before the
  // addition is made.
  if (data_start > max - **length || data_start + **length > cache.length()) {
    return std::unexpected(unsupported(
        fmt::format("stream data at byte {} with length {} runs past the end of the file",
                    data_start, **length)));
  }
  StreamPieces pieces(cache, data_start, data_start + **length, limits::kStreamPieceLarge);
  // The collector gets no real bound of its own; the output limit is the one handed to
  // inflate_limited.
  BoundedCollector collector(std::numeric_limits<std::uint64_t>::max());
  auto outcome = inflate_limited(*decoding, limits::kMaxXrefStreamBytes,
                                 limits::kMaxXrefStreamBytes, **length, pieces, collector);
  if (!outcome) return std::unexpected(outcome.error());
  if (outcome->kind == DecodeOutcome::Kind::TooLarge) {
    return std::unexpected(StrictError::limit_exceeded("the xref stream is larger than 64 MiB"));
  }
  if (outcome->kind == DecodeOutcome::Kind::Invalid) {
    return std::unexpected(unsupported(fmt::format("xref stream: {}", outcome->message)));
  }
  section.rows = collector.take();
  // Surplus decoded bytes are accepted, too few are not.
  if (section.rows.size() < needed) {
    return std::unexpected(unsupported(fmt::format(
        "the xref stream has {} bytes, /W and /Index need {}", section.rows.size(), needed)));
  }
  // Confirms that /Length leads to 'endstream', which also yields the end of the whole object.
  auto end = read_stream_end(cache, data_start + **length);
  if (!end) return std::unexpected(end.error());
  section.end_offset = *end;
  IntervalIndex lookup;
  for (std::size_t i = 0; i < section.index.size(); ++i) {
    // The stored value i is the position in section.index, which find() hands back to
    // lookup_stream_entry as the key into both index and rows_before.
    lookup.add(section.index[i].first, section.index[i].second, i);
  }
  lookup.finish();
  section.lookup = std::make_shared<const IntervalIndex>(std::move(lookup));
  return section;
}

// An empty optional means that this section says nothing about object n, which differs from an
// entry that says the object is free.
Strict<std::optional<XrefEntry>> lookup_stream_entry(const StreamSection& section,
                                                     std::uint32_t n) {
  if (!section.lookup) return std::optional<XrefEntry>();
  const auto pair = section.lookup->find(n);
  if (!pair) return std::optional<XrefEntry>();
  // With ranges (0, 1) and (10, 3), object 11 is row 1 + (11 - 10) = 2. With widths 1, 2, 1 that
  // row starts at byte 8.
  const std::uint64_t row = section.rows_before[*pair] + (n - section.index[*pair].first);
  const std::uint64_t w1 = section.widths[0], w2 = section.widths[1], w3 = section.widths[2];
  const std::uint64_t width = w1 + w2 + w3;
  const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  // Each test protects the arithmetic of the next one, so the order matters.
  if (row > max / width || row * width > max - width || row * width + width > section.rows.size()) {
    return std::unexpected(unsupported(fmt::format("the xref stream has no row for object {}", n)));
  }
  const std::string_view r(section.rows.data() + row * width, width);
  // A type field of width 0 means type 1, as the PDF format defines.
  const std::uint64_t type = w1 == 0 ? 1 : read_field(r, 0, w1);
  const std::uint64_t f2 = read_field(r, w1, w2);
  const std::uint64_t f3 = read_field(r, w1 + w2, w3);
  if (type == 2) {
    // For a compressed entry f2 is the number of the containing object stream and must fit the
    // 32-bit cast; f3 is the index inside it.
    if (f2 > 4294967295ULL || f3 > 4294967295ULL) {
      return std::unexpected(unsupported(fmt::format("invalid compressed entry for object {}", n)));
    }
    return std::optional<XrefEntry>(XrefEntry::compressed(static_cast<std::uint32_t>(f2), f3));
  }
  if (type == 1) {
    if (f3 > 65535) {
      return std::unexpected(
          unsupported(fmt::format("generation {} of object {} is too large", f3, n)));
    }
    // No object can start at byte 0 of a PDF, so an in-use entry with offset 0 is read as free.
    if (f2 == 0) return std::optional<XrefEntry>(XrefEntry::free());
    return std::optional<XrefEntry>(XrefEntry::in_use(f2, static_cast<std::uint16_t>(f3)));
  }
  // Type 0 and unknown types end up here, so an unknown type does not fail the lookup.
  return std::optional<XrefEntry>(XrefEntry::free());
}

}  // namespace tunsel::grommet
