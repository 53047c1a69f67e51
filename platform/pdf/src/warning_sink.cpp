/*
 * Keeps one sink pointer per thread and hands it the messages that MuPDF's callbacks get on that
 * thread. A ScopedWarningSink puts its sink in place and restores the former one when destroyed,
 * so scopes nest and have to end in reverse order. With no sink set, a message is dropped.
 */
#include "platform/pdf/warning_sink.h"

#include "platform/pdf/limits.h"
#include "warning_routing.h"

namespace tunsel::platform::pdf {
namespace {

thread_local WarningSink* current_sink = nullptr;

void keep(std::vector<std::string>& texts, std::size_t& dropped, std::string_view text) {
  if (texts.size() < limits::kMaxWarningsKept) {
    texts.emplace_back(text);
  } else {
    // Past the cap only this count grows. Warnings and errors are capped separately but share the
    // one counter.
    ++dropped;
  }
}

}  // namespace

void CollectingWarningSink::warning(std::string_view text) { keep(warnings, dropped, text); }
void CollectingWarningSink::error(std::string_view text) { keep(errors, dropped, text); }

WarningSink* current_warning_sink() { return current_sink; }

ScopedWarningSink::ScopedWarningSink(WarningSink& sink) : previous_(current_sink) {
  current_sink = &sink;
}
ScopedWarningSink::~ScopedWarningSink() { current_sink = previous_; }

namespace detail {

// Called from inside MuPDF: nothing may escape as a C++ exception.
void route_warning(void* /*user*/, const char* message) {
  WarningSink* sink = current_sink;
  if (sink == nullptr || message == nullptr) return;
  try {
    sink->warning(message);
  } catch (...) {
  }
}

void route_error(void* /*user*/, const char* message) {
  WarningSink* sink = current_sink;
  if (sink == nullptr || message == nullptr) return;
  try {
    sink->error(message);
  } catch (...) {
  }
}

}  // namespace detail
}  // namespace tunsel::platform::pdf
