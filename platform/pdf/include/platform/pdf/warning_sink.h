// Where the reader's own warnings and error messages go.
//
// MuPDF reports problems it repairs (broken xref, missing objects, odd operators) as text.
// Those texts never reach standard error: the thread's current sink receives them, or they
// are dropped when no sink is installed.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tunsel::platform::pdf {

class WarningSink {
 public:
  virtual ~WarningSink() = default;
  // A warning of the reader (it repaired or skipped something).
  virtual void warning(std::string_view text) = 0;
  // An error message of the reader; the failure itself also arrives as an error value.
  virtual void error(std::string_view text) = 0;
};

// Keeps the first limits::kMaxWarningsKept texts of each kind and counts the rest.
class CollectingWarningSink final : public WarningSink {
 public:
  void warning(std::string_view text) override;
  void error(std::string_view text) override;

  std::vector<std::string> warnings;
  std::vector<std::string> errors;
  std::size_t dropped = 0;
};

// The calling thread's current sink; null when none is installed.
WarningSink* current_warning_sink();

// Installs `sink` as the calling thread's sink for its lifetime, restoring the previous one.
// The sink must outlive the scope.
class ScopedWarningSink {
 public:
  explicit ScopedWarningSink(WarningSink& sink);
  ~ScopedWarningSink();
  ScopedWarningSink(const ScopedWarningSink&) = delete;
  ScopedWarningSink& operator=(const ScopedWarningSink&) = delete;

 private:
  WarningSink* previous_;
};

}  // namespace tunsel::platform::pdf
