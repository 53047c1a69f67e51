// Ownership of the loopback sockets, the same on every system.
#include "platform/os/loopback.h"

#include "loopback_socket.h"

namespace tunsel::platform::os {

// With 90 seconds left this gives 60000, so callers must loop to reach the deadline. Fractions are
// cut: 0.4 ms left already counts as 0.
int detail::milliseconds_left(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  if (left <= 0) return 0;
  return left > 60'000 ? 60'000 : static_cast<int>(left);
}

LoopbackConnection::LoopbackConnection(LoopbackConnection&& other) noexcept
    : socket_(other.socket_) {
  // The value -1 makes the source's destructor close nothing, so the socket has one owner.
  other.socket_ = -1;
}

LoopbackConnection& LoopbackConnection::operator=(LoopbackConnection&& other) noexcept {
  if (this != &other) {
    // The socket held so far must be closed before it is overwritten, or it would leak. Without
    // the self test, a self-move would close the socket being kept.
    detail::close_socket(socket_);
    socket_ = other.socket_;
    other.socket_ = -1;
  }
  return *this;
}

LoopbackConnection::~LoopbackConnection() { detail::close_socket(socket_); }

LoopbackListener::LoopbackListener(LoopbackListener&& other) noexcept
    : socket_(other.socket_), port_(other.port_) {
  other.socket_ = -1;
}

LoopbackListener& LoopbackListener::operator=(LoopbackListener&& other) noexcept {
  if (this != &other) {
    detail::close_socket(socket_);
    socket_ = other.socket_;
    port_ = other.port_;
    other.socket_ = -1;
  }
  return *this;
}

LoopbackListener::~LoopbackListener() { detail::close_socket(socket_); }

}  // namespace tunsel::platform::os
