/*
 * Runs a whole imposition: detects the source type, writes the imposed PDF, then works out the
 * layout description that goes with it. Writing comes first because the layout needs the page
 * count it reports. The request text is parsed here again to obtain the job for that description.
 * When the layout has a finishing plan, its piece counts are redone for the selected sheets.
 */
#include <algorithm>

#include "tunsel-pdf/impose/imposed_document.h"

namespace tunsel::pdf::impose {

namespace {

// The finishing counts again, with only the selected sides counting.
void count_selected_pieces(Plan& plan, const ImpositionJob& job, std::uint64_t page_count,
                           const std::vector<std::uint32_t>* sheets) {
  // On failure the plan keeps the counts it came with, since nothing has been cleared yet.
  auto sides = assign_pages_by_pattern(job, page_count);
  if (!sides) return;
  std::vector<std::uint64_t> selected;
  // Widens the 32-bit sheet numbers to the 64-bit list passed on below.
  if (sheets) selected.assign(sheets->begin(), sheets->end());
  plan.filled_per_physical_sheet.clear();
  plan.total_pieces = 0;
  const std::uint64_t per_sheet = job.two_sided() ? 2 : 1;
  const std::uint64_t slots_per_side = job.columns * job.rows;
  std::span<const SheetSide> all(*sides);
  for (std::uint64_t sheet = 0; sheet * per_sheet < all.size(); ++sheet) {
    // The last group may be short: 5 sides printed two-sided give groups of 2, 2 and 1.
    const auto group = all.subspan(
        sheet * per_sheet, std::min<std::size_t>(per_sheet, all.size() - sheet * per_sheet));
    // A null pointer means no selection was made, which differs from an empty selection. A sheet
    // without a result adds no entry, so a position in the list need not equal the sheet number.
    if (auto filled = count_filled_positions(group, sheet, per_sheet, slots_per_side,
                                             sheets ? &selected : nullptr)) {
      plan.filled_per_physical_sheet.push_back(*filled);
      plan.total_pieces += *filled;
    }
  }
}

}  // namespace

std::expected<ImpositionOutcome, ImpositionError> run_imposition(
    std::span<const std::uint8_t> source, std::string_view request_text,
    const ImposeWriteOptions& options) {
  // Decided from the bytes alone, before the request is looked at, so an unknown format is
  // reported ahead of any mistake in the request.
  auto content_type = source_content_type(source);
  if (!content_type) {
    return std::unexpected(
        ImpositionError{"Sources are PDF, JPEG, PNG, TIFF or WebP files.", "unsupported-source"});
  }
  auto written = write_imposed_document(request_text, source, *content_type, options);
  if (!written) return std::unexpected(imposition_error_message(std::move(written.error())));
  auto request = parse_imposition_request(request_text);
  if (!request) return std::unexpected(imposition_error_message(std::move(request.error())));
  auto job = build_imposition_job(*request);
  if (!job) return std::unexpected(imposition_error_message(std::move(job.error())));
  auto layout = describe_imposition_layout(*job, written->page_count);
  if (!layout) return std::unexpected(std::move(layout.error()));
  // The layout covers the whole job and knows nothing of options.sheets; the selection is applied
  // only here.
  if (layout->finishing) {
    count_selected_pieces(*layout->finishing, *job, written->page_count,
                          options.sheets ? &*options.sheets : nullptr);
  }

  ImpositionOutcome out;
  // Fields are moved out of the written result one by one, so it must not be read for them
  // afterwards.
  out.pdf = std::move(written->pdf);
  out.layout = std::move(*layout);
  out.source.content_type = *content_type;
  out.source.pages = written->page_count;
  out.source.printable_annotation_pages = std::move(written->annotation_pages);
  out.source.distrusted_box_pages = std::move(written->distrusted_pages);
  out.source.has_layers = written->has_layers;
  out.source.has_output_intents = written->has_output_intents;
  out.source.converted_images = written->image_converted;
  out.sheet_pages = written->sheet_pages;
  return out;
}

}  // namespace tunsel::pdf::impose
