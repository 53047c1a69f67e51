/*
 * Hands out and takes back the planes of transparency groups so that opening a group seldom has to
 * allocate. Opening draws each plane from the pool by exact length and then writes starting values
 * inside the group's rectangle. That write is required, because a pooled plane still holds an
 * earlier group's pixels. Recycling moves the planes back for the next group.
 */
#include "raster/group_buffer.h"

#include <algorithm>
#include <cstring>

#include "tunsel/limits.h"

namespace tunsel {

std::vector<float> PlanePool::take(std::size_t length) {
  if (length == 0) return {};
  for (std::size_t i = 0; i < spares_.size(); ++i) {
    if (spares_[i].size() != length) continue;
    std::vector<float> plane = std::move(spares_[i]);
    // The last spare fills the hole, so removal shifts nothing and the order of spares is not
    // kept. The test avoids moving a vector onto itself when the hit is the last one.
    if (i + 1 != spares_.size()) spares_[i] = std::move(spares_.back());
    spares_.pop_back();
    return plane;
  }
  return std::vector<float>(length, 0.0f);
}

void PlanePool::give(std::vector<float> plane) {
  if (plane.empty()) return;
  if (spares_.size() < limits::kMaxSpareGroupPlanes) spares_.push_back(std::move(plane));
}

namespace {

void fill_rect(float* plane, std::size_t side, const PixelRect& r, float value) {
  for (std::uint32_t y = r.y0; y < r.y1; ++y) {
    float* row = plane + y * side;
    std::fill(row + r.x0, row + r.x1, value);
  }
}

void copy_rect(float* to, const float* from, std::size_t side, const PixelRect& r) {
  for (std::uint32_t y = r.y0; y < r.y1; ++y) {
    std::memcpy(to + y * side + r.x0, from + y * side + r.x0, sizeof(float) * r.width());
  }
}

}  // namespace

GroupBuffer open_group_buffer(PlanePool& pool, std::size_t side, std::size_t ink_count,
                              const PixelRect& rect, bool isolated, bool knockout, bool with_shape,
                              const GroupBackdrop& backdrop) {
  const std::size_t plane = side * side;
  GroupBuffer g;
  g.colour = pool.take(plane * ink_count);
  g.alpha = pool.take(plane);
  // Length 0 leaves the vector empty, and the compositing code tests for emptiness to learn that a
  // group has no such plane.
  g.own_alpha = pool.take(isolated ? 0 : plane);
  g.shape = pool.take(with_shape ? plane : 0);
  g.rect = rect;
  g.isolated = isolated;
  g.knockout = knockout;

  if (isolated) {
    for (std::size_t k = 0; k < ink_count; ++k)
      fill_rect(g.colour.data() + k * plane, side, rect, 0);
    fill_rect(g.alpha.data(), side, rect, 0);
  } else {
    for (std::size_t k = 0; k < ink_count; ++k) {
      if (backdrop.colour.empty()) {
        fill_rect(g.colour.data() + k * plane, side, rect, 0);
      } else {
        copy_rect(g.colour.data() + k * plane, backdrop.colour.data() + k * plane, side, rect);
      }
    }
    if (backdrop.alpha.empty()) {
      fill_rect(g.alpha.data(), side, rect, backdrop.uniform_alpha);
    } else {
      copy_rect(g.alpha.data(), backdrop.alpha.data(), side, rect);
    }
    // Starts at 0 even where alpha starts from the backdrop, so closing the group can weigh its
    // elements alone.
    fill_rect(g.own_alpha.data(), side, rect, 0);
  }
  if (with_shape) fill_rect(g.shape.data(), side, rect, 0);
  return g;
}

void recycle_group_buffer(PlanePool& pool, GroupBuffer&& buffer) {
  pool.give(std::move(buffer.colour));
  pool.give(std::move(buffer.alpha));
  pool.give(std::move(buffer.own_alpha));
  pool.give(std::move(buffer.shape));
}

}  // namespace tunsel
