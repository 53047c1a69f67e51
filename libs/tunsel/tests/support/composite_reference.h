// The per-pixel compositing written the plain way, every choice taken at every pixel: the
// reference that the compositing loops chosen once per item must match float for float.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "raster/group_composite.h"

namespace tunsel::testing {

// composite_onto_page, composite_item and composite_group as the rules state them.
void reference_onto_page(std::span<float> planes, std::size_t plane_size, std::size_t ink_count,
                         std::size_t p, float alpha, const InkSelection& selection,
                         BlendMode blend_mode);
void reference_item(const CompositeTarget& target, std::size_t p, float shape, float alpha,
                    const InkSelection& selection, BlendMode blend_mode);
void reference_group(const CompositeTarget& target, const ClosedGroup& group, std::size_t side,
                     std::span<float> amounts);

}  // namespace tunsel::testing
