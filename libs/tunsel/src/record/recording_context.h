// The state shared by the page recorder and its nested recorders for one page.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "glyph_caches.h"
#include "platform/pdf/graphics_state.h"
#include "platform/pdf/interpreter.h"
#include "platform/pdf/object.h"
#include "platform/pdf/shading.h"
#include "shared_glyph_refs.h"
#include "tunsel/colorant.h"
#include "tunsel/display_list.h"
#include "tunsel/ink/color_converter.h"
#include "tunsel/ink/ink_context.h"
#include "tunsel/limits.h"
#include "tunsel/record.h"
#include "tunsel/record_warning.h"
#include "tunsel/recorded_page.h"
#include "tunsel/shading_paint.h"
#include "tunsel/shading_table.h"

namespace tunsel::record {

// A colour space resolved for this page: its description and its converter.
struct ResolvedSpace {
  SharedColorSpace space;          // null: the space could not be described
  SharedColorConverter converter;  // never null
};

// The key of a recorded soft mask (the interpreter's key folded with kind, backdrop and
// transfer presence).
struct SoftMaskKey {
  std::uint64_t lo = 0;
  std::uint64_t hi = 0;
  friend bool operator==(const SoftMaskKey&, const SoftMaskKey&) = default;
};

struct SoftMaskKeyHash {
  std::size_t operator()(const SoftMaskKey& k) const {
    return static_cast<std::size_t>(k.lo ^ (k.hi * 0x9E3779B97F4A7C15ull));
  }
};

// The key of a shading's colour table: the shading object's identity and the space and
// converter its colours go through (one of each per space object and mode).
struct ShadingTableKey {
  const void* shading = nullptr;
  const void* space = nullptr;
  const void* converter = nullptr;
  friend bool operator==(const ShadingTableKey&, const ShadingTableKey&) = default;
};

struct ShadingTableKeyHash {
  std::size_t operator()(const ShadingTableKey& k) const {
    const auto mix = [](std::size_t h, const void* p) {
      return (h ^ reinterpret_cast<std::uintptr_t>(p)) * 0x9E3779B97F4A7C15ull;
    };
    return mix(mix(mix(0, k.shading), k.space), k.converter);
  }
};

struct CachedShadingTable {
  platform::pdf::Object shading;      // held, so that its identity is not reused meanwhile
  std::optional<ShadingTable> table;  // none: some entry could not be computed
};

// A shading as the reader describes it and its functions built: what every use of the shading
// on a page shares, whatever its transform and opacity.
struct ReadShading {
  platform::pdf::ShadingDescription description;  // holds the object: its identity stays taken
  std::vector<SharedFunction> functions;          // none when one could not be read or built
  bool functions_failed = false;                  // one could not be read or built
};

// What a recorded path holds in memory (its arrays, the record and the shared handle).
std::uint64_t recorded_path_bytes(const Path& path);

struct RecordingContext {
  ColorantTable colorants;
  InkContext inks;             // normal conversion
  InkContext luminosity_inks;  // soft-mask content
  RecordWarningSet warnings;
  bool collect_text = false;
  // The document and interpreter settings of the page, for the content of pattern cells.
  const platform::pdf::Document* document = nullptr;
  platform::pdf::InterpreterSettings content_settings;
  // Decoded image bytes this page may still hold (samples and alpha of every image).
  std::uint64_t image_bytes_left = limits::kMaxPageImageBytes;
  // Bytes of items, paths and clip entries this page may still record; once spent, nothing
  // more is recorded and the interpreters of the page are asked to stop.
  std::uint64_t record_bytes_left = limits::kMaxPageRecordBytes;
  bool record_budget_spent = false;
  std::unordered_map<FontKey, FontTextBounds, FontKeyHash> text_bounds_by_font;
  GlyphCaches glyphs;  // glyph fonts and glyph references (text_record.cpp)
  // The document's glyph references, looked in when `glyphs` has none; may be null.
  SharedGlyphRefs* document_glyphs = nullptr;

  // Converters by colour-space object identity (device spaces by their kind), one cache per
  // mode, so a space used by thousands of objects is resolved once per page.
  std::unordered_map<const void*, ResolvedSpace> spaces;
  std::unordered_map<const void*, ResolvedSpace> luminosity_spaces;

  // Recorded soft masks of this page, and the work spent on their content so far.
  std::unordered_map<SoftMaskKey, std::shared_ptr<const SoftMask>, SoftMaskKeyHash> soft_masks;
  std::uint64_t soft_mask_recordings = 0;
  std::uint64_t soft_mask_operations = 0;

  // Colour tables of the axial and radial shadings met so far: a shading drawn many times
  // (or by many patterns) is sampled and stored once. Tables store their entries while the
  // page's budget lasts; later ones compute them when painted.
  std::unordered_map<ShadingTableKey, CachedShadingTable, ShadingTableKeyHash> shading_tables;
  std::uint64_t shading_table_bytes_left = limits::kMaxPageShadingTableBytes;
  std::vector<InkVector> shading_samples;  // scratch of shading_table
  // Shadings read so far, by object identity: a gradient painted thousands of times is read
  // from its object once (shading_conversion.cpp).
  std::unordered_map<const void*, std::shared_ptr<const ReadShading>> read_shadings;

  // How the groups of the page's own list closed (nested lists not counted).
  GroupOutcomes group_outcomes;

  // Takes `bytes` from the recording budget; false, with "content-limit" the first time, when
  // they do not fit (the budget then counts as spent).
  bool charge_recording(std::uint64_t bytes);

  // The resolved space of a colour state's space (never fails; unusable spaces convert to
  // nothing).
  const ResolvedSpace& resolve(const platform::pdf::ColorSpaceRef& ref, bool luminosity);

  // The colour table of `prepared`, an axial or radial shading read from `shading` whose
  // colours go through `resolved`: sampled on first use, then shared; none when an entry
  // fails. Stored within the page's budget, computed on reading past it.
  std::optional<ShadingTable> shading_table(const platform::pdf::Object& shading,
                                            const ResolvedSpace& resolved,
                                            const std::shared_ptr<const PreparedShading>& prepared);
};

}  // namespace tunsel::record
