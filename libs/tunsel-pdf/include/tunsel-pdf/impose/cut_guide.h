// The AeroCut X cut guide of an imposition with automatic finishing: a map of the sheet at
// actual size (slots, AeroCut blocks, guillotine cuts), then A4 pages of the cutter settings and
// guillotine steps, 53 lines a page. Millimetres to points by 72 / 25.4.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "tunsel-pdf/impose/error_codes.h"
#include "tunsel-pdf/impose/layout_report.h"

namespace tunsel::pdf::impose {

inline constexpr std::size_t kGuideLinesPerPage = 53;

// The guide's PDF. Errors: "FINISHING_NO_GUIDE" without a plan, "Failed to write cut guide: {}".
std::expected<std::vector<std::uint8_t>, std::string> write_cut_guide(const Layout& layout);

// write_cut_guide with its failure mapped by imposition_error_message.
std::expected<std::vector<std::uint8_t>, ImpositionError> build_cut_guide(const Layout& layout);

// The instruction lines of a plan's guide, in order.
std::vector<std::string> cut_guide_lines(const Layout& layout, const Plan& plan);

// `text` with every `character` replaced by `replacement`.
std::string replace_char(std::string_view text, char character, std::string_view replacement);

}  // namespace tunsel::pdf::impose
