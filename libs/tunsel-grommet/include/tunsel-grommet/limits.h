// Every fixed limit of the strict reader, in one place. Sizes are in bytes.
#pragma once

#include <cstdint>

namespace tunsel::grommet::limits {

// Page cache and byte reads.
inline constexpr std::uint64_t kPageSize = 65536;
inline constexpr std::uint64_t kCachedReadLimit = 8388608;   // larger reads bypass the pages
inline constexpr std::uint64_t kRunLimitPages = 64;          // pages fetched by one source read
inline constexpr std::uint64_t kHoldLimit = 33554432;        // pages kept after a read
inline constexpr std::uint64_t kUncachedPiece = 4194304;
inline constexpr std::uint64_t kBoundedReadLimit = 16777216;
inline constexpr std::uint64_t kStreamPieceLarge = 262144;
inline constexpr std::uint64_t kStreamPieceSmall = 16384;

// File header and startxref.
inline constexpr std::uint64_t kHeaderReadBytes = 1040;
inline constexpr std::uint64_t kHeaderSearchBytes = 1028;
inline constexpr std::uint64_t kHeaderMaxOffset = 1024;
inline constexpr std::uint64_t kVersionMaxBytes = 8;
inline constexpr std::uint64_t kStartxrefWindowSmall = 65536;
inline constexpr std::uint64_t kStartxrefWindowLarge = 1048576;

// Object parser.
inline constexpr std::uint64_t kMaxNesting = 64;
inline constexpr std::uint64_t kMaxItems = 1048576;

// Text read at an offset: the window starts small and grows fourfold up to its cap.
inline constexpr std::uint64_t kTextWindowStart = 16384;
inline constexpr std::uint64_t kTextWindowMax = 16842752;  // 16 MiB + 64 KiB

// Cross-reference sections and chain.
inline constexpr std::uint64_t kMaxSubsections = 1048576;
inline constexpr std::uint64_t kMaxXrefStreamBytes = 67108864;
inline constexpr std::uint64_t kMaxSections = 1024;
inline constexpr std::uint64_t kMaxChainMemory = 67108864;
inline constexpr std::uint64_t kSubsectionMemory = 32;
inline constexpr std::uint64_t kIndexPairMemory = 16;

// Stream decoding.
inline constexpr std::uint64_t kFlateOutputBuffer = 65536;
inline constexpr std::uint64_t kMaxPredictorRow = 16777216;

// Object fetch.
inline constexpr std::uint32_t kMaxReferenceSteps = 32;
inline constexpr std::uint32_t kMaxNestedReads = 16;

// Object streams.
inline constexpr std::uint64_t kObjectStreamCacheCapacity = 16777216;
inline constexpr std::uint64_t kObjectStreamDecodeBudget = 268435456;
inline constexpr std::uint64_t kMaxObjectStreamBytes = 67108864;
inline constexpr std::uint64_t kObjectStreamStopSlack = 65536;
inline constexpr std::uint64_t kObjectStreamHeaderReserve = 65536;

// Total work of one document: bytes tokenised may not pass max(kMinWorkBudget, kWorkPerFileByte
// x file length); resolved plain objects are kept up to kResolvedCacheCapacity of text bytes.
inline constexpr std::uint64_t kMinWorkBudget = 1073741824;
inline constexpr std::uint64_t kWorkPerFileByte = 16;
inline constexpr std::uint64_t kResolvedCacheCapacity = 67108864;

// Page tree.
inline constexpr std::uint64_t kMaxPageTreeNodes = 1000000;
inline constexpr std::uint64_t kMaxPageTreeDepth = 64;
inline constexpr std::uint64_t kMaxPageCount = 1000000;
inline constexpr std::uint64_t kMaxBoxElementsResolved = 16;

// Content scan.
inline constexpr std::uint64_t kMaxOpenScopes = 1024;
inline constexpr std::uint64_t kTrackedNestingLevels = 256;
inline constexpr std::uint64_t kEiLookahead = 64;
inline constexpr std::uint64_t kContentRawBudget = 268435456;
inline constexpr std::uint64_t kContentDecodedBudget = 1073741824;
inline constexpr std::uint64_t kContentPiece = 4194304;

}  // namespace tunsel::grommet::limits
