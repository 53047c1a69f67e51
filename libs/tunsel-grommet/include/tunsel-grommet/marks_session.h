// The marks session: an opened input and a grommet request become a marked revision held in
// memory. Inspection, change fingerprint, the planning (size match, checks, page selection,
// plan, page matrices), the content scan of every selected page under one pair of budgets, the
// update and its re-check. Nothing is written; writing the output is grommet_output.h.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tunsel-grommet/fingerprint.h"
#include "tunsel-grommet/grommet_request_reader.h"
#include "tunsel-grommet/inspect.h"
#include "tunsel-grommet/mark_plan.h"
#include "tunsel-grommet/strict/page_scan.h"

namespace tunsel::grommet {

// The input as the command found it before opening; device and inode are those of the handle
// the session reads through.
struct FileStamp {
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;  // last write, nanoseconds since the epoch
  FileIdentity identity;
};

struct GrommetSessionResult {
  // The inspection's report, "marksReplaced" appended to its warnings when earlier marks were
  // replaced; its statistics include the fingerprint's reads.
  InspectReport inspection;
  GrommetRequest request;  // as the size match left it
  std::vector<GrommetFinding> findings;
  // The inspection's warnings that concern the selected pages, the plan's, "contentNotChecked".
  std::vector<Issue> warnings;
  std::uint64_t total_count = 0;
  // The second planning over every page (slot = page index); none when it failed.
  std::optional<GrommetPlan> page_plans;
  std::uint64_t base_length = 0;
  Bytes appended;
  std::string update_hash;   // MD5 of the appended bytes, lowercase hex
  std::string request_hash;  // MD5 of the compact request echo
  // The document state the output step reads through once more.
  std::unique_ptr<StrictDocument> document;
  std::vector<ObjRef> fingerprint_pages;
  Fingerprint fingerprint{};
  // Everything the session read from the input, inspection included.
  ReadStats reads;
  // Set by run_grommet_command.
  std::string input_path;
  FileStamp stamp;
};

// At most `limits::kMaxMarkedPages` pages in page order; a page read from an object stream that
// an earlier listed page was also read from is left out, so each object stream counts once.
std::vector<ObjRef> fingerprint_page_list(std::span<const PageRecord> pages);

std::expected<GrommetSessionResult, GrommetError> grommet_session(
    std::unique_ptr<ByteSource> source, GrommetRequest request,
    const std::optional<SizeMm>& order_size, GivenFlags given);

// Stamps and opens the input (without blocking; anything but a regular file is refused) and
// runs the session on it. File failures are "file-not-readable" "{path}: {system text}".
std::expected<GrommetSessionResult, GrommetError> run_grommet_command(
    const std::string& input_path, GrommetRequest request, const std::optional<SizeMm>& order_size,
    GivenFlags given);

}  // namespace tunsel::grommet
