// Blocking TCP on the loopback address 127.0.0.1, with the time limits that a local hand-off
// between two processes needs: a listener on a port the system picks, and connections whose
// reads stop at a deadline.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace tunsel::platform::os {

using Clock = std::chrono::steady_clock;

class LoopbackConnection {
 public:
  LoopbackConnection(LoopbackConnection&& other) noexcept;
  LoopbackConnection& operator=(LoopbackConnection&& other) noexcept;
  LoopbackConnection(const LoopbackConnection&) = delete;
  LoopbackConnection& operator=(const LoopbackConnection&) = delete;
  ~LoopbackConnection();

  // Connects to 127.0.0.1:`port`, waiting at most `timeout`.
  static std::expected<LoopbackConnection, std::string> connect(std::uint16_t port,
                                                                std::chrono::milliseconds timeout);

  // Reads exactly out.size() bytes; each wait lasts at most until `deadline`. Errors: "timed
  // out" once the deadline passed, "connection closed" when the peer closed early, or the
  // system's text.
  std::expected<void, std::string> read_exact(std::span<std::uint8_t> out,
                                              Clock::time_point deadline);
  // Writes every byte, each wait lasting at most `timeout`.
  std::expected<void, std::string> write_all(std::span<const std::uint8_t> bytes,
                                             std::chrono::milliseconds timeout);

 private:
  friend class LoopbackListener;
  explicit LoopbackConnection(std::intptr_t socket) : socket_(socket) {}
  std::intptr_t socket_ = -1;
};

class LoopbackListener {
 public:
  LoopbackListener(LoopbackListener&& other) noexcept;
  LoopbackListener& operator=(LoopbackListener&& other) noexcept;
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;
  ~LoopbackListener();

  // Listens on 127.0.0.1 at a port the system picks.
  static std::expected<LoopbackListener, std::string> bind_any_port();

  std::uint16_t port() const { return port_; }
  // Waits for the next connection.
  std::expected<LoopbackConnection, std::string> accept();

 private:
  LoopbackListener() = default;
  std::intptr_t socket_ = -1;
  std::uint16_t port_ = 0;
};

}  // namespace tunsel::platform::os
