// The output files of a sticker job, in memory: for every distinct packed sheet a print, a cut
// and on request a print-and-cut PDF under one name, then "manifest.json". Sheets whose print
// and cut files are equal byte for byte are written once, with a repeat count.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "tunsel-pdf/impose/sticker/artwork.h"
#include "tunsel-pdf/impose/sticker/packing.h"
#include "tunsel-pdf/impose/sticker/sheet_pdfs.h"

namespace tunsel::pdf::impose {

struct StickerOutputFile {
  std::string path;  // relative, "/" between folders
  std::vector<std::uint8_t> bytes;
};

struct StickerExport {
  std::vector<StickerOutputFile> files;  // "manifest.json" last
  std::vector<StickerWarning> warnings;  // each (code, file) once, first seen first
};

std::expected<StickerExport, std::string> export_sticker_files(const StickerPackResult& packing,
                                                               const ArtworkAssets& artwork,
                                                               const SourceAssets& sources,
                                                               const StickerOutputOptions& options);

}  // namespace tunsel::pdf::impose
