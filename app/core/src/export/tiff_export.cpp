// Separations (a folder of page folders with one TIFF per ink and a manifest) and the
// composite CMYK TIFF (one file per page), page after page over the separations writer.
#include <chrono>
#include <cstdio>
#include <random>
#include <system_error>

#include "export_steps.h"
#include "tunsel-cli/reports/manifest_file.h"
#include "tunsel-cli/reports/render_report.h"
#include "tunsel/separations.h"

namespace tunsel::app::export_steps {
namespace {

namespace fs = std::filesystem;

// A working folder beside `output` that did not exist before, named after it, so that the
// job removes only what it made: ".{name}.{8 hex}.partial".
std::expected<fs::path, std::string> make_working_folder(const fs::path& output) {
  std::random_device random;
  std::error_code error;
  // Each round tries a fresh random tag. A name that is already taken costs one of the sixteen
  // tries, while a real error such as a missing parent ends the search at once.
  for (int attempt = 0; attempt < 16; ++attempt) {
    // Eight hex digits and the terminator fill the nine bytes; small values are padded, so 0x1a
    // becomes "0000001a".
    char tag[9];
    std::snprintf(tag, sizeof tag, "%08x", static_cast<unsigned>(random()));
    const fs::path folder =
        output.parent_path() / ("." + export_file_name(output) + "." + tag + ".partial");
    // create_directory returns true just when this call made the folder, so a folder that is
    // returned belongs to the job. A directory already there gives false with no error, which
    // leads to the next tag.
    if (fs::create_directory(folder, error)) return folder;
    if (error) return std::unexpected(path_error(folder, error.message()));
  }
  return std::unexpected(path_error(output, "no free working folder name"));
}

// Errors are dropped, because each caller already has an outcome of its own to return and a failed
// cleanup must not replace it.
void remove_quietly(const fs::path& folder, bool with_contents) {
  std::error_code ignored;
  if (with_contents) {
    fs::remove_all(folder, ignored);
  } else {
    fs::remove(folder, ignored);  // only when empty
  }
}

}  // namespace

// Runs the pages in request order and stops at the first failure or cancellation. Pages finished
// by then stay on disk, and a cancelled outcome is given the list of them.
ExportOutcome tiff_pages(const ExportRequest& request, ExportProgress& progress) {
  const bool separations = request.settings.kind == ExportKind::Separations;
  const fs::path& out = request.output;
  const double dpi = request.settings.separations_dpi;
  if (separations) {
    std::error_code error;
    if (fs::is_regular_file(out, error)) {
      return export_outcome::Failed{out.string() + " is a file: separations need a folder"};
    }
    fs::create_directories(out, error);
    if (error) return export_outcome::Failed{path_error(out, error.message())};
  }
  // Progress starts only once the output folder is known to be usable, so an early refusal never
  // touches it.
  begin(progress, request.pages.size());
  const RenderOptions render = render_options(dpi);
  const SeparationTiffOptions what{
      .packbits = true, .separations = separations, .composite = !separations};
  const bool several = request.pages.size() >= 2;
  std::vector<fs::path> written;

  for (std::uint64_t i = 0; i < request.pages.size(); ++i) {
    // Cancellation is tested here before the page has made any folder, so there is nothing to
    // clean up on this path.
    if (cancelled(progress)) return cancelled_outcome(request, written);
    before_step(progress, i);
    // `i` is the place in the request and drives progress; `index` is the zero-based page in the
    // document. With pages {4, 9}, the second round has i = 1, index = 9 and number = 10, and
    // separations go to "page-10".
    const std::uint64_t index = request.pages[i];
    const std::uint64_t number = index + 1;
    auto recording = record_export_page(request, index);
    if (!recording) return export_outcome::Failed{recording.error()};
    const RecordedPage& page = *recording->page;
    const std::uint32_t height_px = pixels_from_points(page.height_pt, dpi);

    // Every target is checked against the open document before anything of the page exists.
    const fs::path target = page_output_path(out, number, several);
    fs::path folder;
    bool folder_made = true;
    if (separations) {
      folder = out / ("page-" + std::to_string(number));
      if ((request.document_path && output_names_input(page, folder, *request.document_path)) ||
          names_input(request, folder / cli::kManifestFileName)) {
        return export_outcome::Failed{std::string(kInputOverwritten)};
      }
      std::error_code error;
      // Must be asked before the export job runs, since afterwards the folder exists either way.
      // It decides whether a failed or cancelled page may remove the folder.
      folder_made = !fs::exists(folder, error);
    } else {
      if (names_input(request, target)) {
        return export_outcome::Failed{std::string(kInputOverwritten)};
      }
      // Renaming a file cannot cross file systems, so the composite is built beside the output and
      // not in a temporary folder elsewhere.
      auto made = make_working_folder(out);
      if (!made) return export_outcome::Failed{made.error()};
      folder = std::move(*made);
    }
    // A page folder that was there before keeps its place whatever happens to this page.
    const bool remove_contents = !separations;
    // The clock starts after recording, whose own time is kept in record_ms, so the manifest lists
    // the two durations separately.
    const auto start = std::chrono::steady_clock::now();
    auto result = export_separations_job(page, render, folder, what,
                                         SeparationProgress{progress, i, height_px});
    const std::chrono::duration<double, std::milli> elapsed =
        std::chrono::steady_clock::now() - start;
    if (!result) {
      // A composite working folder goes with its contents. A new separations folder goes only if
      // it is still empty, and one that was there before is not touched.
      if (folder_made) remove_quietly(folder, remove_contents);
      return export_outcome::Failed{path_error(folder, result.error().message())};
    }
    if (std::holds_alternative<SeparationsCancelled>(*result)) {
      if (folder_made) remove_quietly(folder, remove_contents);
      return cancelled_outcome(request, written);
    }
    const SeparationPageResult& files = std::get<SeparationPageResult>(*result);
    if (!separations) {
      std::error_code error;
      // rename(2) replaces a link at the target with the file; the link's target stays.
      fs::rename(folder / "composite.tif", target, error);
      // The finished file must be moved out first, as this deletes everything left in the folder.
      // remove_quietly has its own error code, so the result of the rename is still in `error` for
      // the next line.
      remove_quietly(folder, true);
      if (error) return export_outcome::Failed{path_error(target, error.message())};
      written.push_back(target);
      continue;
    }
    cli::PageManifest manifest =
        cli::separation_page_manifest(number, dpi, page, files, /*overprint=*/true,
                                      cli::Timings{recording->record_ms, elapsed.count()});
    if (auto saved = cli::write_page_manifest(manifest, folder); !saved) {
      return export_outcome::Failed{saved.error().message};
    }
    // A separations page counts as written only after its manifest is saved.
    written.push_back(folder);
  }

  if (separations) {
    return export_outcome::Saved{
        out,
        UiMessage::templ("Saved separations: {0}. {1}",
                         std::vector<UiMessage>{export_pages_text(written.size()),
                                                UiMessage::text(export_file_name(out))}),
        0, 2};
  }
  // With no pages requested the loop never fills `written`, and front() on an empty vector is
  // undefined, so the output path stands in.
  return export_outcome::Saved{written.empty() ? out : written.front(),
                               export_saved_message(written), 0, 2};
}

}  // namespace tunsel::app::export_steps
