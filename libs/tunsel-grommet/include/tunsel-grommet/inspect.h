// The inspection of a banner PDF for the marks session: the file opened strictly, up to
// `limits::kMaxMarksRevisions` earlier mark revisions peeled off, the page tree of the revision
// underneath walked once, and its facts collected: version, cross-reference form, pages with
// their frames, the first page's size match, mark colour, signature kind, earlier marks and
// warnings. Also the queries the session asks of the inspected document afterwards.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "tunsel-grommet/document_checks.h"
#include "tunsel-grommet/earlier_marks.h"
#include "tunsel-grommet/size_match.h"
#include "tunsel-grommet/strict/page_tree.h"

namespace tunsel::grommet {

struct PageInfo {
  std::uint64_t index = 0;
  BoxKind box_kind = BoxKind::Media;
  std::uint16_t rotate = 0;
  double user_unit = 1;
  SizeMm frame_mm;  // display orientation
};

struct InspectReport {
  std::uint64_t file_length = 0;
  std::uint64_t base_length = 0;  // the file's length, or the base of the newest earlier marks
  std::string pdf_version;
  XrefKind xref_kind = XrefKind::Table;
  std::uint64_t page_count = 0;
  std::vector<PageInfo> pages;
  SizeMatch size_match;  // of the first page
  MarkColor mark_color = MarkColor::Cmyk;
  SignatureKind signature = SignatureKind::None;
  std::optional<EarlierMarks> earlier_marks;
  std::vector<Issue> warnings;
  ReadStats stats;  // over every revision opened
  // For the session only (not reported).
  std::vector<PageRecord> page_records;
  ObjRef pages_root;
};

struct Inspection {
  std::unique_ptr<StrictDocument> document;  // the base revision, owning the source
  InspectReport report;
};

// `order_sizes`: zero or one order size, for the size matches.
Strict<Inspection> inspect_grommet_document(std::unique_ptr<ByteSource> source,
                                            std::span<const SizeMm> order_sizes);

// The later of the header version and a Catalog /Version name.
Strict<std::string> read_pdf_version(StrictDocument& document);
// "1.7" gives (1, 7); a side that does not read, or a missing minor, gives 0.
std::pair<std::uint32_t, std::uint32_t> parse_version_number(std::string_view text);
// Drops the document's caches and chain; the source comes back still open.
std::unique_ptr<ByteSource> release_source(std::unique_ptr<StrictDocument> document);
// Indices of the pages after the first whose match differs from the first page's.
std::vector<std::uint64_t> pages_with_other_size(std::span<const SizeMatch> matches);
InspectReport finish_inspection_totals(InspectReport report, const EarlierMarks& newest,
                                       std::uint64_t file_length, const ReadStats& peeled);

// One byte at `offset` through the document's cache (none at the end of its view).
Strict<Bytes> read_source_range(StrictDocument& document, std::uint64_t offset);
// Newest first; the chain must be fully read (the inspection reads it).
std::vector<SectionSummary> section_summaries(const StrictDocument& document);
// The largest first number + count over every subsection and /Index pair, saturating; 0 for
// none.
std::uint64_t object_number_ceiling(const StrictDocument& document);
StrictError page_has_no_plan_error(std::uint64_t index);
StrictError page_not_scanned_error(std::uint64_t index);

}  // namespace tunsel::grommet
