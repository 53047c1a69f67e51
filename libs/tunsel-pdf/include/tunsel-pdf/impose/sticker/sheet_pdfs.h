// The PDF files of one packed sticker sheet, each a one-page PDF 1.5 built in memory on the
// same page frame: the print file (artwork with its bleed, OPOS and manual cut marks), the cut
// file (black cut lines and marks) and the print-and-cut file (the print file with the cut lines
// over it in the "CutContour" separation, overprinting).
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "tunsel-pdf/content/content_object.h"
#include "tunsel-pdf/impose/sticker/artwork.h"
#include "tunsel-pdf/impose/sticker/packing.h"

namespace tunsel::pdf::impose {

struct StickerOutputOptions {
  bool keep_document_settings = true;  // output intents and layers of PDF sources carry over
  bool original_images = true;         // image artwork keeps its own coding where it can
  bool print_and_cut = false;          // a print-and-cut file per distinct sheet
};

struct StickerPrintSheet {
  std::vector<std::uint8_t> pdf;
  std::vector<StickerWarning> warnings;
};

std::expected<StickerPrintSheet, std::string> write_sticker_sheet_pdf(
    const PackedSheet& sheet, const ArtworkAssets& artwork, const SourceAssets& sources,
    const StickerOutputOptions& options);

std::expected<std::vector<std::uint8_t>, std::string> write_sticker_cut_pdf(
    const PackedSheet& sheet, const ArtworkAssets& artwork, const SourceAssets& sources);

// Appends the cut lines of every placement, then a rectangle per part boundary, on the page
// frame whose top-left corner is (min_x, min_y) mm and whose height is `page_height` points.
// Operations appended before a failure stay.
std::expected<void, std::string> draw_selected_pdf_cut_lines(
    std::vector<ContentOperation>& ops, const PackedSheet& sheet, const ArtworkAssets& artwork,
    const SourceAssets& sources, double min_x, double min_y, double page_height);

std::expected<std::vector<std::uint8_t>, std::string> write_print_and_cut_pdf(
    std::span<const std::uint8_t> print_pdf, const PackedSheet& sheet, const ArtworkAssets& artwork,
    const SourceAssets& sources);

}  // namespace tunsel::pdf::impose
