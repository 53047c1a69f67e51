// write_marks: the new streams (shared between pages wherever they are byte for byte the same),
// the changed page objects and the section, in one buffer bounded by kMaxUpdateBytes.
#include <algorithm>
#include <map>

#include <fmt/format.h>

#include "append/xref_section.h"
#include "platform/geometry/saturating.h"
#include "tunsel-grommet/incremental_update.h"

namespace tunsel::grommet {
namespace {

std::uint64_t twice_saturating(std::uint64_t a) { return saturating_add(a, a); }

struct NewStream {
  std::uint32_t number = 0;
  std::string data;
};

// The streams of the update in numbering order, each distinct prefix (by u) and mark data once.
class StreamNumbering {
 public:
  // Numbers run upwards without gaps from `first`. With first 10 and two pages of equal u but
  // different marks, the prefix is 10 and the marks are 11 and 12; `next` then gives 13.
  explicit StreamNumbering(std::uint32_t first) : next_(first) {}

  std::uint32_t prefix(std::uint64_t u) {
    if (auto found = prefixes_.find(u); found != prefixes_.end()) return found->second;
    const std::uint32_t number = add(write_prefix_stream(u));
    prefixes_.emplace(u, number);
    return number;
  }

  std::uint32_t mark(std::string data) {
    if (auto found = marks_.find(data); found != marks_.end()) return found->second;
    // Adds a copy, because the string itself then moves into the map as the key for later
    // comparisons.
    const std::uint32_t number = add(data);
    marks_.emplace(std::move(data), number);
    return number;
  }

  std::uint32_t next() const { return next_; }
  const std::vector<NewStream>& streams() const { return streams_; }

 private:
  std::uint32_t add(std::string data) {
    streams_.push_back({next_, std::move(data)});
    return next_++;
  }

