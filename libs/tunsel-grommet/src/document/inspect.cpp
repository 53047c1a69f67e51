/*
 * Opens a PDF and reports its pages, sizes, colour, signature, version and warnings as they are
 * beneath any marks added earlier. While the newest revision turns out to be marks, the document
 * is closed and its source reopened as a view that ends at the recorded base. The first document
 * without marks supplies the report, and the totals are then corrected for what was peeled off.
 * The smaller functions parse versions, compare sizes and summarise the cross-reference sections.
 */
#include "tunsel-grommet/inspect.h"

#include <charconv>
#include <limits>

#include <fmt/format.h>

#include "platform/geometry/saturating.h"
#include "tunsel-grommet/limits.h"

namespace tunsel::grommet {
namespace {

// std::from_chars takes no leading '+', so one is removed first. The whole text must be digits:
// "7a", an empty string and a value above 4294967295 all return nullopt.
std::optional<std::uint32_t> parse_u32(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

Issue pages_issue(std::string code, const std::vector<std::uint64_t>& pages) {
  return Issue::with_list(Issue(std::move(code)), "pages", format_page_list(pages));
}

bool declares_default(const PageRecord& page, MarkColor color) {
  switch (color) {
    case MarkColor::Cmyk: return page.default_cmyk;
    case MarkColor::Rgb: return page.default_rgb;
    case MarkColor::Gray: return page.default_gray;
  }
  return false;
}

// The report of a revision without marks on top: Catalog, signature, colour, pages, matches,
// warnings and version.
Strict<InspectReport> build_report(StrictDocument& document, PageTree tree,
                                   std::span<const SizeMm> order_sizes) {
  auto catalog = read_trailer_root(document);
  if (!catalog) return std::unexpected(catalog.error());
  auto signature = read_signature_kind(document, *catalog);
  if (!signature) return std::unexpected(signature.error());
  auto color = read_mark_color(document, *catalog);
  if (!color) return std::unexpected(color.error());

  InspectReport report;
  report.pages.reserve(tree.pages.size());
  std::vector<SizeMatch> matches;
  matches.reserve(tree.pages.size());
  std::vector<std::uint64_t> crop, media, remapped;
  for (const PageRecord& page : tree.pages) {
    const PageInfo info{page.index, choose_frame_box(page).kind, page.rotate, page.user_unit,
                        frame_size_mm(page)};
    // One match per page in page order, so an index into `matches` is also a position in the page
    // list.
    matches.push_back(
        match_page_size(info.frame_mm.width, info.frame_mm.height, info.box_kind, order_sizes));
    if (info.box_kind == BoxKind::Crop) crop.push_back(page.index);
    if (info.box_kind == BoxKind::Media) media.push_back(page.index);
    // Collects pages that declare a default for the very colour the marks would use; defaults for
    // the other colours do not matter here.
    if (declares_default(page, *color)) remapped.push_back(page.index);
    report.pages.push_back(info);
  }
  if (*signature == SignatureKind::Approval) report.warnings.emplace_back("approvalSignature");
  if (!crop.empty()) report.warnings.push_back(pages_issue("noTrimBoxCrop", crop));
  if (!media.empty()) report.warnings.push_back(pages_issue("noTrimBoxMedia", media));
  if (const auto other = pages_with_other_size(matches); !other.empty()) {
    report.warnings.push_back(
        Issue::with_number(pages_issue("pageSizeMismatch", other), "count", other.size()));
  }
  if (!remapped.empty()) report.warnings.push_back(pages_issue("colorRemapped", remapped));

  auto version = read_pdf_version(document);
  if (!version) return std::unexpected(version.error());
  report.pdf_version = std::move(*version);
  report.xref_kind = document.kind;
  report.page_count = tree.pages.size();
  report.size_match = matches.front();
  report.mark_color = *color;
  report.signature = *signature;
  report.file_length = report.base_length = document.length();
  report.stats = document.cache().stats();
  // Moves the records out, so the loop and page_count above must come first.
  report.page_records = std::move(tree.pages);
  report.pages_root = tree.root;
  return report;
}

}  // namespace

// Peeling a 3000-byte file with marks at base 2000 over marks at base 1000 opens it at 3000, 2000
// and 1000 bytes. The last of these gives the report, and `newest` keeps the marks with base 2000.
// Each base is below the length of the document it was found in, so the views keep shrinking.
Strict<Inspection> inspect_grommet_document(std::unique_ptr<ByteSource> source,
                                            std::span<const SizeMm> order_sizes) {
  const std::uint64_t file_length = source->len();
  auto opened = load_xref_chain(std::move(source));
  if (!opened) return std::unexpected(opened.error());
  std::unique_ptr<StrictDocument> document = std::move(*opened);
  std::optional<EarlierMarks> newest;
  ReadStats peeled;
  for (std::uint64_t found = 0;;) {
    // The page tree and the marks search look objects up through the chain, so the older sections
    // are loaded before them.
    auto sections = load_all_sections(document->chain, document->cache());
    if (!sections) return std::unexpected(sections.error());
    auto tree = read_page_tree(*document);
    if (!tree) return std::unexpected(tree.error());
    if (tree->pages.empty()) {
      return std::unexpected(StrictError::unsupported_structure("the PDF has no pages"));
    }
    auto marks = find_existing_marks(*document, tree->pages);
    if (!marks) return std::unexpected(marks.error());
    if (!*marks) {
      auto report = build_report(*document, std::move(*tree), order_sizes);
      if (!report) return std::unexpected(report.error());
      if (newest)
        *report = finish_inspection_totals(std::move(*report), *newest, file_length, peeled);
      return Inspection{std::move(document), std::move(*report)};
    }
    const std::uint64_t base = (*marks)->base;
    // The statistics live in the cache, which goes away with the document on the next line, so
    // they are added up first.
    peeled = add_stats(peeled, document->cache().stats());
    std::unique_ptr<ByteSource> file = release_source(std::move(document));
    // The base was checked against the document's length; this tests it against the source itself.
    if (base > file->len()) {
      return std::unexpected(source_read_error(ReadError::outside(0, base, file->len())));
    }
    auto view = load_xref_chain(std::move(file), base);
    if (!view) return std::unexpected(view.error());
    document = std::move(*view);
    // Set once, on the first pass, so it describes the topmost marks.
    if (!newest) newest = std::move(**marks);
    // Counts the revisions peeled: exactly the limit is accepted, one more is an error.
    if (++found > limits::kMaxMarksRevisions) {
      return std::unexpected(
          StrictError(StrictErrorKind::MarksThenChanges,
                      fmt::format("more than {} Dunvey revisions on top of each other",
                                  limits::kMaxMarksRevisions)));
    }
  }
}

// Returns the higher of the header version and the Catalog /Version. A header of 1.4 with /Version
// 1.7 gives "1.7"; with /Version 1.3, or one that is missing or not a name, it stays "1.4".
Strict<std::string> read_pdf_version(StrictDocument& document) {
  const std::string& header = document.header.version;
  auto catalog = read_trailer_root(document);
  if (!catalog) return std::unexpected(catalog.error());
  const PdfObject* version = dict_get(*catalog, "Version");
  if (version == nullptr) return header;
  auto resolved = resolve_shared(document, *version);
  if (!resolved) return std::unexpected(resolved.error());
  const PdfName* name = (*resolved)->as_name();
  if (name == nullptr) return header;
  std::string text = bytes_text(name->bytes);
  const auto [major, minor] = parse_version_number(text);
  const auto [header_major, header_minor] = parse_version_number(header);
  // Compares numbers rather than text, so 1.10 ranks above 1.7. On a tie the header's text is
  // returned.
  if (major > header_major || (major == header_major && minor > header_minor)) return text;
  return header;
}

// A part that does not parse becomes 0: "2" gives (2, 0) and "1.x" gives (1, 0). Only the first
// dot divides, so "1.4.2" leaves "4.2" as the minor part and gives (1, 0).
std::pair<std::uint32_t, std::uint32_t> parse_version_number(std::string_view text) {
  const std::size_t dot = text.find('.');
  const std::string_view major = text.substr(0, dot);
  const std::string_view minor = dot == std::string_view::npos ? "" : text.substr(dot + 1);
  return {parse_u32(major).value_or(0), parse_u32(minor).value_or(0)};
}

// Takes the source out of the cache before the document is destroyed, so it can be opened again.
// The caller's document is gone afterwards.
std::unique_ptr<ByteSource> release_source(std::unique_ptr<StrictDocument> document) {
  std::unique_ptr<ByteSource> source = document->cache().release_source();
  document.reset();
  return source;
}

std::vector<std::uint64_t> pages_with_other_size(std::span<const SizeMatch> matches) {
  std::vector<std::uint64_t> out;
  // Page 0 is the reference, so it is never listed itself. The results are zero-based indexes, and
  // no matches or a single one give an empty list.
  for (std::size_t i = 1; i < matches.size(); ++i) {
    if (size_match_differs(matches[i], matches[0])) out.push_back(i);
  }
  return out;
}

// Applied only when marks were peeled. The page data stays that of the innermost document, while
// the lengths describe the whole file and the base of the topmost marks, and the statistics
// include the reads of the peeled documents.
InspectReport finish_inspection_totals(InspectReport report, const EarlierMarks& newest,
                                       std::uint64_t file_length, const ReadStats& peeled) {
  report.file_length = file_length;
  report.base_length = newest.base;
  report.earlier_marks = newest;
  report.stats = add_stats(report.stats, peeled);
  return report;
}

Strict<Bytes> read_source_range(StrictDocument& document, std::uint64_t offset) {
  auto bytes = read_cached(document.cache(), offset, 1);
  if (!bytes) return std::unexpected(source_read_error(bytes.error()));
  return std::move(*bytes);
}

std::vector<SectionSummary> section_summaries(const StrictDocument& document) {
  std::vector<SectionSummary> out;
  out.reserve(document.chain.sections.size());
  for (const XrefSection& s : document.chain.sections) out.push_back(s);
  return out;
}

// Returns one past the highest object number any section covers, or 0 without sections:
// subsections 0 + 6 and 20 + 3 give 23. The additions saturate, so a huge first or count cannot
// wrap to a small ceiling.
std::uint64_t object_number_ceiling(const StrictDocument& document) {
  std::uint64_t ceiling = 0;
  for (const XrefSection& s : document.chain.sections) {
    if (const auto* table = std::get_if<TableSection>(&s.entries)) {
      for (const Subsection& sub : table->subsections)
        ceiling = std::max(ceiling, saturating_add(sub.first, sub.count));
    } else {
      for (const auto& [first, count] : std::get<StreamSection>(s.entries).index)
        ceiling = std::max(ceiling, saturating_add(first, count));
    }
  }
  return ceiling;
}

// Takes a zero-based index and names the page counting from one.
StrictError page_has_no_plan_error(std::uint64_t index) {
  return StrictError::unsupported_structure(fmt::format("page {} has no plan", index + 1));
}

StrictError page_not_scanned_error(std::uint64_t index) {
  return StrictError::unsupported_structure(fmt::format("page {} was not scanned", index + 1));
}

}  // namespace tunsel::grommet
