// The incremental update the marker appends after the kept input bytes: a prefix stream and a
// mark stream per distinct page need, the changed page objects (copied entry by entry from their
// raw text, /Contents wrapped between the two streams), a cross-reference section of the form
// of the kept newest section and a trailer that chains to it. Built in memory, at most
// `kMaxUpdateBytes`; nothing is written to any file here.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tunsel-grommet/document_checks.h"
#include "tunsel-grommet/marks_drawing.h"
#include "tunsel-grommet/strict/page_facts.h"
#include "tunsel-grommet/strict/xref_chain.h"

namespace tunsel::grommet {

// The appended bytes, and the running total of q/Q lines and mark data, may not pass this.
inline constexpr std::uint64_t kMaxUpdateBytes = 16777216;
// The largest first free number an update accepts.
inline constexpr std::uint64_t kMaxFirstFreeNumber = 4294966270;
// Offsets of a classic table have ten digits.
inline constexpr std::uint64_t kMaxTableOffset = 9999999999;

// What the previous trailer's /ID allows for the new one.
struct FileIdState {
  enum class Kind { NoId, Derived, KeepOld, Fresh };
  Kind kind = Kind::NoId;
  Bytes first, second;  // Derived: the two decoded strings
};

struct AppendPage {
  std::vector<std::string> closing_lines;  // of the page's content plan
  std::uint64_t u = 0;                     // the prefix stream gets u + 1 lines "q"
  std::uint64_t p = 1;                     // the mark stream restores p times first
  const PageRecord* page = nullptr;        // borrowed from the inspection
  std::vector<PointMm> marks;              // plan millimetres
  Affine matrix;
};

struct AppendPlan {
  std::string comment;
  std::vector<AppendPage> pages;  // page order
  FileIdState file_id;
  PdfDict trailer;  // the kept newest section's dictionary, entries with their raw text
  std::uint64_t base_length = 0;
  std::uint64_t offset_base = 0;
  std::uint64_t previous_startxref = 0;
  std::uint64_t first_free = 0;  // S
  double mark_diameter_mm = 6;
  bool ends_with_line_end = false;
  XrefKind section_form = XrefKind::Table;
  MarkColor mark_color = MarkColor::Cmyk;
};

// One object written by the update; the offset counts from the offset base.
struct WrittenEntry {
  std::uint64_t offset = 0;
  std::uint32_t number = 0;
  std::uint16_t generation = 0;
};

struct ChangedPage {
  std::vector<ObjRef> contents;  // prefix stream, the old contents, mark stream
  std::uint64_t index = 0;
  ObjRef page;  // as written
  ObjRef parent;
};

struct AppendResult {
  Bytes bytes;
  std::vector<WrittenEntry> entries;  // ascending object number
  std::vector<ChangedPage> pages;     // page order
  std::uint64_t new_startxref = 0;
  std::uint64_t new_size = 0;
};

Strict<AppendResult> write_marks(const AppendPlan& plan);

// From the kept document's trailer /ID (resolved) and, without one, the PDF version's major.
Strict<FileIdState> read_trailer_id(StrictDocument& document, std::string_view pdf_version);
// " /ID [<first> <second>]" for Derived and Fresh (digests over `new_bytes`), else nothing.
std::optional<std::string> new_file_id(const FileIdState& state, std::string_view new_bytes);
// Each entry as " /Key raw", leaving out /Size and /Prev, /ID when a new one follows, and in the
// stream form the keys that describe the old cross-reference stream itself.
void copy_trailer_entries(std::string& out, const PdfDict& trailer, const FileIdState& id,
                          bool stream_form);
// "/" and the key, "#" and two uppercase hex digits for bytes outside ! to ~ and delimiters.
void write_name(std::string& out, std::string_view key);
// "<" two lowercase hex digits per byte ">".
void write_hex_string(std::string& out, std::string_view bytes);
// "{n} {g} obj" LF, recording the entry (offset = base length + position - offset base).
void write_object_header(std::string& out, std::vector<WrittenEntry>& entries,
                         std::uint64_t base_length, std::uint64_t offset_base, std::uint32_t number,
                         std::uint16_t generation);
// The largest `highest_reference` + 1 over the pages, 0 when none has one.
std::uint64_t page_reference_bound(std::span<const PageRecord> pages);

}  // namespace tunsel::grommet
