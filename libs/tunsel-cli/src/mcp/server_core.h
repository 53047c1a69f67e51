// What one running MCP server owns: the listener, the single-threaded loop that serves every
// connection, the one-thread pool of tool calls and the register of open connections. Built by
// start_mcp_server, run by the thread "tunsel-mcp", stopped from that thread only.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>

#include "mcp_http.h"
#include "tunsel-cli/mcp/tool_provider.h"

namespace tunsel::cli::mcp {

class McpSession;

class McpServerCore {
 public:
  McpServerCore(McpToolProvider tools, std::function<void(std::string_view)> on_fatal);
  McpServerCore(const McpServerCore&) = delete;
  McpServerCore& operator=(const McpServerCore&) = delete;
  ~McpServerCore();

  // Binds and listens on 127.0.0.1:`port`; the system's error text on failure.
  std::expected<std::uint16_t, std::string> listen(std::uint16_t port);

  // The state the request handlers read; set once, after listen and before run.
  void set_state(McpServerState state) { state_ = std::move(state); }

  // The body of the server thread: serves until stop(), then waits for a running tool call.
  void run();

  // Closes the listener and every connection and ends the loop. Server thread only (post it).
  void stop();

  const McpServerState& state() const { return state_; }
  const McpToolProvider& tools() const { return tools_; }
  boost::asio::thread_pool& tool_pool() { return tool_pool_; }

  void add_session(McpSession* session, std::weak_ptr<McpSession> handle);
  void remove_session(McpSession* session);

  // Numbers the waits for a head in the order they begin: the lowest has waited longest.
  std::uint64_t next_wait_ticket() { return ++wait_tickets_; }

 private:
  void accept_next();
  void retry_accept_later();
  void accept_after(std::chrono::steady_clock::duration delay);
  // Closes the connection that has waited longest for a head; false when none waits.
  bool drop_longest_waiting();

  // Declared before the loop so that sessions, destroyed with the loop's pending handlers,
  // can still leave the register.
  McpServerState state_;
  const McpToolProvider tools_;
  std::function<void(std::string_view)> on_fatal_;
  std::unordered_map<McpSession*, std::weak_ptr<McpSession>> sessions_;
  std::uint64_t wait_tickets_ = 0;
  bool stopping_ = false;

 public:
  boost::asio::io_context io;

 private:
  boost::asio::ip::tcp::acceptor acceptor_{io};
  boost::asio::steady_timer retry_timer_{io};
  boost::asio::thread_pool tool_pool_{1};
};

}  // namespace tunsel::cli::mcp
