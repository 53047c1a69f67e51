/*
 * Runs a sticker job from request text and source files to finished PDFs and findings. The types
 * of the source files are judged first, then the request is parsed and packed, then the assets are
 * decoded into two maps, by item id and by source index, which the export reads. Each step returns
 * at its first error, so a failed job yields no partial result. Warnings raised during the export
 * do not fail the job; they come back grouped into findings.
 */
#include "tunsel-pdf/impose/sticker/job.h"

#include <array>
#include <map>

#include <fmt/format.h>

#include "tunsel-pdf/impose/layout_report.h"
#include "tunsel-pdf/impose/sticker/request.h"

namespace tunsel::pdf::impose {

namespace {

// Ties a warning code used inside the export to the code, severity and message that are reported
// for it.
struct FindingText {
  std::string_view warning;
  std::string_view code;
  std::string_view severity;
  std::string_view message;
};

// In the byte order of the codes, the order findings come out in.
constexpr std::array<FindingText, 4> kFindings{{
    {"impose.warnings.contentAwareBleedFallbackMirror", "content-aware-bleed-mirrored", "info",
     "Content-aware bleed could not be made for these sources, so the bleed was mirrored."},
    {"impose.warnings.imageConverted", "image-converted", "info",
     "These images could not be placed as they are (for example a TIFF in YCbCr or Lab, or a "
     "12-bit JPEG), so they were placed as 8-bit RGB or gray pixels without their ICC profile."},
    {"impose.warnings.outputIntentsDiffer", "output-intents-differ", "warning",
     "These sources declare another output intent (printing condition) than the first source on "
     "their sheet. A sheet has one: it keeps the first source's, so check the colors of these "
     "sources."},
    {"impose.warnings.sourcePdfBoxMismatch", "page-box-distrusted", "info",
     "The trim or bleed box of these sources is shifted against the artwork, so the artwork "
     "bounds were placed."},
}};

ImpositionError job_error(std::string text) { return imposition_error_message(std::move(text)); }

}  // namespace

// Groups the files of the warnings by finding code. Two `imageConverted` warnings for a.tif and
// b.tif become one `image-converted` finding that lists both files in that order. A warning whose
// code is not in `kFindings` yields no finding.
std::vector<StickerFinding> sticker_findings(std::span<const StickerWarning> warnings) {
  // The keys are views into `kFindings`, which has static storage, so they stay valid.
  std::map<std::string_view, std::vector<std::string>> groups;
  for (const StickerWarning& w : warnings) {
    for (const FindingText& f : kFindings) {
      if (f.warning == w.code) groups[f.code].push_back(w.file);
    }
  }
  std::vector<StickerFinding> out;
  // Walks the table rather than the map, so the table sets the order of the findings and codes
  // without a warning are skipped.
  for (const FindingText& f : kFindings) {
    auto it = groups.find(f.code);
    if (it == groups.end()) continue;
    out.push_back({std::string(f.code), std::string(f.severity), std::move(it->second),
                   std::string(f.message)});
  }
  return out;
}

std::expected<StickerJobResult, ImpositionError> run_sticker_job(
    std::string_view request_text, std::span<const StickerSourceFile> sources,
    const StickerOutputOptions& options) {
  // Holds pointers into `sources` and not copies; the bytes are copied further down, once the
  // request is known to be usable.
  std::vector<std::pair<const StickerSourceFile*, std::string>> judged;
  for (const StickerSourceFile& source : sources) {
    auto type = source_content_type(source.bytes);
    if (!type) {
      return std::unexpected(ImpositionError{
          fmt::format("Source {} is not a PDF, JPEG, PNG, TIFF or WebP file.", source.index),
          "unsupported-source"});
    }
    judged.emplace_back(&source, std::move(*type));
  }
  auto request = parse_sticker_request(request_text);
  if (!request) return std::unexpected(job_error(std::move(request.error())));
  // A refused packing ends the job before any data URL is decoded.
  auto packing = pack_sticker_sheets(*request);
  if (!packing) return std::unexpected(job_error(std::move(packing.error())));

  ArtworkAssets artwork;
  for (const StickerArtworkAsset& asset : request->assets) {
    auto decoded = decode_data_url(asset.data_url);
    if (!decoded) return std::unexpected(job_error(std::move(decoded.error())));
    artwork.insert_or_assign(asset.item_id, std::move(*decoded));
  }
  SourceAssets source_map;
  for (const StickerSourceAsset& asset : request->source_assets) {
    auto decoded = decode_data_url(asset.data_url);
    if (!decoded) return std::unexpected(job_error(std::move(decoded.error())));
    source_map.insert_or_assign(asset.source_file_index, std::move(*decoded));
  }
  // Runs after the data URLs, so a file passed in `sources` replaces a request asset with the same
  // index. Its type is the one judged from its bytes. If two files share an index, the later one
  // wins.
  for (auto& [source, type] : judged) {
    source_map.insert_or_assign(
        source->index,
        DecodedAsset{std::vector<std::uint8_t>(source->bytes.begin(), source->bytes.end()),
                     std::move(type)});
  }
  auto exported = export_sticker_files(*packing, artwork, source_map, options);
  if (!exported) return std::unexpected(job_error(std::move(exported.error())));
  // The packing is moved out here and no earlier, because the export reads its sheets.
  return StickerJobResult{std::move(*packing), std::move(exported->files),
                          sticker_findings(exported->warnings)};
}

}  // namespace tunsel::pdf::impose
