// File names of the distinct sheets of a sticker export: one name per sheet, shared by its
// print, cut and print-and-cut PDF, at most 120 characters (Unicode scalar values) where the
// suffix allows.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tunsel-pdf/impose/sticker/packing.h"

namespace tunsel::pdf::impose {

// One distinct sheet of an export: the first packed sheet of its kind (not owned) and how many
// packed sheets it stands for (1 or more).
struct DistinctSheet {
  const PackedSheet* sheet = nullptr;
  std::uint64_t repeat_count = 1;
};

// The stem of sheet number `n` (from 1): the distinct cleaned names of its placements'
// source files (no page suffix, folder or extension; runs of spaces and characters that file
// systems refuse become one hyphen), joined with "_"; "sheet-{n}" when none is left.
std::string sheet_file_stem(const PackedSheet& sheet, std::uint64_t n);

// `stem` cut to leave room for `suffix` and ".pdf" within 120 characters, trailing spaces,
// hyphens and dots removed ("sheet" when nothing is left), then `suffix` and ".pdf".
std::string sticker_sheet_file_name(std::string_view stem, std::string_view suffix);

// The name of each distinct sheet from its stem and its repeat suffix ("-x{count}" for a
// count of 2 or more).
std::vector<std::string> sheet_file_names(std::span<const DistinctSheet> sheets);

// The final names: every name that two or more sheets share is rebuilt with the suffix
// "-sheet-{n}" before the repeat suffix. A rebuilt name can still meet another sheet's name
// (stems "a", "a" and "a-sheet-1"), so then each later sheet whose name is taken gets the first
// "-{k}" (k = 2, 3, ...) before ".pdf" that no other sheet's name holds.
std::vector<std::string> sheet_output_names(std::span<const std::string> names,
                                            std::span<const DistinctSheet> sheets);

}  // namespace tunsel::pdf::impose
