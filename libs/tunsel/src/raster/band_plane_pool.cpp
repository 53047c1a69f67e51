/*
 * One process-wide stack of byte buffers behind a mutex: keeping pushes a plane, taking pops the
 * latest, and a running total of capacities, not sizes, bounds what is held.
 */
#include "raster/band_plane_pool.h"

#include <cstddef>
#include <mutex>
#include <utility>

namespace tunsel {
namespace {

constexpr std::size_t kMaxKeptBytes = std::size_t{64} << 20;

struct Pool {
  std::mutex mutex;
  std::vector<std::vector<std::uint8_t>> planes;
  std::size_t bytes = 0;
};

Pool& pool() {
  static Pool p;
  return p;
}

}  // namespace

std::vector<std::uint8_t> take_band_plane() {
  Pool& p = pool();
  const std::lock_guard lock(p.mutex);
  if (p.planes.empty()) return {};
  std::vector<std::uint8_t> plane = std::move(p.planes.back());
  p.planes.pop_back();
  p.bytes -= plane.capacity();
  return plane;
}

void keep_band_plane(std::vector<std::uint8_t>&& plane) noexcept {
  if (plane.capacity() == 0) return;
  Pool& p = pool();
  const std::lock_guard lock(p.mutex);
  if (p.bytes + plane.capacity() > kMaxKeptBytes) return;
  try {
    p.planes.push_back(std::move(plane));
    // Read from the stored element, as `plane` is already moved from; counted after the push, so a
    // throw leaves the total unchanged.
    p.bytes += p.planes.back().capacity();
  } catch (...) {  // no room to keep it: it is freed like any other
  }
}

}  // namespace tunsel
