// Limits of the PDF platform layer, in one place. Each bounds work or memory that a PDF file
// controls; past one the caller gets an error value or a warning, never a hang or a crash.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tunsel::platform::pdf::limits {

// Decoded size of one stream read whole through Object::decode_stream (or raw_stream) when
// the caller gives no cap of its own. A few kilobytes of Flate can inflate to gigabytes; the
// cap lies far above the content streams of real files, so only such bombs stop here. Readers
// that know a ceiling of their own (font programs, profiles, sample tables) pass a smaller one.
inline constexpr std::size_t kDefaultStreamCap = std::size_t{256} << 20;

// Page tree: nodes visited (pages and intermediate nodes, each listing counted, so a subtree
// listed many times costs each time and this also bounds the page count) and nesting depth.
inline constexpr std::size_t kMaxPageTreeNodes = 1'000'000;
inline constexpr std::size_t kMaxPageTreeDepth = 256;
// Page box coordinates, in points before UserUnit. MuPDF's own reading wraps integers past
// 32 bits, so the page tree reads these numbers from the file's text; a MediaBox or CropBox
// past this (a page over 75,000 km, whose 72 dpi pixel count passes 2^32) or not finite is no
// page that can be measured, and the file is refused.
inline constexpr double kMaxPageCoordinate = 2147483647.0;
// Tokens read from one object's text when its numbers are read again (a page dictionary with
// a long inline array may not be followed to its end; its values then come from MuPDF).
inline constexpr std::size_t kMaxExactNumberTokens = 100'000;

// Warning texts kept by a CollectingWarningSink; later ones are only counted.
inline constexpr std::size_t kMaxWarningsKept = 256;

// Nested content streams (forms, patterns, glyph procedures) run by one interpreter; each
// level costs MuPDF error-stack slots and native stack, so this stays well below MuPDF's
// 256-slot error stack.
inline constexpr std::uint32_t kMaxContentNesting = 60;

// Graphics-state save levels (q) kept by one interpreter; deeper q are counted but not saved.
inline constexpr std::size_t kMaxGraphicsStateDepth = 4096;

// Path construction: points in one path under construction; further segments are dropped.
inline constexpr std::size_t kMaxPathPoints = 4'000'000;

// Dash array entries read from a d operator or ExtGState.
inline constexpr std::size_t kMaxDashEntries = 64;

// Marked-content nesting tracked for optional content.
inline constexpr std::size_t kMaxMarkedContentDepth = 4096;

// Colour-space descriptions: nesting of alternate and base spaces (Indexed over DeviceN over
// ICCBased ...), the components one space may have (the PDF limit is 32; a few more are
// tolerated, and a lookup table is read up to 256 entries of that many bytes), and the bytes
// of an ICC profile copied out of the document (larger ones are not handed to the colour
// engine anyway).
inline constexpr std::uint32_t kMaxColorSpaceDepth = 8;
inline constexpr std::size_t kMaxColorComponents = 64;
inline constexpr std::size_t kMaxIccProfileBytes = std::size_t{16} << 20;

// Function descriptions: stitching functions inside each other, Domain and Range pairs read
// (a DeviceN tint takes one input per colorant), functions and bounds of one stitching
// function, and the decoded bytes of a sample table or calculator program.
inline constexpr std::uint32_t kMaxFunctionDepth = 8;
inline constexpr std::size_t kMaxFunctionInputs = 64;
inline constexpr std::size_t kMaxFunctionOutputs = 64;
inline constexpr std::size_t kMaxStitchedFunctions = 256;
inline constexpr std::size_t kMaxSampledFunctionBytes = std::size_t{64} << 20;
// What reading one function (or the functions of one shading) may spend in all: function
// dictionaries visited and stream bytes decoded. A stitching function may name one large
// sub-function many times over, levels deep; without a total the copies multiply.
inline constexpr std::size_t kMaxFunctionsPerRead = 4096;
inline constexpr std::size_t kMaxFunctionStreamBytesPerRead = 4 * kMaxSampledFunctionBytes;

// Components of a fill or stroke colour kept by the graphics state: one per component of the
// largest space the reader describes, so that a DeviceN's initial colour reaches every
// colorant; further operands of sc/scn are ignored.
inline constexpr std::size_t kMaxPaintComponents = kMaxColorComponents;

// Colour spaces of one ColorSpace resource dictionary that the interpreter tries to load with
// MuPDF's parser before the dictionary's content runs (to stand in for those it cannot
// load); entries past this count are left to the parser. Checked dictionaries are kept by
// identity, emptied whole at the second count.
inline constexpr std::size_t kMaxColorSpacesChecked = 1024;
inline constexpr std::size_t kMaxParserResourceDictionaries = 4096;

