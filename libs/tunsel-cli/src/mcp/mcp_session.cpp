#include "mcp_session.h"

#include <limits>
#include <utility>

#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>

#include "mcp_messages.h"
#include "server_core.h"
#include "tool_call_permit.h"
#include "tunsel-cli/mcp/limits.h"

namespace tunsel::cli::mcp {
namespace {

namespace asio = boost::asio;
using boost::system::error_code;

constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";

// The parser's refusal of what it read, as opposed to a connection that ended or was closed.
bool is_unreadable_head(const error_code& error) {
  return error.category() == http::make_error_code(http::error::bad_method).category() &&
         error != http::error::end_of_stream && error != http::error::partial_message;
}

// The token is compared as the client sent it. The parser trims white space off the end of a
// field value (and so does setting one), so a value received with such white space, which no
// token has, is replaced by an empty one that matches no token either.
void keep_authorization_as_received(McpRequestHeader& header, std::string_view raw_head) {
  const auto raw = raw_field_values(raw_head, "authorization");
  const auto [first, last] = header.equal_range(http::field::authorization);
  if (raw.size() != 1 || std::distance(first, last) != 1) return;
  if (raw[0] != std::string_view(first->value().data(), first->value().size()))
    header.set(http::field::authorization, "");
}

// The parser takes a repeated Content-Length of one value; a request must not carry two.
bool has_repeated_length(std::string_view raw_head) {
  return raw_field_values(raw_head, "content-length").size() > 1;
}

bool expects_continue(const McpRequestHeader& header) {
  const auto field = header.find(http::field::expect);
  if (field == header.end()) return false;
  const auto value = field->value();
  return boost::beast::iequals(value, "100-continue");
}

}  // namespace

McpSession::McpSession(asio::ip::tcp::socket socket, McpServerCore& core)
    : socket_(std::move(socket)), core_(core), timer_(core.io) {}

McpSession::~McpSession() { core_.remove_session(this); }

void McpSession::start() { read_header(); }

void McpSession::close() {
  error_code ignored;
  socket_.close(ignored);
  disarm_timer();
  waiting_since_.reset();
}

std::optional<std::uint64_t> McpSession::waiting_since() const { return waiting_since_; }

template <class OnExpiry>
void McpSession::arm_timer(std::chrono::steady_clock::duration after, OnExpiry on_expiry) {
  const std::uint64_t generation = ++timer_generation_;
  timer_.expires_after(after);
  timer_.async_wait([self = shared_from_this(), generation, on_expiry](error_code error) {
    if (error || generation != self->timer_generation_) return;
    on_expiry(*self);
  });
}

void McpSession::disarm_timer() {
  ++timer_generation_;
  timer_.cancel();
}

void McpSession::read_header() {
  parser_.emplace();
  // No body limit while the header is read: a large Content-Length must not be answered
  // before the Host and token checks. The limits apply once the header passed them.
  // (An empty limit would compare below every length in this Beast; the largest one does not.)
  parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
  waiting_since_ = core_.next_wait_ticket();
  arm_timer(first_head_ ? limits::kHeaderTimeout : limits::kIdleTimeout,
            [](McpSession& session) { session.close(); });
  first_head_ = false;
  read_head_bytes();
}

void McpSession::read_head_bytes() {
  const std::string_view received(static_cast<const char*>(buffer_.data().data()), buffer_.size());
  if (head_end(received) || received.size() >= limits::kMaxHeadBytes) {
    parse_header();
    return;
  }
  socket_.async_read_some(buffer_.prepare(limits::kMaxHeadBytes - received.size()),
                          [self = shared_from_this()](error_code error, std::size_t n) {
                            if (error) {
                              self->close();
                              return;
                            }
                            self->buffer_.commit(n);
                            self->read_head_bytes();
                          });
}

void McpSession::parse_header() {
  const std::string_view received(static_cast<const char*>(buffer_.data().data()), buffer_.size());
  raw_head_.assign(received.substr(0, head_end(received).value_or(received.size())));
  // The head is in the buffer: the parser takes it from there without reading.
  http::async_read_header(
      socket_, buffer_, *parser_,
      [self = shared_from_this()](error_code error, std::size_t) { self->on_header(error); });
}

void McpSession::on_header(error_code error) {
  disarm_timer();
  waiting_since_.reset();
  if (error) {
    if (is_unreadable_head(error) && socket_.is_open()) {
      send(invalid_head_response(), false);
    } else {
      close();
    }
    return;
  }
  if (has_repeated_length(raw_head_)) {
    send(invalid_head_response(), false);
    return;
  }
  McpRequestHeader& header = parser_->get().base();
  keep_authorization_as_received(header, raw_head_);
  http_version_ = header.version();
  keep_alive_ = parser_->get().keep_alive();
  // Only "/mcp" (with any query) reaches the endpoint; other paths get a bare 404 without
  // any of its checks.
  const std::string_view target(header.target().data(), header.target().size());
  if (target.substr(0, target.find('?')) != "/mcp") {
    send(empty_response(http::status::not_found), keep_alive_ && parser_->is_done());
    return;
  }
  if (auto refused = check_mcp_header(header, core_.state())) {
    // The unread body of a refused request would be taken for the next request.
    send(std::move(*refused), keep_alive_ && parser_->is_done());
    return;
  }
  const auto length = parser_->content_length();
  if (length && *length > limits::kMaxBodyBytes) {
    send(mcp_http_error(http::status::payload_too_large, "invalid-body",
                        "The MCP body is too large or could not be read."),
         false);
    return;
  }
  parser_->body_limit(limits::kMaxBodyBytes);
  if (!parser_->is_done() && expects_continue(header)) {
    asio::async_write(socket_, asio::buffer(kContinue.data(), kContinue.size()),
                      [self = shared_from_this()](error_code write_error, std::size_t) {
                        if (write_error) {
                          self->close();
                          return;
                        }
                        self->read_body();
                      });
    return;
  }
  read_body();
}

void McpSession::read_body() {
  body_timed_out_ = false;
  // The body timer cancels the read instead of closing the socket, so that the 408 can
  // still be written.
  arm_timer(limits::kBodyTimeout, [](McpSession& session) {
    session.body_timed_out_ = true;
    error_code ignored;
    session.socket_.cancel(ignored);
  });
  http::async_read(
      socket_, buffer_, *parser_,
      [self = shared_from_this()](error_code error, std::size_t) { self->on_body(error); });
}

void McpSession::on_body(error_code error) {
  disarm_timer();
  if (error) {
    if (body_timed_out_) {
      send(mcp_http_error(http::status::request_timeout, "body-timeout",
                          "The MCP body was not received in time."),
           false);
    } else {
      send(mcp_http_error(http::status::payload_too_large, "invalid-body",
                          "The MCP body is too large or could not be read."),
           false);
    }
    return;
  }
  answer_body();
}

void McpSession::answer_body() {
  const std::string body = std::move(parser_->release().body());
  parser_.reset();
  McpBodyDecision decision = decide_mcp_body(body, core_.tools());
  if (decision.tool_call) {
    run_tool_call(std::move(*decision.tool_call));
    return;
  }
  send(std::move(decision.response), keep_alive_);
}

void McpSession::run_tool_call(Json message) {
  auto permit = ToolCallPermit::try_take();
  if (!permit) {
    send(mcp_http_error(http::status::service_unavailable, "busy",
                        "A PDF tool is running. Retry when it finishes."),
         keep_alive_);
    return;
  }
  auto answer = [executor = socket_.get_executor(), self = shared_from_this(),
                 message = std::move(message), permit = std::move(*permit)]() mutable {
    McpResponse response;
    try {
      std::optional<Json> reply = handle_mcp_message(message, self->core_.tools());
      permit.release();
      response = json_response(*reply);
    } catch (...) {
      permit.release();
      response = mcp_http_error(http::status::internal_server_error, "tool-failed",
                                "The PDF tool failed.");
    }
    message = Json();
    // Back on the server thread. When the server stopped meanwhile, this never runs and the
    // answer is dropped with the loop.
    asio::post(executor, [self = std::move(self), response = std::move(response)]() mutable {
      self->send(std::move(response), self->keep_alive_);
    });
  };
  asio::post(core_.tool_pool(), std::move(answer));
}

void McpSession::send(McpResponse response, bool keep_alive) {
  if (!socket_.is_open()) return;
  response.version(http_version_);
  response.keep_alive(keep_alive);
  response.prepare_payload();
  response_.emplace(std::move(response));
  http::async_write(socket_, *response_,
                    [self = shared_from_this(), keep_alive](error_code error, std::size_t) {
                      self->response_.reset();
                      if (error) {
                        self->close();
                      } else if (keep_alive) {
                        self->read_header();
                      } else {
                        self->drain_and_close();
                      }
                    });
}

void McpSession::drain_and_close() {
  // Answered: what is left to read may make room for a new connection.
  waiting_since_ = core_.next_wait_ticket();
  error_code ignored;
  socket_.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
  drain_buffer_.resize(16 * 1024);
  drained_ = 0;
  arm_timer(limits::kDrainTimeout, [](McpSession& session) { session.close(); });
  drain_some();
}

void McpSession::drain_some() {
  socket_.async_read_some(asio::buffer(drain_buffer_),
                          [self = shared_from_this()](error_code error, std::size_t n) {
                            self->drained_ += n;
                            if (error || self->drained_ > limits::kMaxDrainBytes) {
                              self->close();
                              return;
                            }
                            self->drain_some();
                          });
}

}  // namespace tunsel::cli::mcp
