// Marks this program appended in an earlier run: the marks comment at the head of a page's last
// content stream, and the proof that the marked revision is exactly one update of ours on top of
// an older file with nothing changed after it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "tunsel-grommet/strict/page_facts.h"

namespace tunsel::grommet {

using MarksSettings = std::map<std::string, std::string>;  // ordered by key bytes

struct EarlierMarks {
  std::uint64_t base = 0;  // bytes in front of the marked revision
  MarksSettings settings;  // every key=value pair of the first marked page's comment
};

// The pairs of a marks comment at the very start of `head` (a line feed, then the comment
// prefix); nothing when the head does not start so.
std::optional<MarksSettings> parse_marks_comment(std::string_view head);

// The first `limits::kMarksHeadBytes` decoded bytes of a content stream, or nothing for a stream
// that is absent, not a stream, has a filter other than FlateDecode, does not decode, or gives
// no head within `limits::kMarksHeadRawLimit` raw bytes.
Strict<std::optional<Bytes>> read_marks_head(StrictDocument& document, ObjRef stream);

// Looks at the last content stream of the first `limits::kMarksPagesExamined` pages (each
// stream read once however many pages share it). Nothing when no page carries a comment; the
// recorded base and settings when the marked pages agree and the newest section is the update
// written on top of the first `base` bytes; else `MarksThenChanges`.
Strict<std::optional<EarlierMarks>> find_existing_marks(StrictDocument& document,
                                                        std::span<const PageRecord> pages);

}  // namespace tunsel::grommet
