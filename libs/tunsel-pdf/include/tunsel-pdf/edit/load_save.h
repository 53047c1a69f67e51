// Loading a PDF for an edit and saving the edited document, with the errors every edit
// reports.
//
// The usual order of an edit: `load_pdf_for_edit`, the page list (page_tree.h) and
// `select_pages`, the lookups of object_lookup.h per page, the edit itself, and last
// `save_pdf_for_edit` (a dry run stops before saving).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/pdf/edit_document.h"
#include "platform/pdf/error.h"
#include "tunsel-pdf/edit_error.h"

namespace tunsel::pdf {

// A failure of the PDF library as "invalid-pdf" with the library's message.
PdfEditError edit_error_from_pdf_error(const platform::pdf::PdfError& error);

// Parses `bytes` for editing. Errors, checked in this order: "invalid-pdf" (the library's
// message), "encrypted" (a password is needed, or the file opens with the empty one),
// "no-pages".
EditResult<platform::pdf::EditDocument> load_pdf_for_edit(std::span<const std::uint8_t> bytes);

// Saves the whole document into memory: unreachable objects pruned (numbers kept), every
// stream without a filter Flate-compressed when that saves more than kFlateMinSaving bytes,
// then the result parsed again as a self-check. `doc` keeps the compressed streams; the pruning
// applies to the output. Errors: "write-failed" with the library's message.
EditResult<std::vector<std::uint8_t>> save_pdf_for_edit(platform::pdf::EditDocument& doc);

// A compressed stream replaces the plain one only when it is shorter by more than this.
inline constexpr std::size_t kFlateMinSaving = 19;

// The page set of a request: the numbers (from 1) sorted and without duplicates, or all
// pages 1 through `page_count` when none is asked for. Error: "page-range" "Page numbers must
// be from 1 through {count}." for the first number outside the document.
EditResult<std::vector<std::size_t>> select_pages(std::span<const std::size_t> requested,
                                                  std::size_t page_count);

}  // namespace tunsel::pdf
