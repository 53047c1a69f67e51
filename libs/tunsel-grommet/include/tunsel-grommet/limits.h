// Every fixed limit of the strict reader, in one place. Sizes are in bytes.
//
// Each bounds work or memory that the input file controls: past a bound the reader refuses
// with `LimitExceeded` (or, where the text says so, stops or gives up), never a hang, a crash
// or an unbounded allocation. The piece sizes at the end only decide how work is cut up; they
// change no answer. tests/limits_test.cpp trips each bound with a small fixture.
#pragma once

#include <cstdint>

namespace tunsel::grommet::limits {

// Page cache and byte reads.
// Pages are the cache's unit: big enough that a parse rarely needs two, small enough that a
// few stray reads do not pull in much of the file.
inline constexpr std::uint64_t kPageSize = 65536;
// Larger reads (whole streams) go around the pages so they do not evict every page at once.
inline constexpr std::uint64_t kCachedReadLimit = 8388608;
// Missing pages are fetched with one source read per run of at most this many pages, so one
// read never asks the source for more than 4 MiB.
inline constexpr std::uint64_t kRunLimitPages = 64;
// After a read, least recently used pages go while more than this is held.
inline constexpr std::uint64_t kHoldLimit = 33554432;
// The prefix that one read of an appended source (input plus new bytes) may take from the
// input; a longer read is refused as outside the source rather than held in memory.
inline constexpr std::uint64_t kBoundedReadLimit = 16777216;

// File header and startxref.
// The "%PDF-" marker must start within the first 1024 bytes (a common leniency of readers;
// anything later is not taken for a PDF file).
inline constexpr std::uint64_t kHeaderMaxOffset = 1024;
// Version digits read after "%PDF-"; more are not part of the version.
inline constexpr std::uint64_t kVersionMaxBytes = 8;
// The marker ends at most 4 bytes after its latest start, and the read holds the longest
// version after it (plus a few bytes of slack).
inline constexpr std::uint64_t kHeaderSearchBytes = kHeaderMaxOffset + 4;
inline constexpr std::uint64_t kHeaderReadBytes = 1040;
static_assert(kHeaderReadBytes >= kHeaderSearchBytes + kVersionMaxBytes);
// "startxref" is looked for in the file's last 64 KiB, then in its last 1 MiB; a file whose
// last 1 MiB holds none is refused. Most files end with it, so the small window usually does.
inline constexpr std::uint64_t kStartxrefWindowSmall = 65536;
inline constexpr std::uint64_t kStartxrefWindowLarge = 1048576;

// Object parser. Containers nest at most this deep, which also keeps the recursive copy and
// destruction of objects shallow.
inline constexpr std::uint64_t kMaxNesting = 64;
// Array elements and dictionary entries of one top-level parse, all levels together.
inline constexpr std::uint64_t kMaxItems = 1048576;

// Text read at an offset: the window starts small (most objects are short) and grows fourfold
// while a token is cut off, up to its cap; an object that needs more is refused.
inline constexpr std::uint64_t kTextWindowStart = 16384;
inline constexpr std::uint64_t kTextWindowMax = 16842752;  // 16 MiB + 64 KiB

// Cross-reference sections and chain.
// Subsections of one classic table; each costs a lookup entry held for the document's life.
inline constexpr std::uint64_t kMaxSubsections = 1048576;
// Rows of one cross-reference stream, decoded and held for the document's life.
inline constexpr std::uint64_t kMaxXrefStreamBytes = 67108864;
// Sections along /Prev; a longer chain is a loop in disguise or a file built to cost time.
inline constexpr std::uint64_t kMaxSections = 1024;
// Memory of all sections of the chain together, counted with the two weights below.
inline constexpr std::uint64_t kMaxChainMemory = 67108864;
inline constexpr std::uint64_t kSubsectionMemory = 32;  // per table subsection
inline constexpr std::uint64_t kIndexPairMemory = 16;   // per /Index pair of a stream

// Stream decoding. One predictor row is held twice (the row and the one before it).
inline constexpr std::uint64_t kMaxPredictorRow = 16777216;
// Colour components of a predictor's pixel (/Colors), the PDF format's own bound.
inline constexpr std::uint64_t kMaxPredictorColors = 32;

// Object fetch.
// References followed from one value to a value that is not a reference; a longer chain is
// refused rather than followed around a loop.
inline constexpr std::uint32_t kMaxReferenceSteps = 32;
// Stream reads inside stream reads (an indirect /Length, an object stream inside an object
// stream...); each level holds a decoder, so the depth is bounded.
inline constexpr std::uint32_t kMaxNestedReads = 16;

// Object streams.
// Decoded object streams kept for later fetches, least recently used out first.
inline constexpr std::uint64_t kObjectStreamCacheCapacity = 16777216;
// Decoded bytes of all object streams of one document together.
inline constexpr std::uint64_t kObjectStreamDecodeBudget = 268435456;
// One object stream's decoded data (and its /First, the header's length).
inline constexpr std::uint64_t kMaxObjectStreamBytes = 67108864;
// Decoding stops this far past the end of the wanted object, so a fetch near the start of a
// large stream does not decode all of it, while its neighbours are usually decoded too.
inline constexpr std::uint64_t kObjectStreamStopSlack = 65536;
// Each header pair held costs this much against the cache's capacity.
inline constexpr std::uint64_t kObjectStreamPairMemory = 16;

// Total work of one document: bytes tokenised may not pass max(kMinWorkBudget, kWorkPerFileByte
// x file length), so a file cannot make the reader parse the same bytes over and over (shared
// values, retried windows) without end; resolved plain objects are kept up to
// kResolvedCacheCapacity of text bytes, so values shared by many pages are parsed once.
inline constexpr std::uint64_t kMinWorkBudget = 1073741824;
inline constexpr std::uint64_t kWorkPerFileByte = 16;
inline constexpr std::uint64_t kResolvedCacheCapacity = 67108864;

// Page tree.
// Nodes visited and levels descended in one walk; the tree is walked with an explicit stack.
inline constexpr std::uint64_t kMaxPageTreeNodes = 1000000;
inline constexpr std::uint64_t kMaxPageTreeDepth = 64;
// The /Count a /Pages node may claim; checked before its kids are read.
inline constexpr std::uint64_t kMaxPageCount = 1000000;
// Box arrays up to this length have their indirect elements resolved; the elements of a
// longer array are taken as they stand, so a huge array costs no fetches.
inline constexpr std::uint64_t kMaxBoxElementsResolved = 16;

// Content scan.
// Scopes left open (BT, BMC/BDC, BX, a path) that the scan tracks; past it the scan stops
// with "limit", so its state stays fixed in size.
inline constexpr std::uint64_t kMaxOpenScopes = 1024;
// Nested arrays and dictionaries in content whose kind the scan remembers; deeper nesting
// stops the scan with "limit".
inline constexpr std::uint64_t kTrackedNestingLevels = 256;
// Bytes after an "EI" examined to decide whether it ends the inline image.
inline constexpr std::uint64_t kEiLookahead = 64;
// Raw and decoded bytes of all content streams of one page scan; past either the page is not
// checked.
inline constexpr std::uint64_t kContentRawBudget = 268435456;
inline constexpr std::uint64_t kContentDecodedBudget = 1073741824;
// Bytes examined again to decide where inline image data ends, in proportion to the content
// fed so far plus a fixed allowance; past it the scan gives up, so a page built of endless
// "EI" candidates costs linear time.
inline constexpr std::uint64_t kLookaheadWorkPerByte = 4;
inline constexpr std::uint64_t kLookaheadWorkAllowance = 65536;
constexpr bool lookahead_work_exceeded(std::uint64_t work, std::uint64_t bytes_fed) {
  // The product would overflow from 2^62 bytes on; no content is that long, and the budget
  // is then out of reach anyway.
  if (bytes_fed >= (std::uint64_t{1} << 62)) return false;
  return work > kLookaheadWorkPerByte * bytes_fed + kLookaheadWorkAllowance;
}

// Signatures and output intents. Form fields examined in one walk (pending and visited
// together) and the levels of /Kids below /Fields; elements of /OutputIntents and of a
// signature's /Reference looked at.
inline constexpr std::uint64_t kMaxFormFields = 100000;
inline constexpr std::uint64_t kMaxFormDepth = 64;
inline constexpr std::uint64_t kMaxListElementsExamined = 64;

// Earlier mark revisions. Pages whose last content stream is examined for a marks comment, the
// decoded head kept of each, and the raw bytes read to get it: the comment stands in the first
// bytes of an uncompressed stream, so a stream that gives no head within the raw bound is passed
// over, and a huge shared stream costs one bounded read. At most kMaxMarksRevisions revisions
// are peeled.
inline constexpr std::uint64_t kMarksPagesExamined = 200;
inline constexpr std::uint64_t kMarksHeadBytes = 1024;
inline constexpr std::uint64_t kMarksHeadRawLimit = 65536;
inline constexpr std::uint64_t kMaxMarksRevisions = 4;

// Planning. Pages that may get marks in one run, and marks of the whole plan.
inline constexpr std::uint64_t kMaxMarkedPages = 200;
inline constexpr std::uint64_t kMaxPlanGrommets = 200000;

// Piece sizes: how reads and decoding are cut up. They bound the memory of one step, not what
// a file may hold, and change no answer.
inline constexpr std::uint64_t kUncachedPiece = 4194304;            // reads around the pages
inline constexpr std::uint64_t kStreamPieceLarge = 262144;          // xref and object stream data
inline constexpr std::uint64_t kContentPiece = 4194304;             // content stream data
inline constexpr std::uint64_t kMarksHeadPiece = 16384;             // marks comment heads
inline constexpr std::uint64_t kFlateOutputBuffer = 65536;          // one inflate call's output
inline constexpr std::uint64_t kObjectStreamHeaderReserve = 65536;  // header pairs reserved ahead

}  // namespace tunsel::grommet::limits
