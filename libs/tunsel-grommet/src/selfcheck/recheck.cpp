/*
 * Checks an appended PDF revision by parsing it again and comparing what is read with what the
 * writer reported. run_checks opens the kept document together with the new bytes as one view,
 * then tests the trailer, the written entries, the references and each changed page, stopping at
 * the first failure. The set of changed page numbers separates rewritten pages from new objects
 * and is shared by the middle steps. verify_appended_revision is the entry point and turns most
 * reading errors into a self-check failure.
 */
#include "tunsel-grommet/recheck.h"

#include <algorithm>
#include <limits>
#include <set>

#include <fmt/format.h>

#include "tunsel-grommet/limits.h"
#include "tunsel-grommet/strict/object_fetch.h"

namespace tunsel::grommet {
namespace {

// Compressed data is handed to the inflater in pieces of this many bytes.
constexpr std::uint64_t kPrefixPiece = 16384;

StrictError failed(std::string message) {
  return StrictError(StrictErrorKind::SelfCheckFailed, std::move(message));
}

std::string prev_text(const StrictDocument& view) {
  return view.has_prev ? fmt::format("Some({})", view.prev) : "None";
}

std::string entry_text(const std::optional<XrefEntry>& entry) {
  if (!entry) return "None";
  switch (entry->type) {
    case XrefEntry::Type::InUse:
      return fmt::format("Some(InUse {{ offset: {}, generation: {} }})", entry->offset,
                         entry->generation);
    case XrefEntry::Type::Compressed:
      return fmt::format("Some(Compressed {{ stream: {}, index: {} }})", entry->stream,
                         entry->index);
    case XrefEntry::Type::Free: break;
  }
  // Free entries leave the switch and end here, so a listed free entry reads differently from a
  // missing one in the message.
  return "Some(Free)";
}

std::string contents_text(const std::optional<std::vector<ObjRef>>& list) {
  if (!list) return "None";
  std::string out = "Some([";
  for (std::size_t i = 0; i < list->size(); ++i) {
    if (i != 0) out += ", ";
    out +=
        fmt::format("ObjRef {{ num: {}, generation: {} }}", (*list)[i].num, (*list)[i].generation);
  }
  return out + "])";
}

// Both number and generation must agree; kids that are not references are passed over.
bool kids_lists_page(const PdfObject& value, ObjRef page) {
  const PdfArray* kids = value.as_array();
  if (kids == nullptr) return false;
  return std::any_of(kids->begin(), kids->end(), [&](const PdfObject& kid) {
    const ObjRef* ref = kid.as_ref();
    return ref != nullptr && *ref == page;
  });
}

// The smallest written number that is no changed page's.
std::optional<std::uint32_t> first_new_object_number(const std::vector<WrittenEntry>& entries,
                                                     const std::set<std::uint32_t>& page_numbers) {
  std::optional<std::uint32_t> first;
  for (const WrittenEntry& entry : entries) {
    if (page_numbers.contains(entry.number)) continue;
    if (!first || entry.number < *first) first = entry.number;
  }
  return first;
}

// The first reference between the first and last entry that names a written object other than a
// page object.
std::optional<ObjRef> find_new_object_in_contents(const std::vector<ObjRef>& contents,
                                                  const std::set<std::uint32_t>& written,
                                                  const std::set<std::uint32_t>& page_numbers) {
  // The first and last entries are exempt; the last is the mark stream itself. Of [10, 4, 5, 11]
  // only 4 and 5 are looked at. Adding to i instead of subtracting from the size keeps an empty
  // list from wrapping around.
  for (std::size_t i = 1; i + 1 < contents.size(); ++i) {
    if (written.contains(contents[i].num) && !page_numbers.contains(contents[i].num))
      return contents[i];
  }
  return std::nullopt;
}

Strict<void> check_trailer(StrictDocument& kept, StrictDocument& view, const AppendResult& update) {
  if (view.startxref != update.new_startxref || view.offset_as_written != update.new_startxref) {
    return std::unexpected(failed(fmt::format("startxref {} is not the new section {}",
                                              view.startxref, update.new_startxref)));
  }
  if (view.base != kept.base)
    return std::unexpected(failed("the output has a different offset base"));
  // The new section must point back to the section the kept document started from, or the older
  // objects could no longer be reached through the chain.
  if (!view.has_prev || view.prev != kept.startxref) {
    return std::unexpected(
        failed(fmt::format("/Prev {} is not {}", prev_text(view), kept.startxref)));
  }
  std::uint64_t needed = 1;
  // /Size has to exceed the highest object number: entries 12 and 13 need at least 14. The number
  // is widened before 1 is added, so the largest 32-bit number does not wrap to 0.
  for (const WrittenEntry& entry : update.entries)
    needed = std::max<std::uint64_t>(needed, std::uint64_t{entry.number} + 1);
  if (view.size != update.new_size || view.size < needed || view.size < kept.size) {
    return std::unexpected(failed(fmt::format("/Size {} is too small", view.size)));
  }
  const Bytes* root = dict_get_raw(view.trailer, "Root");
  const Bytes* kept_root = dict_get_raw(kept.trailer, "Root");
  // The raw bytes are compared, so even a respelled /Root counts as changed. Absent from both
  // trailers is accepted.
  if ((root == nullptr) != (kept_root == nullptr) || (root != nullptr && *root != *kept_root)) {
    return std::unexpected(failed("the trailer /Root changed"));
  }
  return {};
}

Strict<void> check_entries(StrictDocument& kept, StrictDocument& view, const AppendResult& update,
                           const std::set<std::uint32_t>& page_numbers) {
  for (const WrittenEntry& entry : update.entries) {
    // A changed page is meant to replace its old object. Any other written number must be unlisted
    // or free in the kept document, otherwise the update would overwrite something still in use.
    if (!page_numbers.contains(entry.number)) {
      auto old = lookup_xref_entry(kept, entry.number);
      if (!old) return std::unexpected(old.error());
      if (*old && (*old)->type != XrefEntry::Type::Free) {
        return std::unexpected(
            failed(fmt::format("new object {} replaces a live object", entry.number)));
      }
    }
    auto listed = lookup_xref_entry(view, entry.number);
    if (!listed) return std::unexpected(listed.error());
    // The view must resolve the number to exactly the offset and generation that were written; a
    // free or compressed entry fails as well.
    if (!*listed || **listed != XrefEntry::in_use(entry.offset, entry.generation)) {
      return std::unexpected(
          failed(fmt::format("object {} is listed as {}", entry.number, entry_text(*listed))));
    }
    const std::string header = fmt::format("{} {} obj", entry.number, entry.generation);
    const std::uint64_t at = view.base + entry.offset;
    // Entry offsets are relative to the base. If the sum wraps around, it is smaller than the
    // offset, and the empty bytes used instead fail the header comparison below.
    auto bytes =
        at < entry.offset ? Strict<Bytes>(Bytes()) : read_bounded(view.cache(), at, header.size());
    if (!bytes) return std::unexpected(bytes.error());
    if (*bytes != header) {
      return std::unexpected(
          failed(fmt::format("offset {} does not start with '{}'", entry.offset, header)));
    }
  }
  return {};
}

Strict<void> check_references(const AppendResult& update, std::span<const PageRecord> pages,
                              const std::set<std::uint32_t>& page_numbers) {
  std::set<std::uint32_t> written;
  for (const WrittenEntry& entry : update.entries) written.insert(entry.number);
  for (const ChangedPage& page : update.pages) {
    // A page may list a content object that never existed. Once a new object takes that number,
    // the stale reference would suddenly draw it, so this is refused.
    if (auto hit = find_new_object_in_contents(page.contents, written, page_numbers)) {
      return std::unexpected(failed(fmt::format(
          "page {}: the /Contents reference {} is now a new object", page.index + 1, hit->text())));
    }
  }
  const auto first_new = first_new_object_number(update.entries, page_numbers);
  if (!first_new) return {};
  for (const PageRecord& record : pages) {
    // The same danger for the page's other references, tested by the highest one alone. If new
    // objects start at 12, a page whose highest reference is 11 passes and one that reaches 12 is
    // refused.
    if (record.highest_reference && *record.highest_reference >= *first_new) {
      return std::unexpected(
          failed(fmt::format("page {} refers to object {}, but the new objects start at {}",
                             record.index + 1, *record.highest_reference, *first_new)));
    }
  }
  return {};
}

// Reads the page back from the new view in three steps: its parent still lists it, its /Contents
// equals the planned list, and the last stream of that list begins with the expected head.
Strict<void> check_changed_page(StrictDocument& view, const ChangedPage& page,
                                std::string_view expected_head) {
  const std::string p = fmt::format("page {}", page.index + 1);
  auto parent = fetch_object_value(view, page.parent.num, page.parent.generation);
  if (!parent) return std::unexpected(parent.error());
  bool listed = false;
  if (const PdfDict* dict = parent->as_dict()) {
    if (const PdfObject* kids = dict_get(*dict, "Kids")) {
      // /Kids may itself be a reference, so it is resolved before the page is looked for.
      auto resolved = resolve_reference(view, *kids);
      if (!resolved) return std::unexpected(resolved.error());
      listed = kids_lists_page(*resolved, page.page);
    }
  }
  if (!listed) {
    return std::unexpected(
        failed(fmt::format("{}: the parent /Kids does not list {}", p, page.page.text())));
  }

  auto object = fetch_object_value(view, page.page.num, page.page.generation);
  if (!object) return std::unexpected(object.error());
  // Stays empty unless /Contents is an array made up of references alone; one other element
  // discards the whole list, and the comparison then fails with None in the message.
  std::optional<std::vector<ObjRef>> read;
  if (const PdfDict* dict = object->as_dict()) {
    if (const PdfArray* array = dict_get_array(*dict, "Contents")) {
      read.emplace();
      for (const PdfObject& element : *array) {
        const ObjRef* ref = element.as_ref();
        if (ref == nullptr) {
          read.reset();
          break;
        }
        read->push_back(*ref);
      }
    }
  }
  if (!read || *read != page.contents) {
    return std::unexpected(failed(fmt::format("{}: /Contents is {}", p, contents_text(read))));
  }
  // Two empty lists compare equal above, and taking the last element of an empty one is undefined.
  if (read->empty()) return std::unexpected(failed("empty /Contents"));

  const ObjRef last = read->back();
  auto stream = resolve_stream_length(view, last.num, last.generation);
  if (!stream) return std::unexpected(stream.error());
  if (stream->kind == StreamReadResult::Kind::Absent) {
    return std::unexpected(
        failed(fmt::format("{}: the mark stream {} is missing", p, last.text())));
  }
  if (stream->kind == StreamReadResult::Kind::NotAStream) {
    return std::unexpected(failed(fmt::format("{}: {} is not a stream", p, last.text())));
  }
  auto head = read_stream_prefix(view, stream->stream, expected_head.size());
  if (!head) return std::unexpected(head.error());
  // An empty optional means the stream could not be decoded. That is treated like a wrong head,
  // since the comment cannot be confirmed.
  if (!*head || **head != expected_head) {
    return std::unexpected(
        failed(fmt::format("{}: the last content stream has no signature comment", p)));
  }
  return {};
}

Strict<void> run_checks(StrictDocument& kept, const AppendResult& update, std::string_view comment,
                        std::span<const PageRecord> pages) {
  // The view is built on the kept document's cache and the update's bytes, so the check needs no
  // finished output file.
  auto opened = load_xref_chain(std::make_unique<AppendedSource>(kept.cache(), update.bytes));
  if (!opened) return std::unexpected(opened.error());
  StrictDocument& view = **opened;
  if (auto loaded = load_all_sections(view.chain, view.cache()); !loaded)
    return std::unexpected(loaded.error());
  if (auto checked = check_trailer(kept, view, update); !checked) return checked;

  std::set<std::uint32_t> page_numbers;
  for (const ChangedPage& page : update.pages) page_numbers.insert(page.page.num);
  if (auto checked = check_entries(kept, view, update, page_numbers); !checked) return checked;
  if (auto checked = check_references(update, pages, page_numbers); !checked) return checked;

  // Must stay equal to the way write_mark_stream begins. The closing newline matters: without it,
  // a longer comment that merely starts with this one would pass.
  std::string expected_head = "\n";
  expected_head += comment;
  expected_head += '\n';
  for (const ChangedPage& page : update.pages) {
    if (auto checked = check_changed_page(view, page, expected_head); !checked) return checked;
  }
  return {};
}

}  // namespace

// Returns at most n decoded bytes from the start of the stream, fewer if it is shorter. An empty
// optional means the data has no usable decoding; an error means reading failed or the stream's
// range is impossible.
Strict<std::optional<Bytes>> read_stream_prefix(StrictDocument& document,
                                                const StreamObject& stream, std::uint64_t n) {
  using Prefix = std::optional<Bytes>;
  // Only the first filter's parameters are passed on; a missing list or a missing first entry
  // becomes null.
  const PdfDict* parms =
      !stream.decode_parms.empty() && stream.decode_parms[0] ? &*stream.decode_parms[0] : nullptr;
  auto decoding = decode_stream_data(stream.filters, parms);
  if (!decoding) return Prefix();
  if (decoding->kind == StreamDecoding::Kind::Identity) {
    auto bytes =
        read_bounded(document.cache(), stream.data_offset, std::min(n, stream.data_length));
    if (!bytes) return std::unexpected(bytes.error());
    return Prefix(std::move(*bytes));
  }
  // Written as a subtraction because the sum itself could wrap, which would give the pieces an end
  // before their start.
  if (stream.data_offset > std::numeric_limits<std::uint64_t>::max() - stream.data_length) {
    return std::unexpected(
        StrictError::unsupported_structure("stream data runs past the end of the file"));
  }
  StreamPieces pieces(document.cache(), stream.data_offset, stream.data_offset + stream.data_length,
                      kPrefixPiece);
  // The collector is what bounds the output at n; the two limits passed to the inflater are set to
  // the maximum and do not restrict it.
  BoundedCollector collector(n);
  auto outcome = inflate_limited(*decoding, std::numeric_limits<std::uint64_t>::max(),
                                 std::numeric_limits<std::uint64_t>::max(), stream.data_length,
                                 pieces, collector);
  if (!outcome) return std::unexpected(outcome.error());
  // A decode stopped early still yields a prefix, just like one that ran to the end; any other
  // outcome yields none.
  if (outcome->kind == DecodeOutcome::Kind::Complete ||
      outcome->kind == DecodeOutcome::Kind::Stopped)
    return Prefix(collector.take());
  return Prefix();
}

Strict<void> verify_appended_revision(StrictDocument& kept, const AppendResult& update,
                                      std::string_view comment, std::span<const PageRecord> pages) {
  auto checked = run_checks(kept, update, comment, pages);
  if (checked) return {};
  const StrictError& error = checked.error();
  // These kinds pass through unchanged, so a caller can still tell a changed or unreadable input
  // from a bad update. Any other error, such as a parse error in the view, becomes a self-check
  // failure with the original kind's name in front of its message.
  if (error.kind == StrictErrorKind::FileChanged ||
      error.kind == StrictErrorKind::FileNotReadable ||
      error.kind == StrictErrorKind::SelfCheckFailed)
    return checked;
  return std::unexpected(failed(fmt::format("{}: {}", kind_name(error.kind), error.message)));
}

}  // namespace tunsel::grommet
