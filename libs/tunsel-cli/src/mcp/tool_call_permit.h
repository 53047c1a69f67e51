// The single tool-call permit of the process. A tool call holds it from before it starts to
// the moment it has returned; taking it never waits, so a second call while one runs is
// answered "busy" at once. It belongs to the process, not to a server, so it outlives a stop
// and a new start (a call of a stopped server may still be running).
#pragma once

#include <optional>

namespace tunsel::cli::mcp {

class ToolCallPermit {
 public:
  // The permit, or none when a tool call holds it.
  static std::optional<ToolCallPermit> try_take();

  ToolCallPermit(ToolCallPermit&& other) noexcept;
  ToolCallPermit& operator=(ToolCallPermit&&) = delete;
  ToolCallPermit(const ToolCallPermit&) = delete;
  ToolCallPermit& operator=(const ToolCallPermit&) = delete;
  ~ToolCallPermit() { release(); }

  // Gives the permit back now (the destructor does nothing more).
  void release();

 private:
  ToolCallPermit() = default;
  bool held_ = false;
};

}  // namespace tunsel::cli::mcp
