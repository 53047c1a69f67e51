// The render_separations command: per page of a range, a folder "page-N" under the output
// folder with one 8-bit TIFF per colorant, "composite.tif" on request and "manifest.json",
// and the "tunsel.render/1" report of the same manifests with each folder's path.
#pragma once

#include <expected>
#include <string>

#include "tunsel-cli/report.h"
#include "tunsel-cli/reports/render_report.h"
#include "tunsel-cli/tools/command_frame.h"

namespace tunsel::cli {

struct SeparationOutputs {
  bool packbits = true;
  bool separations = true;
  bool composite = false;
  bool force_bigtiff = false;  // the driver's --bigtiff; the tool never sets it
};

// No file written may be the input itself (a link of it included): such a page is refused
// with "invalid-option" before anything of it is written.
std::expected<RenderReport, CliError> run_render_separations(const std::string& path,
                                                             const std::string& out_dir,
                                                             const CommonOptions& options,
                                                             const SeparationOutputs& outputs);

}  // namespace tunsel::cli
