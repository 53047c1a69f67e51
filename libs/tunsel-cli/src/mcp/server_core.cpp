#include "server_core.h"

#include <cerrno>
#include <cstdio>
#include <exception>

#include <fmt/format.h>

#include "mcp_session.h"
#include "platform/os/process.h"
#include "tunsel-cli/mcp/limits.h"

namespace tunsel::cli::mcp {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using boost::system::error_code;

// Accept failures that pass: the process or system ran out of descriptors or buffers for a
// moment, or a client gave up before its connection was taken.
bool is_transient_accept_error(const error_code& error) {
  if (error.category() != boost::system::system_category()) return false;
  switch (error.value()) {
    case EMFILE:
    case ENFILE:
    case ENOBUFS:
    case ENOMEM:
    case ECONNABORTED:
    case EINTR:
    case EAGAIN:
    case EPROTO:
    case EPERM: return true;
    default: return false;
  }
}

}  // namespace

McpServerCore::McpServerCore(McpToolProvider tools, std::function<void(std::string_view)> on_fatal)
    : tools_(std::move(tools)), on_fatal_(std::move(on_fatal)), io(1) {}

McpServerCore::~McpServerCore() { tool_pool_.join(); }

std::expected<std::uint16_t, std::string> McpServerCore::listen(std::uint16_t port) {
  const tcp::endpoint endpoint(asio::ip::address_v4::loopback(), port);
  error_code error;
  const auto failed = [&] { return std::unexpected(error.message()); };
  if (acceptor_.open(endpoint.protocol(), error); error) return failed();
  // Lets a new start take the port while connections of the previous server linger in
  // TIME_WAIT; a port that another socket listens on is still refused.
  if (acceptor_.set_option(tcp::acceptor::reuse_address(true), error); error) return failed();
  if (acceptor_.bind(endpoint, error); error) return failed();
  if (acceptor_.listen(asio::socket_base::max_listen_connections, error); error) return failed();
  if (acceptor_.non_blocking(true, error); error) return failed();
  const tcp::endpoint bound = acceptor_.local_endpoint(error);
  if (error) return failed();
  return bound.port();
}

void McpServerCore::run() {
  platform::os::name_current_thread("tunsel-mcp");
  asio::post(tool_pool_, [] { platform::os::name_current_thread("tunsel-mcp-tool"); });
  accept_next();
  try {
    io.run();
  } catch (const std::exception& error) {
    if (on_fatal_) on_fatal_(fmt::format("the MCP server failed: {}", error.what()));
  }
  // A tool call that is still running ends here; its answer is posted to a loop that no
  // longer runs and is dropped with it.
  tool_pool_.join();
}

void McpServerCore::stop() {
  stopping_ = true;
  error_code ignored;
  acceptor_.close(ignored);
  retry_timer_.cancel();
  for (auto& [session, handle] : sessions_) {
    if (auto live = handle.lock()) live->close();
  }
  io.stop();
}

void McpServerCore::add_session(McpSession* session, std::weak_ptr<McpSession> handle) {
  sessions_.emplace(session, std::move(handle));
}

void McpServerCore::remove_session(McpSession* session) { sessions_.erase(session); }

void McpServerCore::accept_next() {
  acceptor_.async_accept(io, [this](error_code error, tcp::socket socket) {
    if (stopping_) return;
    if (error) {
      if (error == asio::error::operation_aborted) return;
      if (is_transient_accept_error(error)) {
        retry_accept_later();
        return;
      }
      const std::string text =
          fmt::format("the MCP server stopped accepting connections: {}", error.message());
      if (on_fatal_) {
        on_fatal_(text);
      } else {
        std::fprintf(stderr, "%s\n", text.c_str());
      }
      stop();
      return;
    }
    bool made_room = false;
    if (sessions_.size() >= limits::kMaxConnections && !(made_room = drop_longest_waiting())) {
      error_code ignored;
      socket.close(ignored);
    } else {
      auto session = std::make_shared<McpSession>(std::move(socket), *this);
      add_session(session.get(), session);
      session->start();
    }
    // While connections arrive faster than they are served, accepting them one after the
    // other would run ahead of the reads of the ones just taken, until each was dropped
    // before its head was read: the next accept waits for a turn of the loop's I/O.
    if (made_room) {
      accept_after(std::chrono::milliseconds(0));
    } else {
      accept_next();
    }
  });
}

bool McpServerCore::drop_longest_waiting() {
  McpSession* oldest = nullptr;
  std::shared_ptr<McpSession> oldest_handle;
  std::uint64_t oldest_ticket = 0;
  for (const auto& [session, handle] : sessions_) {
    auto live = handle.lock();
    if (!live) continue;
    const auto ticket = live->waiting_since();
    if (!ticket || (oldest != nullptr && *ticket >= oldest_ticket)) continue;
    oldest = session;
    oldest_handle = std::move(live);
    oldest_ticket = *ticket;
  }
  if (oldest == nullptr) return false;
  // Out of the register now: its slot is free although its handlers end later.
  sessions_.erase(oldest);
  oldest_handle->close();
  return true;
}

void McpServerCore::retry_accept_later() { accept_after(limits::kAcceptRetryDelay); }

void McpServerCore::accept_after(std::chrono::steady_clock::duration delay) {
  retry_timer_.expires_after(delay);
  retry_timer_.async_wait([this](error_code error) {
    if (!error && !stopping_) accept_next();
  });
}

}  // namespace tunsel::cli::mcp