// JBIG2 streams, checked before the decoder runs: the bytes of one region or page at one bit
// per pixel (a 600 dpi A0 scan needs about 70 MB), the symbols a dictionary or text region may
// declare (also at most 32 per byte of its data), and the segments looked at.
inline constexpr std::uint64_t kMaxJbig2RegionBytes = std::uint64_t{256} << 20;
inline constexpr std::uint32_t kMaxJbig2Symbols = 1u << 20;
inline constexpr std::size_t kMaxJbig2Segments = 100'000;

// What MuPDF may allocate on the thread while one image's samples stream through its decoder
// (JBIG2, CCITT, DCT, Flate ...); past it the allocation fails, the decoder stops and the image
// is skipped as undecodable. An image's share is what its declared size can need: a floor for
// the decoder's own state and tables, and a few bytes per declared sample (a progressive JPEG
// keeps two bytes of coefficients per sample, a JBIG2 page one bit plus the symbols it places),
// never more than the ceiling. A damaged JBIG2 symbol dictionary of a few hundred bytes that
// declares thousands of symbols of made-up sizes otherwise decodes for half a minute and holds
// a gigabyte before the ceiling stops it.
inline constexpr std::uint64_t kMaxDecoderBytes = std::uint64_t{1} << 30;
inline constexpr std::uint64_t kDecoderFloorBytes = std::uint64_t{16} << 20;
inline constexpr std::uint64_t kDecoderBytesPerSample = 4;

// JPEG 2000 images, which MuPDF decodes whole while it loads them, checked before: the samples
// (width x height x components) the header may declare, a decoder's memory share at the four
// bytes a sample takes while decoding, and the bytes read at most to find that header (after
// the boxes a JP2 file may put before its codestream). XObjects of one resource dictionary
// looked at; entries past the count are left to the reader.
inline constexpr std::uint64_t kMaxJpxSamples = kMaxDecoderBytes / 4;
inline constexpr std::size_t kMaxJpxHeaderBytes = std::size_t{16} << 20;
inline constexpr std::size_t kMaxXObjectsChecked = 4096;

// Colour operators with more operands than MuPDF's parser holds are read again from the
// content stream: the ones kept per stream, and the streams whose reading is kept (emptied
// whole at the count).
inline constexpr std::size_t kMaxLongColorOperators = 100'000;
inline constexpr std::size_t kMaxLongOperandStreams = 256;

// Forms drawn inside each other stop silently at this depth (a form drawing itself).
inline constexpr std::uint32_t kMaxFormDepth = 50;

// Annotations of one page whose appearances are drawn; the rest of a longer Annots array is
// ignored.
inline constexpr std::size_t kMaxAnnotations = 100'000;

// Work budgets of one interpreter (one page recording). A form drawing the next form twice
// per level doubles its work at every level; past either budget no further form is drawn.
inline constexpr std::uint64_t kMaxFormInvocations = 20'000;
inline constexpr std::uint64_t kMaxDrawingCallsForForms = 2'000'000;

// Distinct SMask dictionaries whose parsed form (with the sampled transfer function) one
// interpreter keeps; at the limit the table is emptied whole.
inline constexpr std::size_t kMaxSoftMaskDictionaries = 4096;

// Optional content membership expressions nest at most this deep.
inline constexpr std::uint32_t kMaxVisibilityExpressionDepth = 16;

// Text: decoded bytes of one embedded font program; nesting of objects serialised for a
// font's identity; points of one glyph outline; points of one pending text clip.
inline constexpr std::size_t kMaxFontProgramBytes = std::size_t{64} << 20;
inline constexpr std::uint32_t kMaxFontIdentityDepth = 32;
inline constexpr std::size_t kMaxFontIdentityBytes = std::size_t{1} << 20;
inline constexpr std::size_t kMaxGlyphOutlinePoints = 200'000;
inline constexpr std::size_t kMaxTextClipPoints = 4'000'000;
// Elements of one TJ array and glyphs of one show batch that are read; the rest is dropped.
inline constexpr std::size_t kMaxTextArrayElements = 1'000'000;
inline constexpr std::size_t kMaxGlyphsPerBatch = 1'000'000;
// Decoded bytes of one Type 3 glyph procedure scanned for d0 / d1.
inline constexpr std::size_t kMaxGlyphProcedureBytes = std::size_t{16} << 20;

// Editing: containers nested inside each other that one copy between documents descends
// through (direct objects only; references are followed without recursion). Deeper nesting
// is refused, so a hostile file cannot exhaust the stack.
inline constexpr std::uint32_t kMaxCopyDepth = 256;

}  // namespace tunsel::platform::pdf::limits
