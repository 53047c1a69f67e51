/*
 * Reads cross-reference sections from the newest back through /Prev, loading older ones on demand.
 * read_xref_sections() starts the chain and leaves the next offset in pending_prev;
 * follow_prev_chain() takes one step from there, and lookup_object() calls it when no loaded
 * section has an entry. The order of sections is therefore the order of precedence. A step changes
 * the chain after its section has been read and accepted, so a failed step leaves the chain as it
 * was.
 */
#include "tunsel-grommet/strict/xref_chain.h"

#include <limits>

#include <fmt/format.h>

#include "tunsel-grommet/limits.h"

namespace tunsel::grommet {

std::string_view xref_kind_name(XrefKind kind) {
  return kind == XrefKind::Table ? "table" : "stream";
}

Strict<XrefSection> read_xref_section(PageCache& cache, std::uint64_t base, std::uint64_t offset) {
  // Testing for overflow first matters, as offset + base could otherwise wrap to a position inside
  // the file.
  if (base > std::numeric_limits<std::uint64_t>::max() - offset ||
      offset + base >= cache.length()) {
    return std::unexpected(StrictError::unsupported_structure(
        fmt::format("the xref offset {} is past the end of the file", offset)));
  }
  XrefSection section;
  section.offset_as_written = offset;
  section.position = offset + base;
  auto is_table = starts_with_xref_keyword(cache, section.position);
  if (!is_table) return std::unexpected(is_table.error());
  if (*is_table) {
    auto table = parse_xref_table(cache, section.position);
    if (!table) return std::unexpected(table.error());
    if (dict_has(table->trailer, "XRefStm")) {
      return std::unexpected(
          StrictError::unsupported_structure("hybrid file (/XRefStm) is not supported"));
    }
    section.kind = XrefKind::Table;
    section.dictionary = table->trailer;
    section.end_offset = table->end_offset;
    // capacity() reflects the memory allocated, not just the rows in use, and has to be read
    // before the move below takes the vector away.
    section.memory = limits::kSubsectionMemory * table->subsections.capacity();
    section.entries = std::move(*table);
  } else {
    auto stream = parse_xref_stream(cache, section.position);
    if (!stream) return std::unexpected(stream.error());
    section.kind = XrefKind::Stream;
    section.dictionary = stream->dictionary;
    section.end_offset = stream->end_offset;
    section.stream_object = ObjRef{stream->number, stream->generation};
    section.memory = limits::kIndexPairMemory * stream->index.capacity() + stream->rows.capacity();
    section.entries = std::move(*stream);
  }
  const PdfDict& dict = section.dictionary;
  // A null /Prev counts as absent and ends the chain, while a negative or non-integer one is an
  // error, so older sections are not dropped silently.
  if (const PdfObject* prev = dict_get(dict, "Prev"); prev != nullptr && !prev->is_null()) {
    const auto* i = prev->as_integer();
    if (i == nullptr || *i < 0) {
      return std::unexpected(StrictError::unsupported_structure(fmt::format(
          "/Prev of the section at byte {} is a {}", section.position, type_name(*prev))));
    }
    section.has_prev = true;
    section.prev = static_cast<std::uint64_t>(*i);
  }
  const PdfObject* size = dict_get(dict, "Size");
  if (size == nullptr || size->as_integer() == nullptr || *size->as_integer() < 0) {
    return std::unexpected(StrictError::unsupported_structure(
        fmt::format("the section at byte {} has no valid /Size", section.position)));
  }
  section.size = static_cast<std::uint64_t>(*size->as_integer());
  return section;
}

Strict<XrefChain> read_xref_sections(PageCache& cache, std::uint64_t base,
                                     std::uint64_t startxref) {
  auto section = read_xref_section(cache, base, startxref);
  if (!section) return std::unexpected(section.error());
  if (section->memory > limits::kMaxChainMemory) {
    return std::unexpected(
        StrictError::limit_exceeded("the xref sections need more than 64 MiB of memory"));
  }
  XrefChain chain;
  chain.base = base;
  chain.memory = section->memory;
  if (section->has_prev) chain.pending_prev = section->prev;
  // Positions are stored with base added, the same form in which follow_prev_chain() tests its
  // target.
  chain.visited.insert(section->position);
  chain.sections.push_back(std::move(*section));
  return chain;
}

Strict<bool> follow_prev_chain(XrefChain& chain, PageCache& cache) {
  if (!chain.pending_prev) return false;
  const std::uint64_t prev = *chain.pending_prev;
  const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  // The clamped value serves the loop test alone; read_xref_section() gets the raw prev and
  // rejects the same overflow itself.
  const std::uint64_t target = prev > max - chain.base ? max : prev + chain.base;
  // With base 0 and sections at 900 and 400, a /Prev of 900 in the second is caught here before
  // anything is read again.
  if (chain.visited.contains(target)) {
    return std::unexpected(
        StrictError::unsupported_structure(fmt::format("/Prev loop at offset {}", prev)));
  }
  if (chain.sections.size() >= limits::kMaxSections) {
    return std::unexpected(StrictError::limit_exceeded(
        fmt::format("more than {} xref sections", limits::kMaxSections)));
  }
  auto section = read_xref_section(cache, chain.base, prev);
  if (!section) return std::unexpected(section.error());
  const std::uint64_t memory =
      chain.memory > max - section->memory ? max : chain.memory + section->memory;
  if (memory > limits::kMaxChainMemory) {
    return std::unexpected(
        StrictError::limit_exceeded("the xref sections need more than 64 MiB of memory"));
  }
  // pending_prev is untouched up to here, so a call after an error tries the same section again.
  chain.memory = memory;
  chain.visited.insert(section->position);
  chain.pending_prev =
      section->has_prev ? std::optional<std::uint64_t>(section->prev) : std::nullopt;
  chain.sections.push_back(std::move(*section));
  return true;
}

// The count returned includes the sections that were loaded before the call.
Strict<std::size_t> load_all_sections(XrefChain& chain, PageCache& cache) {
  while (true) {
    auto more = follow_prev_chain(chain, cache);
    if (!more) return std::unexpected(more.error());
    if (!*more) return chain.sections.size();
  }
}

Strict<std::optional<std::pair<std::size_t, XrefEntry>>> lookup_object(XrefChain& chain,
                                                                       PageCache& cache,
                                                                       std::uint32_t n) {
  using Answer = std::optional<std::pair<std::size_t, XrefEntry>>;
  // The size is read anew in each round because the chain can grow. With one section loaded and no
  // match, i reaches 1, follow_prev_chain() appends section 1, and the same round searches it.
  for (std::size_t i = 0;; ++i) {
    if (i == chain.sections.size()) {
      auto more = follow_prev_chain(chain, cache);
      if (!more) return std::unexpected(more.error());
      if (!*more) return Answer();
    }
    // Bound after the possible append, since growing the container may move its elements.
    const XrefSection& section = chain.sections[i];
    Strict<std::optional<XrefEntry>> entry =
        section.kind == XrefKind::Table
            ? lookup_table_entry(cache, std::get<TableSection>(section.entries), n)
            : lookup_stream_entry(std::get<StreamSection>(section.entries), n);
    if (!entry) return std::unexpected(entry.error());
    // Any entry ends the search whatever its type, so a newer section hides what older ones say
    // about n.
    if (*entry) return Answer(std::pair(i, **entry));
  }
}

}  // namespace tunsel::grommet
