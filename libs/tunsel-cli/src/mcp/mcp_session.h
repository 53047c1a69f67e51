// One connection to the MCP endpoint: requests read one after the other (keep-alive), each
// header under a time limit, each body under the size and time limits after the header passed
// its checks, and answered in turn. A tool call goes to the tool worker; the connection waits
// for its answer and reads nothing meanwhile. A head the HTTP parser cannot read is answered
// with 400 and ends the connection.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include "mcp_http.h"

namespace tunsel::cli::mcp {

class McpServerCore;

class McpSession : public std::enable_shared_from_this<McpSession> {
 public:
  McpSession(boost::asio::ip::tcp::socket socket, McpServerCore& core);
  McpSession(const McpSession&) = delete;
  McpSession& operator=(const McpSession&) = delete;
  ~McpSession();

  void start();
  // Drops the connection at once, without a response (the server stops, or needs the slot).
  void close();
  // While the connection waits for a request head (or only drains after its answer): the
  // ticket of that wait, lower for an older one; none once a head is complete.
  std::optional<std::uint64_t> waiting_since() const;

 private:
  using Parser = http::request_parser<http::string_body>;

  void read_header();
  // Reads until the head's empty line (or kMaxHeadBytes) is in the buffer, so that the head
  // is at hand as received before the parser trims its field values.
  void read_head_bytes();
  void parse_header();
  void on_header(boost::system::error_code error);
  void read_body();
  void on_body(boost::system::error_code error);
  void answer_body();
  void run_tool_call(Json message);
  void send(McpResponse response, bool keep_alive);
  // Stops sending, reads and drops what the client still sends (bounded), then closes, so a
  // client that is still writing its body reads the refusal instead of a reset.
  void drain_and_close();
  void drain_some();
  // Arms the one timer of the connection; `on_expiry` runs only if no later arm or disarm
  // came first.
  template <class OnExpiry>
  void arm_timer(std::chrono::steady_clock::duration after, OnExpiry on_expiry);
  void disarm_timer();

  boost::asio::ip::tcp::socket socket_;
  McpServerCore& core_;
  boost::beast::flat_buffer buffer_;
  std::optional<Parser> parser_;
  boost::asio::steady_timer timer_;
  std::uint64_t timer_generation_ = 0;
  bool body_timed_out_ = false;
  bool first_head_ = true;
  std::optional<std::uint64_t> waiting_since_;
  std::string raw_head_;  // the current request's head, as received
  bool keep_alive_ = false;
  unsigned http_version_ = 11;
  std::optional<McpResponse> response_;  // the answer being written
  std::vector<char> drain_buffer_;
  std::size_t drained_ = 0;
};

}  // namespace tunsel::cli::mcp
