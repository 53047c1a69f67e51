// A blocking HTTP client for the server tests: one keep-alive connection to 127.0.0.1, each
// read bounded by a socket receive timeout so that a test fails instead of hanging.
#pragma once

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <sys/time.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

namespace tunsel::cli::mcp::testing {

namespace http = boost::beast::http;

struct Answer {
  unsigned status = 0;
  std::string body;
};

class TestClient {
 public:
  explicit TestClient(std::uint16_t port, std::chrono::seconds timeout = std::chrono::seconds(20))
      : port_(port), socket_(io_) {
    socket_.connect({boost::asio::ip::address_v4::loopback(), port});
    timeval tv{static_cast<time_t>(timeout.count()), 0};
    ::setsockopt(socket_.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  }

  // Posts a JSON-RPC body with the headers of a well-behaved client.
  std::optional<Answer> post(const std::string& authorization, const std::string& body) {
    http::request<http::string_body> request{http::verb::post, "/mcp", 11};
    request.set(http::field::host, "127.0.0.1:" + std::to_string(port_));
    request.set(http::field::authorization, authorization);
    request.set(http::field::content_type, "application/json");
    request.set(http::field::accept, "application/json, text/event-stream");
    request.body() = body;
    request.prepare_payload();
    boost::system::error_code error;
    http::write(socket_, request, error);
    if (error) return std::nullopt;
    return read();
  }

  // The next response, or none when the server closed the connection without one.
  std::optional<Answer> read() {
    http::response<http::string_body> response;
    boost::system::error_code error;
    http::read(socket_, buffer_, response, error);
    if (error) return std::nullopt;
    return Answer{response.result_int(), response.body()};
  }

  // Writes `bytes` as they are (a request head of the test's own making, or part of one).
  bool send_raw(const std::string& bytes) {
    boost::system::error_code error;
    boost::asio::write(socket_, boost::asio::buffer(bytes), error);
    return !error;
  }

  // Whether the server has closed the connection by now, without waiting for it.
  bool closed_now() {
    char byte = 0;
    const ssize_t n = ::recv(socket_.native_handle(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno == ECONNRESET);
  }

  // True when the server closed the connection (end of stream, no data).
  bool closed_by_server() {
    char byte = 0;
    boost::system::error_code error;
    const std::size_t n = socket_.read_some(boost::asio::buffer(&byte, 1), error);
    return n == 0 &&
           (error == boost::asio::error::eof || error == boost::asio::error::connection_reset);
  }

 private:
  std::uint16_t port_;
  boost::asio::io_context io_;
  boost::asio::ip::tcp::socket socket_;
  boost::beast::flat_buffer buffer_;
};

inline std::string request_body(int id, std::string_view method, std::string_view params = "") {
  std::string body = R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":")" +
                     std::string(method) + "\"";
  if (!params.empty()) body += R"(,"params":)" + std::string(params);
  return body + "}";
}

inline std::string tool_call(int id, std::string_view name) {
  return request_body(id, "tools/call",
                      R"({"name":")" + std::string(name) + R"(","arguments":{}})");
}

}  // namespace tunsel::cli::mcp::testing
