// Separation TIFF outputs: the separations of one recorded page written into a folder, one
// 8-bit TIFF per colorant and optionally a composite CMYK TIFF, streamed band by band while the
// page renders, together with the page's ink coverage.
//
// Files: "{name}.tif" for the process inks, "spot-{n}.tif" for the spot colours (n counted
// from 1 in colorant order: spot names never reach the file system), "composite.tif". Every
// file is written under a temporary name beside its final one and takes its final name only
// when all files of the page are complete; a failed or cancelled page removes its temporaries
// and leaves whatever an earlier export put under the final names untouched. A complete page
// then removes from its folder the files of this naming ("manifest.json" included) that it did
// not write, and the temporaries an earlier, killed export left; nothing else. Before anything
// is created, a page whose files would pass limits::kMaxExportBytesPerPage or the free space
// of the output's file system fails as a render failure (CoreError::Inner) naming the size.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "tunsel/colorant.h"
#include "tunsel/core_error.h"
#include "tunsel/coverage.h"
#include "tunsel/export_progress.h"
#include "tunsel/raster/band_sink.h"
#include "tunsel/record_warning.h"
#include "tunsel/recorded_page.h"
#include "tunsel/tiff_write.h"

namespace tunsel {

struct SeparationTiffOptions {
  bool packbits = false;       // compress every strip with PackBits
  bool separations = true;     // one file per colorant
  bool composite = false;      // "composite.tif"
  bool force_bigtiff = false;  // BigTIFF even below the size thresholds
  // Pages that render at the same time on the pool (RenderInput::concurrent_renders); it
  // changes no byte of the files.
  std::uint32_t concurrent_renders = 1;
};

struct SeparationFile {
  std::string name;  // the colorant's name
  std::array<float, 4> cmyk{};
  std::uint8_t spot = 0;
  std::string file_name;       // "Cyan.tif", "spot-1.tif", ...
  std::filesystem::path path;  // folder / file_name
};

struct SeparationPageResult {
  std::vector<SeparationFile> files;  // empty when separations were not asked for
  std::optional<std::filesystem::path> composite_path;
  std::vector<CoverageJson> coverage;  // every colorant, in colorant order
  double max_total_ink = 0;            // largest per-pixel ink sum / 255
  double total_ink_limit = 0;          // 3 for 300 %
  double area_over_limit = 0;          // share of the pixels above the limit
  std::uint32_t width = 0;             // image size in pixels
  std::uint32_t height = 0;
  // Warnings of the render itself: "tiling-pattern-limit" when a tiling pattern had more
  // cells than a tile may draw, for the page's manifest beside the recording's warnings.
  RecordWarningSet render_warnings;
};

// "spot-{n}.tif" for a spot colorant, otherwise "{name}.tif".
std::string separation_file_name(const Colorant& colorant, std::uint32_t spot_number);

// True when a file that an export of `page` into `folder` may write ("composite.tif" or the
// file of any colorant) is the file `input` names. Same file means same device and inode, or,
// where either does not exist, the same canonical path: links, "." and ".." do not hide it.
// Every caller checks this before writing, so that an output never replaces its input.
bool output_names_input(const RecordedPage& page, const std::filesystem::path& folder,
                        const std::filesystem::path& input);

// BigTIFF when s + floor(s / 64) ≥ 63 × 2^26 with s = samples × width × height.
bool needs_bigtiff(std::uint32_t width, std::uint32_t height, std::uint32_t samples_per_pixel);

// Errors: `Io` for creating the folder or a file, writing, finishing or renaming; any render
// error unchanged.
std::expected<SeparationPageResult, CoreError> write_separation_tiffs(
    const RecordedPage& page, const RenderOptions& options, const std::filesystem::path& folder,
    const SeparationTiffOptions& what);

// A page whose files are finished under their temporary names but not yet in place, so that a
// run over many pages can render pages ahead and still put them in place in page order.
// Destroyed uncommitted, it removes its temporaries and, when it created its folder, the
// folder: a later page of a failed run leaves nothing behind.
class StagedSeparationPage {
 public:
  StagedSeparationPage() = default;
  StagedSeparationPage(StagedSeparationPage&& other) noexcept;
  StagedSeparationPage& operator=(StagedSeparationPage&&) = delete;
  ~StagedSeparationPage();

  // What the page holds; the paths are the final names the files take at commit.
  const SeparationPageResult& result() const { return result_; }

  // Puts the files in place together, as `write_separation_tiffs` does at its end;
  // `before_renames` runs once the files are on disk and before the first takes its name (an
  // error from it ends the commit with nothing renamed), so that pages flushed at the same
  // time still take their names in page order. The `more` files of the page's folder (its
  // manifest) are flushed with the plates and take their names last; `after_renames` runs
  // once all took their names, before the folder is flushed.
  std::expected<SeparationPageResult, CoreError> commit(
      const platform::os::AfterFlushHook& before_renames = {},
      std::span<platform::os::AtomicFile* const> more = {},
      const platform::os::AfterRenamesHook& after_renames = {}) &&;

 private:
  friend class SeparationPageStager;  // separation_tiffs.cpp: renders the page into it

  SeparationPageResult result_;
  std::vector<FinishedTiff> finished_;
  std::filesystem::path folder_;
  std::vector<std::string> written_;  // the file names of this export, for the stale sweep
  bool drop_folder_ = false;
  bool committed_ = false;
};

// `write_separation_tiffs` up to the commit; a page that fails removes a folder it created.
std::expected<StagedSeparationPage, CoreError> stage_separation_tiffs(
    const RecordedPage& page, const RenderOptions& options, const std::filesystem::path& folder,
    const SeparationTiffOptions& what);

// The desktop export's progress hook of one page.
struct SeparationProgress {
  ExportProgress& progress;
  std::uint64_t pages_done = 0;   // pages of the export finished before this one
  std::uint32_t page_height = 0;  // this page's height in pixels at the render resolution
};

struct SeparationsCancelled {
  friend bool operator==(const SeparationsCancelled&, const SeparationsCancelled&) = default;
};

// `write_separation_tiffs` with progress after every band and cancellation through the
// progress record: a cancelled page leaves none of its files.
std::expected<std::variant<SeparationPageResult, SeparationsCancelled>, CoreError>
export_separations_job(const RecordedPage& page, const RenderOptions& options,
                       const std::filesystem::path& folder, const SeparationTiffOptions& what,
                       const SeparationProgress& hook);

}  // namespace tunsel
