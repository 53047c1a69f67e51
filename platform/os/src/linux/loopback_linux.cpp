/*
 * Carries bytes over TCP on the IPv4 loopback address, as the connecting or the accepting side. A
 * listener binds a port the kernel picks, reports it in port_, and accept() then yields
 * connections. Reads and writes wait in wait_ready() before each transfer and repeat until the
 * whole span is done, so a caller gets either everything or an error text. After an error, part of
 * the span may already have been transferred.
 */
#ifndef _WIN32
#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>

#include "loopback_socket.h"
#include "platform/os/loopback.h"
#include "platform/os/process.h"

namespace tunsel::platform::os {
namespace {

sockaddr_in loopback_address(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// Reads errno itself, so it must run before any other call that could change it.
std::string error_text(std::string_view what) {
  return std::string(what) + ": " + system_error_text(errno);
}

// Waits until `fd` is ready for `events` or the deadline passes; false on time-out.
std::expected<bool, std::string> wait_ready(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    // Worked out again on each round, so signals that interrupt poll do not push the deadline
    // back.
    const int left = detail::milliseconds_left(deadline);
    if (left == 0) return false;
    pollfd entry{fd, events, 0};
    const int n = ::poll(&entry, 1, left);
    // Also true when poll reports only an error or a hang-up; the caller's next socket call then
    // brings that to light.
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) return std::unexpected(error_text("poll"));
  }
}

}  // namespace

namespace detail {

// Takes the handle by reference and leaves -1 in it, so closing the same one twice does nothing.
void close_socket(std::intptr_t& socket) {
  if (socket >= 0) ::close(static_cast<int>(socket));
  socket = -1;
}

}  // namespace detail

std::expected<LoopbackConnection, std::string> LoopbackConnection::connect(
    std::uint16_t port, std::chrono::milliseconds timeout) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return std::unexpected(error_text("socket"));
  LoopbackConnection connection(fd);
  const sockaddr_in address = loopback_address(port);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    // The socket is non-blocking, so a connection that is not made at once answers EINPROGRESS and
    // goes on in the background.
    if (errno != EINPROGRESS) return std::unexpected(error_text("connect"));
    auto ready = wait_ready(fd, POLLOUT, Clock::now() + timeout);
    if (!ready) return std::unexpected(ready.error());
    if (!*ready) return std::unexpected("connect: timed out");
    // Writable only means that the attempt has ended; SO_ERROR tells whether it failed, for
    // example because nothing listens on the port.
    int error = 0;
    socklen_t size = sizeof error;
    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size);
    if (error != 0) return std::unexpected("connect: " + system_error_text(error));
  }
  return connection;
}

std::expected<void, std::string> LoopbackConnection::read_exact(std::span<std::uint8_t> out,
                                                                Clock::time_point deadline) {
  const int fd = static_cast<int>(socket_);
  std::size_t done = 0;
  while (done < out.size()) {
    // One deadline covers the whole span, however many pieces it arrives in.
    auto ready = wait_ready(fd, POLLIN, deadline);
    if (!ready) return std::unexpected(ready.error());
    if (!*ready) return std::unexpected("timed out");
    const ssize_t n = ::recv(fd, out.data() + done, out.size() - done, MSG_DONTWAIT);
    // The length asked for is never 0 here, so 0 can only mean that the peer has finished sending.
    if (n == 0) return std::unexpected("connection closed");
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return std::unexpected(error_text("recv"));
    }
    done += static_cast<std::size_t>(n);
  }
  return {};
}

std::expected<void, std::string> LoopbackConnection::write_all(std::span<const std::uint8_t> bytes,
                                                               std::chrono::milliseconds timeout) {
  const int fd = static_cast<int>(socket_);
  std::size_t done = 0;
  while (done < bytes.size()) {
    // Unlike in read_exact(), the time starts anew on each round: it limits one wait for room, not
    // the whole write.
    auto ready = wait_ready(fd, POLLOUT, Clock::now() + timeout);
    if (!ready) return std::unexpected(ready.error());
    if (!*ready) return std::unexpected("timed out");
    // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error instead of a SIGPIPE,
    // which by default ends the process.
    const ssize_t n =
        ::send(fd, bytes.data() + done, bytes.size() - done, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return std::unexpected(error_text("send"));
    }
    done += static_cast<std::size_t>(n);
  }
  return {};
}

std::expected<LoopbackListener, std::string> LoopbackListener::bind_any_port() {
  LoopbackListener listener;
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::unexpected(error_text("socket"));
  listener.socket_ = fd;
  sockaddr_in address = loopback_address(0);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return std::unexpected(error_text("bind"));
  }
  if (::listen(fd, 16) != 0) return std::unexpected(error_text("listen"));
  socklen_t size = sizeof address;
  // Binding to port 0 let the kernel choose; this reads the chosen port back into the same
  // address.
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    return std::unexpected(error_text("getsockname"));
  }
  listener.port_ = ntohs(address.sin_port);
  return listener;
}

std::expected<LoopbackConnection, std::string> LoopbackListener::accept() {
  int fd = -1;
  do {
    // The listening socket is blocking, so this waits without a time limit. The accepted socket is
    // blocking too, which is why the transfers pass MSG_DONTWAIT.
    fd = ::accept4(static_cast<int>(socket_), nullptr, nullptr, SOCK_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::unexpected(error_text("accept"));
  return LoopbackConnection(fd);
}

}  // namespace tunsel::platform::os
#endif
