#include "soft_mask_recording.h"

#include <bit>
#include <span>
#include <utility>

#include "platform/pdf/interpreter.h"
#include "record/page_recorder/page_recorder.h"
#include "tunsel/limits.h"

namespace tunsel::record {
namespace {

std::uint64_t fold(std::uint64_t h, std::uint64_t word) {
  h ^= word;
  h *= 0x100000001B3ull;
  h ^= h >> 29;
  h *= 0xBF58476D1CE4E5B9ull;
  h ^= h >> 32;
  return h;
}

// The interpreter's key with kind, backdrop components and transfer presence folded into its
// low word: equal masks share a key, masks that differ in any of them do not.
SoftMaskKey key_of(const platform::pdf::ParsedSoftMask& mask) {
  std::uint64_t d = 0xCBF29CE484222325ull;
  d = fold(d, mask.key_lo);
  d = fold(d, mask.key_hi);
  d = fold(d, std::to_underlying(mask.kind));
  const platform::pdf::ColorState& bc = mask.backdrop;
  for (std::size_t i = 0; i < bc.count && i < bc.components.size(); ++i)
    d = fold(d, std::bit_cast<std::uint32_t>(bc.components[i]));
  d = fold(d, mask.transfer ? 1 : 0);
  return SoftMaskKey{mask.key_lo ^ d, mask.key_hi};
}

// The backdrop as one amount on the mask's plane: 1 − luminosity of the backdrop colour
// (black 1.0, white 0.0), 1.0 when the colour converts to nothing.
float backdrop_amount(RecordingContext& context, const platform::pdf::ColorState& bc) {
  const ResolvedSpace& resolved = context.resolve(bc.space, true);
  const std::size_t count = std::min<std::size_t>(bc.count, bc.components.size());
  InkVector inks =
      color_to_inks(*resolved.converter, std::span<const float>(bc.components.data(), count));
  if (inks.is_every_colorant()) return inks.every_amount();
  if (inks.pairs().empty()) return 1.0f;
  return inks.pairs().front().amount;
}

}  // namespace

std::shared_ptr<const SoftMask> record_soft_mask(PageRecorder& recorder,
                                                 const platform::pdf::SharedSoftMask& mask) {
  if (!mask) return nullptr;
  RecordingContext& context = recorder.context();
  const SoftMaskKey key = key_of(*mask);
  if (auto found = context.soft_masks.find(key); found != context.soft_masks.end())
    return found->second;

  if (recorder.nesting_depth() >= limits::kMaxSoftMaskNesting) {
    context.warnings.insert(RecordWarning::NestingTooDeep);
    return nullptr;
  }
  if (context.soft_mask_recordings >= limits::kMaxSoftMaskRecordings ||
      context.soft_mask_operations >= limits::kMaxSoftMaskOperations) {
    // A budget of the page, not a depth.
    context.warnings.insert(RecordWarning::ContentLimit);
    return nullptr;
  }
  if (context.document == nullptr) return nullptr;
  ++context.soft_mask_recordings;

  // The mask's content in page space: drawn from the transform and clip bounds in force where
  // the mask was set, with a fresh graphics state, in luminosity mode one level deeper.
  PageRecorder nested(context, recorder.nesting_depth() + 1, true);
  {
    platform::pdf::Interpreter interpreter(*context.document, nested, mask->ctm, mask->context_box,
                                           context.content_settings);
    interpreter.draw_soft_mask_group(*mask);
    context.soft_mask_operations += interpreter.operations();
  }

  auto recorded = std::make_shared<SoftMask>();
  recorded->list = nested.close_all_groups();
  recorded->backdrop = backdrop_amount(context, mask->backdrop);
  if (mask->transfer) {
    std::array<std::uint8_t, 256> table{};
    for (std::size_t i = 0; i < table.size(); ++i) table[i] = (*mask->transfer)[i];
    recorded->transfer = table;
  }
  recorded->kind = mask->kind == platform::pdf::SoftMaskKind::Alpha ? SoftMaskKind::Alpha
                                                                    : SoftMaskKind::Luminosity;
  std::shared_ptr<const SoftMask> result = std::move(recorded);
  context.soft_masks.emplace(key, result);
  return result;
}

}  // namespace tunsel::record
