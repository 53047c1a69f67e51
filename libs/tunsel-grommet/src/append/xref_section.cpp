/*
 * Writes the section that closes an appended update, either as a table of fixed-width rows with a
 * trailer or as a binary stream object. Both writers sort a copy of the entries by object number,
 * take the size from the highest number and split the numbers into runs for the subsection
 * headers. A position in `out` becomes a file offset through the plan, so `out` must hold just the
 * bytes that follow the base. A shared tail then closes the dictionary with /Prev, the link to the
 * previous section.
 */
#include "append/xref_section.h"

#include <algorithm>

#include <fmt/format.h>

namespace tunsel::grommet {
namespace {

std::vector<WrittenEntry> sorted_by_number(std::vector<WrittenEntry> entries) {
  std::sort(entries.begin(), entries.end(),
            [](const WrittenEntry& a, const WrittenEntry& b) { return a.number < b.number; });
  return entries;
}

// One more than the highest object number, but not below plan.first_free: with first_free 12, a
// highest entry of 15 gives 16 and one of 7 gives 12.
std::uint64_t section_size(const AppendPlan& plan, const std::vector<WrittenEntry>& sorted) {
  if (sorted.empty()) return plan.first_free;
  return std::max<std::uint64_t>(plan.first_free, std::uint64_t{sorted.back().number} + 1);
}

// Offsets count from plan.offset_base: base_length 1000, position 50 and offset_base 10 give 1040.
// A position before offset_base gives 0 instead of wrapping around.
std::uint64_t offset_of_position(const AppendPlan& plan, std::uint64_t position) {
  const std::uint64_t absolute = plan.base_length + position;
  return absolute < plan.offset_base ? 0 : absolute - plan.offset_base;
}

void write_padded(std::string& out, std::uint64_t value, std::size_t digits) {
  std::string text;
  write_integer(text, value);
  // Pads but does not cut: a value with more digits is written whole.
  if (text.size() < digits) out.append(digits - text.size(), '0');
  out += text;
}

// The caller must have opened the dictionary already; this adds the remaining keys and closes it.
void write_trailer_tail(std::string& out, const AppendPlan& plan,
                        const std::optional<std::string>& id, bool stream_form) {
  copy_trailer_entries(out, plan.trailer, plan.file_id, stream_form);
  if (id) out += *id;
  out += " /Prev ";
  write_integer(out, plan.previous_startxref);
  out += " >>\n";
}

void write_startxref(std::string& out, std::uint64_t startxref) {
  out += "startxref\n";
  write_integer(out, startxref);
  out += "\n%%EOF\n";
}

}  // namespace

std::vector<std::pair<std::uint32_t, std::uint64_t>> number_runs(
    const std::vector<WrittenEntry>& sorted) {
  std::vector<std::pair<std::uint32_t, std::uint64_t>> runs;
  for (const WrittenEntry& entry : sorted) {
    // Entries 3, 4, 5, 9 give (3, 3) and (9, 1). A repeated number does not extend a run but
    // starts a new one.
    if (!runs.empty() && runs.back().first + runs.back().second == entry.number) {
      ++runs.back().second;
    } else {
      runs.emplace_back(entry.number, 1);
    }
  }
  return runs;
}

Strict<SectionWritten> write_xref_trailer(std::string& out, const AppendPlan& plan,
                                          const std::vector<WrittenEntry>& entries) {
  const std::vector<WrittenEntry> sorted = sorted_by_number(entries);
  // Checked before the first write, so a failure leaves `out` as it was. A larger offset would not
  // fit the fixed-width column.
  for (const WrittenEntry& entry : sorted) {
    if (entry.offset > kMaxTableOffset) {
      return std::unexpected(
          StrictError(StrictErrorKind::FileTooLarge,
                      fmt::format("object {} would be at offset {}", entry.number, entry.offset)));
    }
  }
  SectionWritten written;
  written.size = section_size(plan, sorted);
  // Taken before "xref" is appended, because startxref must point at that keyword.
  written.startxref = offset_of_position(plan, out.size());
  out += "xref\n";
  std::size_t next = 0;
  for (const auto& [first, count] : number_runs(sorted)) {
    write_integer(out, first);
    out += ' ';
    write_integer(out, count);
    out += '\n';
    // `next` runs on across the runs, whose counts add up to sorted.size(). Each row is 10 + 1 + 5
    // + 4 = 20 bytes, the fixed length readers use to seek to an entry.
    for (std::uint64_t i = 0; i < count; ++i, ++next) {
      write_padded(out, sorted[next].offset, 10);
      out += ' ';
      write_padded(out, sorted[next].generation, 5);
      out += " n\r\n";
    }
  }
  const std::optional<std::string> id = new_file_id(plan.file_id, out);
  out += "trailer\n<< /Size ";
  write_integer(out, written.size);
  write_trailer_tail(out, plan, id, false);
  write_startxref(out, written.startxref);
  return written;
}

SectionWritten write_xref_stream(std::string& out, const AppendPlan& plan,
                                 std::vector<WrittenEntry>& entries, std::uint32_t number) {
  const std::optional<std::string> id = new_file_id(plan.file_id, out);
  // Adds the stream's own entry to `entries`, so the sorting, the size and the rows below must
  // come after it.
  write_object_header(out, entries, plan.base_length, plan.offset_base, number, 0);
  SectionWritten written;
  written.startxref = entries.back().offset;
  const std::vector<WrittenEntry> sorted = sorted_by_number(entries);
  written.size = section_size(plan, sorted);

  std::uint64_t largest = 0;
  for (const WrittenEntry& entry : sorted) largest = std::max(largest, entry.offset);
  // The fewest bytes, but at least 5, that hold the largest offset: anything below 2^40 fits in 5,
  // and 2^40 itself needs 6.
  const int width = largest < (std::uint64_t{1} << 40)   ? 5
                    : largest < (std::uint64_t{1} << 48) ? 6
                    : largest < (std::uint64_t{1} << 56) ? 7
                                                         : 8;
  std::string rows;
  rows.reserve(sorted.size() * (width + 3));
  for (const WrittenEntry& entry : sorted) {
    // A row is type 1 (object in use), the offset and a two-byte generation, high byte first. At
    // width 5, offset 0x01020304 becomes 00 01 02 03 04.
    rows += '\1';
    for (int shift = 8 * (width - 1); shift >= 0; shift -= 8)
      rows += static_cast<char>((entry.offset >> shift) & 0xff);
    rows += static_cast<char>(entry.generation >> 8);
    rows += static_cast<char>(entry.generation & 0xff);
  }

  out += "<< /Length ";
  // Counts the rows alone; the newline before endstream is not part of the data.
  write_integer(out, rows.size());
  out += " /Type /XRef /Size ";
  write_integer(out, written.size);
  out += " /W [1 ";
  write_integer(out, static_cast<std::uint64_t>(width));
  out += " 2] /Index [";
  bool first_run = true;
  for (const auto& [first, count] : number_runs(sorted)) {
    if (!first_run) out += ' ';
    first_run = false;
    write_integer(out, first);
    out += ' ';
    write_integer(out, count);
  }
  out += ']';
  write_trailer_tail(out, plan, id, true);
  out += "stream\n";
  out += rows;
  out += "\nendstream\nendobj\n";
  write_startxref(out, written.startxref);
  return written;
}

}  // namespace tunsel::grommet
