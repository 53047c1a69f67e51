/*
 * Keeps one arena pointer per thread; nested scopes must end in reverse order to restore the outer
 * one.
 */
#include "raster/spare_threads.h"

namespace tunsel {
namespace {

thread_local tbb::task_arena* t_spare = nullptr;

}  // namespace

SpareThreadScope::SpareThreadScope(tbb::task_arena* arena) : previous_(t_spare) { t_spare = arena; }

SpareThreadScope::~SpareThreadScope() { t_spare = previous_; }

tbb::task_arena* spare_thread_arena() { return t_spare; }

}  // namespace tunsel
