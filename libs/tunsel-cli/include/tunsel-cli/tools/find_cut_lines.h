// The find_cut_lines command: the die-line candidates of a PDF and the stroked length of a PDF
// or EPS file ("tunsel.cut-lines/1"). Nothing is written.
#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "tunsel-cli/report.h"
#include "tunsel-cli/reports/cut_lines_report.h"

namespace tunsel::cli {

// True when the file is read as EPS: its first four bytes are "%!PS" or the binary EPS header
// C5 D0 D3 C6, or its name's extension is "eps" in any case. Every other file is a PDF.
bool is_eps_source(std::string_view path, std::span<const std::uint8_t> bytes);

std::expected<CutLinesReport, CliError> run_find_cut_lines(const std::string& path);

}  // namespace tunsel::cli
