// The records of a sticker export's "manifest.json": one object per distinct sheet and the
// manifest around them, keys in their fixed order. Lengths are written as the packing holds
// them, in mm (a non-finite one as null); counts as integers.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/json/json.h"
#include "tunsel-pdf/impose/sticker/packing.h"
#include "tunsel-pdf/impose/sticker/sheet_names.h"

namespace tunsel::pdf::impose {

// The 17 keys of distinct sheet `n` (from 1) under its final file `name`, from "cutFile" to
// "utilizationPercent"; an export with print-and-cut files appends "printCutFile" itself.
platform::json::Json sheet_manifest_record(const PackedSheet& sheet, std::uint64_t n,
                                           std::string_view name, std::uint64_t repeat_count);

// The manifest: "itemCount", "mediaWidthMm", "packingMode", "sheetCount", "sheets" (the records
// of `sheets` under `names`, which holds at least one name per sheet), "totalSheetCount",
// "totalAreaMm2", "usedAreaMm2".
platform::json::Json sticker_manifest(const StickerPackResult& packing,
                                      std::span<const DistinctSheet> sheets,
                                      std::span<const std::string> names);

}  // namespace tunsel::pdf::impose