  std::uint32_t next_;
  std::map<std::uint64_t, std::uint32_t> prefixes_;
  std::map<std::string, std::uint32_t, std::less<>> marks_;
  std::vector<NewStream> streams_;
};

StrictError too_long_error() {
  return StrictError::limit_exceeded(
      fmt::format("the new bytes are longer than {} bytes", kMaxUpdateBytes));
}

void write_reference(std::string& out, ObjRef ref) {
  write_integer(out, ref.num);
  out += ' ';
  write_integer(out, ref.generation);
  out += " R";
}

}  // namespace

// Must be called just before the object's text is added, since the recorded offset is taken from
// the current size of `out`. With base_length 1000, 1 byte in `out` and offset_base 20, the entry
// gets 981.
void write_object_header(std::string& out, std::vector<WrittenEntry>& entries,
                         std::uint64_t base_length, std::uint64_t offset_base, std::uint32_t number,
                         std::uint16_t generation) {
  const std::uint64_t absolute = base_length + out.size();
  entries.push_back({absolute < offset_base ? 0 : absolute - offset_base, number, generation});
  write_integer(out, number);
  out += ' ';
  write_integer(out, generation);
  out += " obj\n";
}

// Works in two passes: the first numbers all streams and builds the content lists, the second
// writes the objects. Nothing but the optional line end enters `out` before every page has passed
// its checks.
Strict<AppendResult> write_marks(const AppendPlan& plan) {
  AppendResult result;
  std::string& out = result.bytes;
  // Keeps the first object header from running into the file's last line. This byte is part of
  // `out`, so the later offsets include it.
  if (!plan.ends_with_line_end) out += '\n';
  // Must come before the cast to 32 bits below, which could otherwise cut the number short.
  if (plan.first_free > kMaxFirstFreeNumber) {
    return std::unexpected(
        StrictError::limit_exceeded(fmt::format("the /Size {} is too large", plan.first_free)));
  }

  StreamNumbering numbering(static_cast<std::uint32_t>(plan.first_free));
  std::uint64_t total = 0;
  for (const AppendPage& page : plan.pages) {
    const PageRecord& record = *page.page;
    // New streams take the numbers from first_free up, so a page numbered there could collide with
    // one of them.
    if (record.page.num >= plan.first_free) {
      return std::unexpected(StrictError::unsupported_structure(
          fmt::format("page {} uses object number {}, at or above /Size {}", record.index + 1,
                      record.page.num, plan.first_free)));
    }
    // Estimates the size before the mark text is built, so huge u or p values are refused without
    // allocating for them. A page with one closing line of 2 bytes, u = 2 and p = 1 adds 3 + 6 + 2
    // = 11. The total runs across all pages and also counts streams that end up shared.
    for (const std::string& line : page.closing_lines)
      total = saturating_add(total, saturating_add(line.size(), 1));
    total = saturating_add(total, twice_saturating(saturating_add(page.u, 1)));
    total = saturating_add(total, twice_saturating(page.p));
    if (total > kMaxUpdateBytes) {
      return std::unexpected(
          StrictError::limit_exceeded("the content needs too many q and Q operators"));
    }
    const std::uint32_t prefix = numbering.prefix(page.u);
    std::string mark = write_mark_stream(plan.comment, page.closing_lines, page.p, page.matrix,
                                         page.marks, plan.mark_diameter_mm, plan.mark_color);
    total = saturating_add(total, mark.size());
    if (total > kMaxUpdateBytes) {
      return std::unexpected(StrictError::limit_exceeded("the marks need more than 16 MiB"));
    }
    const std::uint32_t mark_number = numbering.mark(std::move(mark));

    ChangedPage changed;
    changed.index = record.index;
    changed.parent = record.parent;
    // An object inside an object stream has generation 0 by definition, so the rewritten page
    // keeps that number.
    changed.page = {record.page.num,
                    record.location.in_object_stream ? std::uint16_t{0} : record.page.generation};
    changed.contents.reserve(record.contents.size() + 2);
    // The content streams of a page are read in array order as one, so the prefix must stand
    // before the old streams and the mark after them.
    changed.contents.push_back({prefix, 0});
    changed.contents.insert(changed.contents.end(), record.contents.begin(), record.contents.end());
    changed.contents.push_back({mark_number, 0});
    result.pages.push_back(std::move(changed));
  }

  for (const NewStream& stream : numbering.streams()) {
    write_object_header(out, result.entries, plan.base_length, plan.offset_base, stream.number, 0);
    // /Length counts the data alone; the line end before "endstream" is not part of it.
    out += "<< /Length ";
    write_integer(out, stream.data.size());
    out += " >>\nstream\n";
    out += stream.data;
    out += "\nendstream\nendobj\n";
    // Checked after each object, so the buffer exceeds the limit by one object at most before the
    // work stops.
    if (out.size() > kMaxUpdateBytes) return std::unexpected(too_long_error());
  }

  for (std::size_t i = 0; i < plan.pages.size(); ++i) {
    // The first loop added one entry per planned page in the same order, so index i names the same
    // page in both lists.
    const ChangedPage& changed = result.pages[i];
    write_object_header(out, result.entries, plan.base_length, plan.offset_base, changed.page.num,
                        changed.page.generation);
    out += "<<";
    for (const DictEntry& entry : plan.pages[i].page->dictionary) {
      // Left out here because the new array is written below; the key would otherwise appear
      // twice.
      if (entry.key == "Contents") continue;
      out += ' ';
      write_name(out, entry.key);
      out += ' ';
      out += entry.raw_value;
    }
    out += " /Contents [";
    for (std::size_t k = 0; k < changed.contents.size(); ++k) {
      if (k != 0) out += ' ';
      write_reference(out, changed.contents[k]);
    }
    out += "] >>\nendobj\n";
    if (out.size() > kMaxUpdateBytes) return std::unexpected(too_long_error());
  }

  SectionWritten section;
  if (plan.section_form == XrefKind::Stream) {
    // The cross-reference stream is an object itself and is handed the first number after the new
    // streams.
    section = write_xref_stream(out, plan, result.entries, numbering.next());
  } else {
    auto written = write_xref_trailer(out, plan, result.entries);
    if (!written) return std::unexpected(written.error());
    section = *written;
  }
  if (out.size() > kMaxUpdateBytes) return std::unexpected(too_long_error());

  // Entries were collected in writing order, with the new streams ahead of the lower-numbered
  // pages: 10, 11, 4 becomes 4, 10, 11 for the caller.
  std::sort(result.entries.begin(), result.entries.end(),
            [](const WrittenEntry& a, const WrittenEntry& b) { return a.number < b.number; });
  result.new_startxref = section.startxref;
  result.new_size = section.size;
  return result;
}

}  // namespace tunsel::grommet
