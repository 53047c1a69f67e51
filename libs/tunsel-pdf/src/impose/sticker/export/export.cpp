/*
 * Turns a packing into the files of a sticker export. Each sheet is written as a print PDF and a
 * cut PDF, and a sheet whose two PDFs equal an earlier pair raises that pair's repeat count
 * instead of adding files. `files` and `distinct` grow together, so one index names the same sheet
 * in both and later in `names`. Output names and the manifest need the final repeat counts, so
 * they are made after the loop. The first writer that fails ends the export with its error.
 */
#include "tunsel-pdf/impose/sticker/export.h"

#include <functional>
#include <string_view>

#include "platform/json/writer.h"
#include "tunsel-pdf/impose/sticker/manifest.h"
#include "tunsel-pdf/impose/sticker/sheet_names.h"

namespace tunsel::pdf::impose {

namespace {

struct SheetFiles {
  std::vector<std::uint8_t> print;
  std::vector<std::uint8_t> cut;
  std::vector<std::uint8_t> print_cut;
  // Hashes of `print` and `cut`, kept so that most unequal sheets are told apart without comparing
  // whole files.
  std::size_t print_hash = 0;
  std::size_t cut_hash = 0;
};

std::size_t hash_of(const std::vector<std::uint8_t>& bytes) {
  return std::hash<std::string_view>{}(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace

std::expected<StickerExport, std::string> export_sticker_files(
    const StickerPackResult& packing, const ArtworkAssets& artwork, const SourceAssets& sources,
    const StickerOutputOptions& options) {
  StickerExport out;
  std::vector<DistinctSheet> distinct;
  std::vector<SheetFiles> files;
  for (const PackedSheet& sheet : packing.sheets) {
    auto print = write_sticker_sheet_pdf(sheet, artwork, sources, options);
    if (!print) return std::unexpected(std::move(print.error()));
    // Warnings are taken over before the repeat check, so those of a repeated sheet are passed on
    // too.
    for (StickerWarning& w : print->warnings) push_sticker_warning(out.warnings, std::move(w));
    auto cut = write_sticker_cut_pdf(sheet, artwork, sources);
    if (!cut) return std::unexpected(std::move(cut.error()));
    const std::size_t print_hash = hash_of(print->pdf), cut_hash = hash_of(*cut);
    bool repeated = false;
    for (std::size_t i = 0; i < files.size(); ++i) {
      const SheetFiles& f = files[i];
      // Equal hashes alone prove nothing, so the bytes decide. Sheets A, A, B give two entries
      // with repeat counts 2 and 1.
      if (f.print_hash == print_hash && f.cut_hash == cut_hash && f.print == print->pdf &&
          f.cut == *cut) {
        ++distinct[i].repeat_count;
        repeated = true;
        break;
      }
    }
    if (repeated) continue;
    SheetFiles f{std::move(print->pdf), std::move(*cut), {}, print_hash, cut_hash};
    if (options.print_and_cut) {
      // Reads `f.print`, so it has to run before `f` is moved into `files`.
      auto print_cut = write_print_and_cut_pdf(f.print, sheet, artwork, sources);
      if (!print_cut) return std::unexpected(std::move(print_cut.error()));
      f.print_cut = std::move(*print_cut);
    }
    files.push_back(std::move(f));
    distinct.push_back({&sheet, 1});
  }

  const std::vector<std::string> names = sheet_output_names(sheet_file_names(distinct), distinct);
  for (std::size_t i = 0; i < distinct.size(); ++i) {
    out.files.push_back({"print/" + names[i], std::move(files[i].print)});
    out.files.push_back({"cut/" + names[i], std::move(files[i].cut)});
    if (options.print_and_cut) {
      out.files.push_back({"print-cut/" + names[i], std::move(files[i].print_cut)});
    }
  }
  platform::json::Json manifest = sticker_manifest(packing, distinct, names);
  if (options.print_and_cut) {
    auto& records = manifest["sheets"];
    for (std::size_t i = 0; i < records.size(); ++i) {
      // Records and names are paired by position, so the manifest must list the distinct sheets in
      // the order of `distinct`.
      records[i]["printCutFile"] = "print-cut/" + names[i];
    }
  }
  std::string text = platform::json::write_pretty(manifest);
  text += '\n';
  out.files.push_back({"manifest.json", std::vector<std::uint8_t>(text.begin(), text.end())});
  return out;
}

}  // namespace tunsel::pdf::impose
