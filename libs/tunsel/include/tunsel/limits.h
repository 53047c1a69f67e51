// Limits of the core library, in one place. Each bounds work or memory that a PDF file
// controls; passing one gives a warning or a failed evaluation, never a hang or a crash.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/pdf/limits.h"

namespace tunsel::limits {

// Spot colorants per page. Every colorant costs a float plane per tile renderer and a
// separation file per page, and indices must stay clear of the reserved 0xFFFF; past
// this count a new spot name resolves to no colorant ("unsupported-color-space").
inline constexpr std::size_t kMaxSpotColorants = 256;

// Colour spaces, functions and ICC profiles are read by the PDF layer under its limits, and
// the converters and evaluators built from what it read hold the same bounds: one fact each.
// Colour-space chains (Indexed over DeviceN over ICCBased ...), components of a DeviceN space.
inline constexpr std::uint32_t kMaxColorSpaceDepth = platform::pdf::limits::kMaxColorSpaceDepth;
inline constexpr std::size_t kMaxColorComponents = platform::pdf::limits::kMaxColorComponents;

// PDF functions.
inline constexpr std::size_t kMaxFunctionInputs = platform::pdf::limits::kMaxFunctionInputs;
inline constexpr std::size_t kMaxSampledFunctionInputs = 16;  // 2^m corners interpolated per call
inline constexpr std::size_t kMaxFunctionOutputs = platform::pdf::limits::kMaxFunctionOutputs;
// Stitching functions inside each other.
inline constexpr std::uint32_t kMaxFunctionNesting = platform::pdf::limits::kMaxFunctionDepth;
inline constexpr std::size_t kMaxSampledFunctionBytes =
    platform::pdf::limits::kMaxSampledFunctionBytes;
inline constexpr std::size_t kMaxPostScriptOperandStack = 100;  // the PDF calculator's own limit
inline constexpr std::size_t kMaxPostScriptProgramOps = 65536;  // parsed operators per program
inline constexpr std::uint32_t kMaxPostScriptBlockDepth = 64;   // nested { } blocks
// Operators run per evaluation. A backstop only: a program runs each of its at most
// kMaxPostScriptProgramOps operators once at most, since its jumps only go forward.
inline constexpr std::uint64_t kPostScriptOpBudget = 100000;

// Embedded ICC profiles larger than this are not handed to the colour engine.
inline constexpr std::size_t kMaxIccProfileBytes = platform::pdf::limits::kMaxIccProfileBytes;

// Buffers one render may hold at once (tile renderers, a batch of tile outputs, the band
// planes, the tile lists). Sizes follow from page size × resolution × region × inks, so they
// are computed in checked 64-bit arithmetic and a render past this fails before allocating.
inline constexpr std::uint64_t kMaxRenderBytes = std::uint64_t{2} << 30;

// Sample bytes one page's separations export may write (single-ink files and composite
// together, before compression); a tall banner at a fine resolution could ask for terabytes.
// Past it, or past the space free on the output's file system, the page fails before a file
// is created. Large-format pages that fit stay possible.
inline constexpr std::uint64_t kMaxExportBytesPerPage = std::uint64_t{32} << 30;
// Entries of a page folder looked at when an export removes the files of an earlier one.
inline constexpr std::size_t kMaxExportFolderEntries = 100'000;

// Pixels of one preview image (1 GiB of BGRA rows); a larger request fails before the image
// is allocated.
inline constexpr std::uint64_t kMaxPreviewPixels = std::uint64_t{1} << 28;

// Bytes one page recording may hold in display items, their paths and clip entries (nested
// lists of groups, soft masks and pattern cells included). A few hundred kilobytes of "re f"
// would otherwise record gigabytes; past this nothing more is recorded, the interpreter stops
// and the page says "content-limit".
inline constexpr std::uint64_t kMaxPageRecordBytes = std::uint64_t{1} << 30;

// Decoded image bytes (samples × components, alpha included): one image, and every image of
// one page together. A larger image is decoded halved per axis until it fits; one that does
// not fit the page's rest even reduced is skipped with a reader warning.
inline constexpr std::uint64_t kMaxImageBytes = std::uint64_t{64} << 20;
inline constexpr std::uint64_t kMaxPageImageBytes = std::uint64_t{512} << 20;

// Colour-table bytes of axial and radial shadings that one page stores (a table shared by
// several items counts once). A page of thousands of small gradients would otherwise hold
// 16 KiB per shading; past this a new table stores nothing and computes each entry when it
// is painted, to the same values.
inline constexpr std::uint64_t kMaxPageShadingTableBytes = std::uint64_t{16} << 20;

// Triangles kept of one mesh shading (its patches subdivided at one sample per point); the
// rest of a larger mesh is dropped.
inline constexpr std::size_t kMaxMeshTriangles = 200'000;
// The grid that finds the triangles of a mesh near a point: cells, and triangle indices listed
// in all cells together. A mesh of large or overlapping triangles gets a coarser grid so that
// the listing stays within its bound (at one cell it lists each triangle once).
inline constexpr std::size_t kMaxMeshIndexCells = std::size_t{1} << 18;
inline constexpr std::size_t kMaxMeshIndexEntries = std::size_t{1} << 20;

// Tiling pattern cells drawn for one pattern item in one tile, and for every pattern of one
// tile together (nested patterns included, so nesting cannot multiply the work).
inline constexpr std::uint64_t kMaxPatternCells = 20'000;
inline constexpr std::uint64_t kMaxPatternCellsPerTile = 50'000;
// Outline edges a pattern cell item may rasterise for one unit of that per-tile budget: a
// cell item whose outline is huge (a very wide pen with round joins, say) costs what it
// rasterises, not one cell.
inline constexpr std::uint64_t kPatternOutlineEdgesPerCell = 256;
// Group levels that estimate walks into; the children of deeper groups count one each, so a
// hostile nesting costs no stack.
inline constexpr std::size_t kMaxPatternWorkGroupDepth = 64;
// Nested recorders at this depth (pattern cells, soft-mask content, glyph procedures) record
// no further tiling pattern ("nesting-too-deep"): each level records a whole cell list.
inline constexpr std::uint32_t kMaxPatternNesting = 8;

// Text: Type 3 glyph procedures nest at most this deep and run at most this often per page
// recording (a glyph may show glyphs of its own font), and all their runs on one page
// together parse at most this many decoded bytes (every run parses its whole procedure);
// past any of them the glyph is skipped with "nesting-too-deep".
inline constexpr std::uint32_t kMaxGlyphProcedureDepth = 8;
inline constexpr std::uint64_t kMaxGlyphProcedureRuns = 200'000;
inline constexpr std::uint64_t kMaxGlyphProcedureBytesPerPage = std::uint64_t{64} << 20;

// Glyph outline cache of one renderer or binning pass: hinting instances and hinted outlines
// kept; reaching either count empties that table whole.
inline constexpr std::size_t kMaxGlyphInstances = 64;
inline constexpr std::size_t kMaxGlyphOutlines = 4096;

// Hinted outlines that the renderers of all open documents share, kept per glyph font: the
// bytes held at most; past them each renderer keeps only its own.
inline constexpr std::uint64_t kMaxHintedOutlineBytes = std::uint64_t{32} << 20;

// Glyph references and glyph fonts that the page recordings of one document share: the bytes
// of outlines and font programs kept at most; past them recordings keep their own.
inline constexpr std::uint64_t kMaxSharedGlyphBytes = std::uint64_t{64} << 20;

// Soft masks: mask content nests at most this deep (a mask inside a mask's content is one
// level deeper); one page records at most this many distinct masks, and stops starting new
// ones once their content has run this many operators. Past any of them the object is drawn
// unmasked with "nesting-too-deep".
inline constexpr std::uint32_t kMaxSoftMaskNesting = 8;
inline constexpr std::uint64_t kMaxSoftMaskRecordings = 10'000;
inline constexpr std::uint64_t kMaxSoftMaskOperations = 20'000'000;

// Knockout groups: box pairs compared by the disjointness test before it gives up and keeps
// the group (keeping it is always correct, only slower to paint).
inline constexpr std::uint64_t kMaxKnockoutPairTests = 4'000'000;

// Rendering transparency: groups open at once in one tile renderer (each level holds tile-sized
// planes of its own, ink count + 3 floats per pixel; a group that would open deeper paints its
// children into the innermost open one), and soft masks nested in soft masks' content, each
// level painted by a renderer of its own (recording stops at kMaxSoftMaskNesting; a mask met
// deeper than this in a list is ignored and its item painted unmasked).
inline constexpr std::size_t kMaxOpenGroups = 32;
inline constexpr std::uint32_t kMaxSoftMaskRenderDepth = 16;

// Group planes a tile renderer keeps spare for later groups; planes released past this count
// are freed, so one page full of groups does not pin their memory.
inline constexpr std::size_t kMaxSpareGroupPlanes = 16;

// Rendered masks one tile keeps (clip masks, soft masks); each is a tile-sized byte plane,
// and at the limit the cache is emptied whole rather than searched past its linear size.
inline constexpr std::size_t kMaxCachedClipMasks = 128;
inline constexpr std::size_t kMaxCachedSoftMasks = 32;
// The bytes of the partial clip masks one tile's cache keeps (and of its spare arrays): a
// page whose items each clip differently would otherwise keep 128 tile planes per renderer.
// Full and empty masks hold no array and do not count.
inline constexpr std::size_t kMaxCachedClipMaskBytes = std::size_t{1} << 20;

// Chords one curve is cut into when flattened; a curve that would need more (a huge curve at
// a fine tolerance) is cut into this many, which bounds the edges one segment can add.
inline constexpr std::uint32_t kMaxCurveChords = 4096;

// Dashes one stroke may produce; a pattern that would cut the path into more (a tiny dash on
// a long path) is drawn solid, since every dash costs a subpath of outline.
inline constexpr double kMaxDashesPerStroke = 100000;

// Stencil masks drawn through stencil masks: the warning view follows a chain this far and
// treats a longer one as ending in a paint that cannot erase (it is left out).
inline constexpr std::size_t kMaxStencilChain = 64;

// Path elements of a stroke whose outline the object inspector computes for its box; a longer
// stroke keeps its recorded box, so one click never expands a huge path.
inline constexpr std::size_t kMaxInspectStrokeElements = 20'000;
// Similar spot name findings of one preflight run: names that all normalize alike pair with
// each other, so a file of many such names would otherwise give a finding per pair.
inline constexpr std::uint64_t kMaxSimilarSpotPairs = 1000;

}  // namespace tunsel::limits
