#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>

#include "loopback_socket.h"
#include "platform/os/loopback.h"
#include "windows/windows_text.h"

namespace tunsel::platform::os {
namespace {

// The static initializer runs once, even with several threads arriving together, and its result is
// kept: a failed start is not tried again.
bool start_winsock() {
  static const bool started = [] {
    WSADATA data{};
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

sockaddr_in loopback_address(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

std::string error_text(std::string_view what) {
  return std::string(what) + ": " + windows::error_message(WSAGetLastError());
}

// True means that the next socket call will not wait, which includes a connection that failed or
// was closed; that call then reports the cause. False means the deadline passed. A 90-second wait
// polls for 60000 ms, finds nothing, and polls again for the remaining 30000.
std::expected<bool, std::string> wait_ready(SOCKET s, short events, Clock::time_point deadline) {
  for (;;) {
    const int left = detail::milliseconds_left(deadline);
    if (left == 0) return false;
    WSAPOLLFD entry{s, events, 0};
    const int n = WSAPoll(&entry, 1, left);
    if (n > 0) return true;
    if (n < 0) return std::unexpected(error_text("poll"));
  }
}

}  // namespace

namespace detail {

// The reference lets the caller's field be reset to -1, so closing twice does nothing the second
// time.
void close_socket(std::intptr_t& s) {
  if (s != -1) closesocket(static_cast<SOCKET>(s));
  s = -1;
}

}  // namespace detail

std::expected<LoopbackConnection, std::string> LoopbackConnection::connect(
    std::uint16_t port, std::chrono::milliseconds timeout) {
  if (!start_winsock()) return std::unexpected("cannot start Winsock");
  SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return std::unexpected(error_text("socket"));
  LoopbackConnection connection(static_cast<std::intptr_t>(s));
  // In blocking mode connect would wait for the system's own time-out instead of the one given.
  u_long non_blocking = 1;
  ioctlsocket(s, FIONBIO, &non_blocking);
  const sockaddr_in address = loopback_address(port);
  if (::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    // WSAEWOULDBLOCK only says that the attempt is under way; any other code is a final failure.
    if (WSAGetLastError() != WSAEWOULDBLOCK) return std::unexpected(error_text("connect"));
    auto ready = wait_ready(s, POLLWRNORM, Clock::now() + timeout);
    if (!ready) return std::unexpected(ready.error());
    if (!*ready) return std::unexpected("connect: timed out");
    int error = 0;
    int size = sizeof error;
    // Readiness does not tell success from refusal. The outcome of the attempt is kept in
    // SO_ERROR, where 0 means connected.
    getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size);
    if (error != 0) return std::unexpected("connect: " + windows::error_message(error));
  }
  return connection;
}

// One deadline covers the whole buffer, however many pieces it arrives in. On failure, `out` may
// already be partly filled.
std::expected<void, std::string> LoopbackConnection::read_exact(std::span<std::uint8_t> out,
                                                                Clock::time_point deadline) {
  const SOCKET s = static_cast<SOCKET>(socket_);
  u_long non_blocking = 1;
  // A connection made by accept has not been switched yet. For one made by connect, the repeat
  // changes nothing.
  ioctlsocket(s, FIONBIO, &non_blocking);
  std::size_t done = 0;
  while (done < out.size()) {
    auto ready = wait_ready(s, POLLRDNORM, deadline);
    if (!ready) return std::unexpected(ready.error());
    if (!*ready) return std::unexpected("timed out");
    const int n = ::recv(s, reinterpret_cast<char*>(out.data() + done),
                         static_cast<int>(out.size() - done), 0);
    // Some bytes are still wanted here, so 0 can only mean that the peer ended its side.
    if (n == 0) return std::unexpected("connection closed");
    if (n < 0) {
      // Readiness can be gone by the time of the call, so the loop goes back to waiting under the
      // same deadline.
      if (WSAGetLastError() == WSAEWOULDBLOCK) continue;
      return std::unexpected(error_text("recv"));
    }
    done += static_cast<std::size_t>(n);
  }
  return {};
}

std::expected<void, std::string> LoopbackConnection::write_all(std::span<const std::uint8_t> bytes,
                                                               std::chrono::milliseconds timeout) {
  const SOCKET s = static_cast<SOCKET>(socket_);
  u_long non_blocking = 1;
  ioctlsocket(s, FIONBIO, &non_blocking);
  std::size_t done = 0;
  while (done < bytes.size()) {
    // The limit starts anew in each round, so it bounds a stall and not the whole transfer: with 2
    // seconds allowed, a peer that takes some bytes every second can keep this running longer.
    auto ready = wait_ready(s, POLLWRNORM, Clock::now() + timeout);
    if (!ready) return std::unexpected(ready.error());
    if (!*ready) return std::unexpected("timed out");
    const int n = ::send(s, reinterpret_cast<const char*>(bytes.data() + done),
                         static_cast<int>(bytes.size() - done), 0);
    if (n < 0) {
      if (WSAGetLastError() == WSAEWOULDBLOCK) continue;
      return std::unexpected(error_text("send"));
    }
    done += static_cast<std::size_t>(n);
  }
  return {};
}

std::expected<LoopbackListener, std::string> LoopbackListener::bind_any_port() {
  if (!start_winsock()) return std::unexpected("cannot start Winsock");
  LoopbackListener listener;
  SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return std::unexpected(error_text("socket"));
  // Stored before bind and listen so that their failures close the socket through the listener.
  listener.socket_ = static_cast<std::intptr_t>(s);
  // Port 0 lets the system choose a free port; getsockname below overwrites the address with the
  // one chosen.
  sockaddr_in address = loopback_address(0);
  if (::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return std::unexpected(error_text("bind"));
  }
  if (::listen(s, 16) != 0) return std::unexpected(error_text("listen"));
  int size = sizeof address;
  if (getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    return std::unexpected(error_text("getsockname"));
  }
  listener.port_ = ntohs(address.sin_port);
  return listener;
}

std::expected<LoopbackConnection, std::string> LoopbackListener::accept() {
  SOCKET s = ::accept(static_cast<SOCKET>(socket_), nullptr, nullptr);
  if (s == INVALID_SOCKET) return std::unexpected(error_text("accept"));
  return LoopbackConnection(static_cast<std::intptr_t>(s));
}

}  // namespace tunsel::platform::os
#endif
