// Limits of the prepress library (imposition and its requests, PDF edits and content
// editing), in one place. Each bounds work or memory that a request or a PDF file controls; past
// one the input is refused with an error code (or, where stated, measured as unknown), never a
// hang or a crash.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tunsel::pdf::limits {

// Largest sheet, item, bleed or gutter length accepted, in mm (100 m). Far beyond any press or
// plotter, and small enough that every length stays exact enough in points and 0.001 mm.
inline constexpr double kMaxLengthMm = 100000.0;

// Items on one sheet side of a free grid ("IMPOSITION_TOO_MANY_ITEMS"). Bounds the column and
// row counting loops, the gutter lists and the slot list.
inline constexpr std::uint64_t kMaxItemsPerSide = 100000;

// Item positions of the automatic finishing plan ("FINISHING_TOO_MANY_ITEMS"); the cutter
// model's own limit.
inline constexpr std::uint64_t kMaxFinishingPositions = 10000;

// Slot entries over all sheet sides of one imposition (sides × slots per side), checked before
// the side list is built ("IMPOSITION_TOO_MANY_SHEETS"). Bounds large page counts and pages per
// signature alike.
inline constexpr std::uint64_t kMaxSheetSlotEntries = 1000000;

// Decoded bytes of one stream read by an edit ("unsupported-content"). Real content streams
// and images stay far below; a Flate bomb of a few kilobytes stops here.
inline constexpr std::size_t kMaxDecodedStreamBytes = std::size_t{256} << 20;

// Decoded bytes of all streams one edit reads together: many small bombs cannot add up.
inline constexpr std::size_t kMaxDecodedBytesPerEdit = std::size_t{1} << 30;

// Dictionaries examined by the inherited-entry walks of the page helpers (the page and its
// ancestors); a longer Parent chain answers nothing.
inline constexpr std::size_t kMaxInheritanceNodes = 100;

// References followed in one chain by an edit's lookups ("invalid-pdf").
inline constexpr std::size_t kMaxReferenceChain = 128;

// Container nesting the soft-mask scan descends into; deeper values are skipped.
inline constexpr std::size_t kMaxSoftMaskScanDepth = 256;

// Arrays and dictionaries nested inside one content operand (and written back by the encoder,
// and walked when an inline image's values are expanded). Real content nests two or three
// levels; deeper is refused with the tokenizer's error instead of deep recursion.
inline constexpr std::size_t kMaxOperandNesting = 256;

// Array levels around a page's Contents streams that are gathered; one more is taken for a
// Contents array that holds itself.
inline constexpr std::uint32_t kMaxContentsNesting = 48;
// Contents elements visited while gathering one page: nested arrays that name each other
// several times would otherwise multiply the visits level by level.
inline constexpr std::size_t kMaxContentsElements = 100000;

// Decoded bytes of one page's gathered content (each stream within kMaxDecodedStreamBytes, all
// of an edit within kMaxDecodedBytesPerEdit).
inline constexpr std::size_t kMaxPageContentBytes = std::size_t{256} << 20;

// Bytes read behind a candidate "EI" to judge whether it ends an inline image.
inline constexpr std::size_t kInlineImageLookahead = 256;

// The content extent walk: forms without a usable BBox entered inside each other, and forms
// walked in all by one measurement (past it the extent is unknown rather than guessed).
inline constexpr std::uint32_t kMaxExtentFormDepth = 8;
inline constexpr std::size_t kMaxExtentFormsWalked = 4096;

// Content streams one text-to-curves or line-width edit rewrites, and operations it
// interprets ("nesting-too-deep"). Every use of a form, pattern, soft mask, glyph procedure or
// appearance is rewritten on its own, so forms that draw each other several times multiply
// the work level by level; real files stay far below both.
inline constexpr std::uint64_t kMaxRewrittenStreams = 100000;
inline constexpr std::uint64_t kMaxInterpretedOperations = 50000000;

// Content streams rewritten inside each other (a page, a form in it, a pattern in that form,
// ...); a form that draws itself stops here ("nesting-too-deep").
inline constexpr std::uint32_t kMaxRewriteNesting = 48;

// Pixels of one raster an imposition or bleed decodes or grows (2^28: a 16384 × 16384 image, 1
// GiB as 8-bit RGBA). Sizes are computed in 64 bits and checked before anything is allocated
// ("Failed to decode image: the image is too large").
inline constexpr std::uint64_t kMaxRasterPixels = std::uint64_t{1} << 28;

// Backdrop renders of one transparency scan (one per transparent image, each a render of the
// page up to the image at the sample resolution); images past it are reported as not lying on
// a solid background, so a page of many thousand tiny transparent images stays bounded.
inline constexpr std::uint64_t kMaxBackdropRenders = 2000;
// Ink samples of one bleed page's edge images, their context strips included, and of any one
// strip or known image with its band ("image-too-large"): memory stays bounded whatever dpi
// and context the request asks for.
inline constexpr std::uint64_t kMaxBleedSamples = std::uint64_t{32} << 20;

// Colorants a bleed image may carry, the process inks included: the DeviceN space of the edge
// images names each of them ("unsupported-colorant").
inline constexpr std::size_t kMaxBleedColorants = 32;

// Bytes of a page's own operators gathered into the bleed's artwork form ("content-too-large").
inline constexpr std::uint64_t kMaxArtworkContentBytes = std::uint64_t{64} << 20;

// Steps through Default colour spaces when the bleed classifies a page group's colour space.
inline constexpr std::uint32_t kMaxDefaultSpaceSteps = 100;

// Bytes of one raster grown by the content-aware bleed: sizes are computed in 64 bits and
// refused past this before the output is allocated.
inline constexpr std::uint64_t kMaxRasterBleedBytes = std::uint64_t{1} << 30;

// Copies one sticker job places ("too-many-items"), counted from the quantities and the filled
// rows before any block is made: a quantity near 2^64 or a roll so wide that its rows take
// billions of copies is refused instead of exhausting memory.
inline constexpr std::uint64_t kMaxStickerPlacements = 100000;

// OPOS registration marks of one sticker sheet ("too-many-items"), counted before they are made:
// a design kilometres long asks for one mark per spacing along it.
inline constexpr std::uint64_t kMaxOposMarksPerSheet = 10000;

// Shelf tests of the grouped-parts packing of one job ("too-many-items"): every added copy
// repacks its whole part group and simulates the rest for each place it could take, so the
// work grows with the cube of the copies one sheet holds. Past this the job is refused and
// single-cut rows suggested, never left running for hours.
inline constexpr std::uint64_t kMaxGroupedShelfTests = 10000000000;

// The die-line walk of one page: form drawings entered and operations interpreted, forms
// included ("nesting-too-deep"). Forms drawn many times inside each other multiply the walk
// level by level, and every drawing has ids of its own, so no cache can stand in for a bound.
// Each drawing may record paths that are all kept, so the drawings also bound the memory.
inline constexpr std::uint64_t kMaxDieLineFormDrawings = 100000;
inline constexpr std::uint64_t kMaxDieLineOperations = 50000000;
// Saved states ("q", "gsave") and marked-content levels the die-line readers keep open; deeper
// ones are counted, not kept, so their memory does not grow with the file (as the content
// interpreter bounds its own).
inline constexpr std::size_t kMaxDieLineSaveDepth = 4096;

}  // namespace tunsel::pdf::limits
