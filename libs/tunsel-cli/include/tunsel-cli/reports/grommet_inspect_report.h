// The grommet-inspection record: the marks engine's inspection as JSON with camelCase keys,
// every key always written, absent optional values as null, non-finite numbers as null.
#pragma once

#include <optional>

#include "platform/json/json.h"
#include "tunsel-grommet/inspect.h"

namespace tunsel::cli {

using platform::json::Json;

// fileLength, baseLength, pdfVersion, xrefKind, pageCount, pages, sizeMatch, markColor,
// signature, earlierMarks, warnings, stats.
Json serialize_grommet_inspect_report(const grommet::InspectReport& report);
// index, boxKind, rotate, userUnit, frameMm.
Json serialize_grommet_page_info(const grommet::PageInfo& page);
// state, scale, quarterTurns, turnAmbiguous, marginMm, expectedIndex, fileSizeMm, orderSizeMm.
Json serialize_size_match(const grommet::SizeMatch& match);
// {base, settings} or null.
Json serialize_earlier_marks(const std::optional<grommet::EarlierMarks>& marks);
// {code, values}, values by key in byte order.
Json serialize_issue(const grommet::Issue& issue);
// {reads, bytesRead}.
Json serialize_read_stats(const grommet::ReadStats& stats);
// {width, height}.
Json serialize_size_mm_value(const grommet::SizeMm& size);

}  // namespace tunsel::cli
