// The one entry of a sticker job: source kinds checked, the request read and packed, the data
// URLs of the request decoded, every output file made in memory, the export's warnings turned
// into findings. Nothing is written to disk.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tunsel-pdf/impose/error_codes.h"
#include "tunsel-pdf/impose/sticker/artwork.h"
#include "tunsel-pdf/impose/sticker/export.h"
#include "tunsel-pdf/impose/sticker/packing.h"

namespace tunsel::pdf::impose {

struct StickerSourceFile {
  std::uint64_t index = 0;  // the "sourceFileIndex" the request names it by
  std::span<const std::uint8_t> bytes;
};

struct StickerFinding {
  std::string code;      // kebab-case
  std::string severity;  // "info" or "warning"
  std::vector<std::string> files;
  std::string message;
};

struct StickerJobResult {
  StickerPackResult packing;
  std::vector<StickerOutputFile> files;  // "manifest.json" last
  std::vector<StickerFinding> findings;  // by code
};

std::expected<StickerJobResult, ImpositionError> run_sticker_job(
    std::string_view request_text, std::span<const StickerSourceFile> sources,
    const StickerOutputOptions& options);

// "data:{media type}[;…],{Base64}", the Base64 strict (standard alphabet, canonical padding, no
// white space) and its decoded size within limits::kMaxDecodedStreamBytes. Errors: "Invalid data
// URL: missing comma", "Failed to decode data URL base64: {reason}", "Missing artwork content
// type".
std::expected<DecodedAsset, std::string> decode_data_url(std::string_view url);

// One finding per known warning code, ordered by code, naming the warnings' files in order.
std::vector<StickerFinding> sticker_findings(std::span<const StickerWarning> warnings);

}  // namespace tunsel::pdf::impose
