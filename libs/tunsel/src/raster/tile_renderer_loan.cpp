#include "raster/tile_renderer_loan.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <utility>
#include <vector>

#include "tunsel/raster/render.h"

namespace tunsel {
namespace {

// A thread's kept renderer. `lent` is taken by the thread for a tile and by
// `release_idle_tile_renderers` from any thread, so that neither frees a renderer the other
// uses.
struct ThreadRenderer {
  ThreadRenderer();
  ~ThreadRenderer();
  ThreadRenderer(const ThreadRenderer&) = delete;
  ThreadRenderer& operator=(const ThreadRenderer&) = delete;
  std::unique_ptr<TileRenderer> renderer;
  std::atomic<bool> lent = false;
};

// Every thread's slot, for the release; a slot is listed from its thread's first tile until
// the thread ends.
struct SlotList {
  std::mutex mutex;
  std::vector<ThreadRenderer*> slots;
};

SlotList& slot_list() {
  static SlotList* list = new SlotList();  // outlives the threads that end after main
  return *list;
}

ThreadRenderer::ThreadRenderer() {
  SlotList& list = slot_list();
  const std::lock_guard lock(list.mutex);
  list.slots.push_back(this);
}

ThreadRenderer::~ThreadRenderer() {
  SlotList& list = slot_list();
  const std::lock_guard lock(list.mutex);
  std::erase(list.slots, this);
}

ThreadRenderer& thread_renderer() {
  thread_local ThreadRenderer slot;
  return slot;
}

}  // namespace

TileRendererLoan::TileRendererLoan(std::uint32_t side, std::size_t ink_count,
                                   CoverageSettings coverage, bool simulate_overprint,
                                   SharedBboxCache bbox_cache, std::uint64_t render)
    : exceptions_at_start_(std::uncaught_exceptions()) {
  ThreadRenderer& slot = thread_renderer();
  if (slot.lent.exchange(true, std::memory_order_acquire)) {
    own_ = std::make_unique<TileRenderer>(side, ink_count, coverage, simulate_overprint,
                                          std::move(bbox_cache));
    renderer_ = own_.get();
    return;
  }
  if (!slot.renderer || !slot.renderer->made_for(side, ink_count, coverage, simulate_overprint)) {
    slot.renderer.reset();  // its memory goes before the new one's is touched
    try {
      slot.renderer =
          std::make_unique<TileRenderer>(side, ink_count, coverage, simulate_overprint, nullptr);
    } catch (...) {
      slot.lent.store(false, std::memory_order_release);
      throw;
    }
  }
  slot.renderer->serve_render(render);
  slot.renderer->set_bbox_cache(std::move(bbox_cache));
  renderer_ = slot.renderer.get();
}

TileRendererLoan::~TileRendererLoan() {
  if (own_) return;
  ThreadRenderer& slot = thread_renderer();
  // The cache belongs to the render the tile was part of.
  slot.renderer->set_bbox_cache(nullptr);
  if (std::uncaught_exceptions() > exceptions_at_start_) slot.renderer.reset();
  slot.lent.store(false, std::memory_order_release);
}

std::size_t release_idle_tile_renderers() {
  SlotList& list = slot_list();
  const std::lock_guard lock(list.mutex);
  std::size_t freed = 0;
  for (ThreadRenderer* slot : list.slots) {
    if (slot->lent.exchange(true, std::memory_order_acquire)) continue;
    if (slot->renderer) {
      slot->renderer.reset();
      ++freed;
    }
    slot->lent.store(false, std::memory_order_release);
  }
  return freed;
}

}  // namespace tunsel
