#include "tunsel-cli/mcp/mcp_server.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <arpa/inet.h>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include "mcp/mcp_test_client.h"
#include "tunsel-cli/mcp/limits.h"

namespace tunsel::cli::mcp {
namespace {

namespace fs = std::filesystem;
using testing::Answer;
using testing::request_body;
using testing::TestClient;
using testing::tool_call;

// A tool that holds the worker until the test lets it go, and one that throws.
class HeldTool {
 public:
  McpToolProvider provider() {
    return {[] {
              return Json::array({Json{{"name", "hold"}}, Json{{"name", "throw"}}});
            },
            [this](const Json& params) -> std::expected<Json, McpCallError> {
              if (params["name"] == "throw") throw std::runtime_error("broken tool");
              entered_.set_value();
              release_.get_future().wait();
              ended_ = std::chrono::steady_clock::now();
              return Json{{"content", Json::array()}, {"isError", false}};
            }};
  }
  void wait_until_entered() { entered_.get_future().wait(); }
  void release() { release_.set_value(); }
  std::chrono::steady_clock::time_point ended() const { return ended_; }

 private:
  std::promise<void> entered_;
  std::promise<void> release_;
  std::chrono::steady_clock::time_point ended_{};
};

class McpServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(TUNSEL_BINARY_DIR) / "mcp_server_test" /
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  McpServerHandle start(McpToolProvider tools) {
    auto server = start_mcp_server(0, dir_ / "mcp-token", McpServerOptions{std::move(tools), {}});
    EXPECT_TRUE(server) << server.error();
    return std::move(*server);
  }

  fs::path dir_;
};

TEST_F(McpServerTest, StartsKeepTheTokenAndAPortInUseTouchesNoFile) {
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor taken(io, {boost::asio::ip::address_v4::loopback(), 0});
  const std::uint16_t busy_port = taken.local_endpoint().port();
  auto refused = start_mcp_server(busy_port, dir_ / "settings" / "mcp-token", {});
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("in use"), std::string::npos) << refused.error();
  EXPECT_FALSE(fs::exists(dir_ / "settings"));

  std::string first_authorization;
  std::uint16_t first_port = 0;
  {
    McpServerHandle server = start({});
    first_authorization = server.authorization();
    first_port = server.port();
    EXPECT_NE(first_port, 0);
    EXPECT_EQ(server.url(), "http://127.0.0.1:" + std::to_string(first_port) + "/mcp");
    EXPECT_EQ(mcp_connection_config(server),
              "{\n  \"url\": \"" + server.url() +
                  "\",\n  \"headers\": {\n    \"Authorization\": \"" + server.authorization() +
                  "\"\n  }\n}");
    TestClient client(first_port);
    auto pong = client.post(server.authorization(), request_body(1, "ping"));
    ASSERT_TRUE(pong);
    EXPECT_EQ(pong->body, R"({"jsonrpc":"2.0","id":1,"result":{}})");
  }
  McpServerHandle again = start({});
  EXPECT_EQ(again.authorization(), first_authorization);
  EXPECT_EQ(first_authorization.size(), 7u + 64u);
}

TEST_F(McpServerTest, OneToolCallAtATimeWhileOtherMethodsAnswer) {
  HeldTool tool;
  McpServerHandle server = start(tool.provider());
  TestClient caller(server.port());
  auto first = std::async(std::launch::async, [&] {
    return caller.post(server.authorization(), tool_call(1, "hold"));
  });
  tool.wait_until_entered();

  TestClient other(server.port());
  auto busy = other.post(server.authorization(), tool_call(2, "hold"));
  ASSERT_TRUE(busy);
  EXPECT_EQ(busy->status, 503u);
  EXPECT_EQ(
      busy->body,
      R"({"jsonrpc":"2.0","id":null,"error":{"code":-32000,"message":"A PDF tool is running. Retry when it finishes.","data":{"code":"busy"}}})");
  auto pong = other.post(server.authorization(), request_body(3, "ping"));
  ASSERT_TRUE(pong);
  EXPECT_EQ(pong->status, 200u);
  auto list = other.post(server.authorization(), request_body(4, "tools/list"));
  ASSERT_TRUE(list);
  EXPECT_EQ(list->body,
            R"({"jsonrpc":"2.0","id":4,"result":{"tools":[{"name":"hold"},{"name":"throw"}]}})");

  tool.release();
  auto answered = first.get();
  ASSERT_TRUE(answered);
  EXPECT_EQ(answered->status, 200u);
  EXPECT_EQ(answered->body, R"({"jsonrpc":"2.0","id":1,"result":{"content":[],"isError":false}})");
  // The permit was given back before the answer was written.
  auto next = other.post(server.authorization(), tool_call(5, "throw"));
  ASSERT_TRUE(next);
  EXPECT_EQ(next->status, 500u);
}

TEST_F(McpServerTest, AToolThatThrowsGives500AndFreesThePermit) {
  HeldTool tool;
  McpServerHandle server = start(tool.provider());
  TestClient client(server.port());
  for (int i = 0; i < 3; ++i) {
    auto failed = client.post(server.authorization(), tool_call(i, "throw"));
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->status, 500u);
    EXPECT_EQ(
        failed->body,
        R"({"jsonrpc":"2.0","id":null,"error":{"code":-32000,"message":"The PDF tool failed.","data":{"code":"tool-failed"}}})");
  }
  auto held = std::async(std::launch::async,
                         [&] { return client.post(server.authorization(), tool_call(9, "hold")); });
  tool.wait_until_entered();  // the permit was free
  tool.release();
  ASSERT_TRUE(held.get());
}

TEST_F(McpServerTest, StopWaitsForTheRunningCallAndItsClientGetsNoAnswer) {
  HeldTool tool;
  auto server = std::make_unique<McpServerHandle>(start(tool.provider()));
  const std::uint16_t port = server->port();
  TestClient caller(port);
  auto call = std::async(std::launch::async, [&] {
    return caller.post(server->authorization(), tool_call(1, "hold"));
  });
  tool.wait_until_entered();
  std::atomic<bool> stopped{false};
  std::chrono::steady_clock::time_point stop_returned{};
  std::thread stopper([&] {
    server.reset();
    stop_returned = std::chrono::steady_clock::now();
    stopped = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(stopped);  // still waiting for the call
  tool.release();
  stopper.join();
  EXPECT_GE(stop_returned, tool.ended());
  EXPECT_FALSE(call.get());  // the connection closed without a response
  boost::asio::io_context io;
  boost::asio::ip::tcp::socket socket(io);
  boost::system::error_code error;
  socket.connect({boost::asio::ip::address_v4::loopback(), port}, error);
  EXPECT_TRUE(error);  // nothing listens any more
}

// The head of a request of `body_bytes` declared bytes, every field of a good client's.
std::string good_head(const McpServerHandle& server, std::size_t body_bytes,
                      const std::string& authorization) {
  return "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
         "\r\nAuthorization: " + authorization +
         "\r\nContent-Type: application/json\r\nAccept: */*\r\nContent-Length: " +
         std::to_string(body_bytes) + "\r\n\r\n";
}

// Sockets that send half a head and wait cannot keep a good client out: at the cap the one
// that has waited longest for its head makes room.
TEST_F(McpServerTest, SlowHeadsGiveWayToAGoodClient) {
  McpServerHandle server = start({});
  const std::string half = "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port());
  std::vector<std::unique_ptr<TestClient>> slow;
  for (std::size_t i = 0; i < 200; ++i) {
    slow.push_back(std::make_unique<TestClient>(server.port()));
    ASSERT_TRUE(slow.back()->send_raw(half));
  }
  TestClient good(server.port());
  auto pong = good.post(server.authorization(), request_body(1, "ping"));
  ASSERT_TRUE(pong);
  EXPECT_EQ(pong->status, 200u);
  EXPECT_TRUE(slow.front()->closed_now());
  EXPECT_FALSE(slow.back()->closed_now());
}

// Connections past their heads (here: waiting for their bodies) keep their slots; a
// connection beyond them is closed at once, and a freed slot takes the next.
TEST_F(McpServerTest, ConnectionsPastTheirHeadsKeepTheirSlots) {
  McpServerHandle server = start({});
  std::vector<std::unique_ptr<TestClient>> clients;
  for (std::size_t i = 0; i < limits::kMaxConnections; ++i) {
    clients.push_back(std::make_unique<TestClient>(server.port()));
    ASSERT_TRUE(clients.back()->send_raw(good_head(server, 10, server.authorization()) + "{"));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // Waiting less than a head may take: closed at once, not by its head's deadline.
  TestClient extra(server.port(), std::chrono::seconds(1));
  EXPECT_TRUE(extra.closed_by_server());
  clients.pop_back();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  TestClient later(server.port());
  auto pong = later.post(server.authorization(), request_body(2, "ping"));
  ASSERT_TRUE(pong);
  EXPECT_EQ(pong->status, 200u);
}

TEST_F(McpServerTest, AHeadThatDoesNotArriveInTimeEndsTheConnection) {
  McpServerHandle server = start({});
  TestClient slow(server.port(), limits::kHeaderTimeout + std::chrono::seconds(3));
  ASSERT_TRUE(slow.send_raw("POST /mcp HTTP/1.1\r\n"));
  EXPECT_TRUE(slow.closed_by_server());
}

// A head the HTTP layer cannot read gets an answer, not a silent close; the token is compared
// as it was sent.
TEST_F(McpServerTest, UnreadableHeadsAndTokensAsSent) {
  McpServerHandle server = start({});
  const std::string body = request_body(1, "ping");
  const std::string head = good_head(server, body.size(), server.authorization());
  const std::string invalid =
      R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid MCP message."}})";
  const auto with_field = [&](const std::string& field) {
    return std::string(head).insert(head.size() - 2, field + "\r\n") + body;
  };
  struct Case {
    std::string name;
    std::string request;
    unsigned status;
    std::string body;  // empty: not compared
  };
  const Case cases[] = {
      {"control byte", with_field("X-Note: a\x01z"), 400, invalid},
      {"two lengths", with_field("Content-Length: " + std::to_string(body.size())), 400, invalid},
      {"negative length",
       good_head(server, 0, server.authorization())
               .replace(head.find("Content-Length: ") + 16, 1, "-1") +
           body,
       400, invalid},
      {"token with a trailing space",
       good_head(server, body.size(), server.authorization() + " ") + body, 401, ""},
      {"token with a trailing tab",
       good_head(server, body.size(), server.authorization() + "\t") + body, 401, ""},
      {"good", head + body, 200, R"({"jsonrpc":"2.0","id":1,"result":{}})"},
  };
  for (const Case& c : cases) {
    TestClient client(server.port());
    ASSERT_TRUE(client.send_raw(c.request)) << c.name;
    auto answer = client.read();
    ASSERT_TRUE(answer) << c.name;
    EXPECT_EQ(answer->status, c.status) << c.name;
    if (!c.body.empty()) EXPECT_EQ(answer->body, c.body) << c.name;
  }
}

TEST_F(McpServerTest, AcceptingGoesOnAfterRunningOutOfDescriptors) {
#if defined(__SANITIZE_ADDRESS__)
  // UBSan checks the dynamic type of an object the first time a call site meets it, and
  // probes the vtable's memory by writing it into a pipe. With no descriptor left that pipe
  // cannot be made, the probe says "not readable", and a sound object is reported as one with
  // an invalid vptr ("<memory cannot be printed>"): a false report of the sanitizer's own,
  // which any first-time virtual call on any thread during the starved window can trigger.
  GTEST_SKIP() << "the sanitizer's vptr check needs free descriptors";
#endif
  McpServerHandle server = start({});
  rlimit original{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &original), 0);
  // A plain socket takes the lowest free descriptor; with the limit just above it, the server
  // finds no descriptor for the accepted connection until the limit is raised again.
  const int client = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(client, 0);
  rlimit tight = original;
  tight.rlim_cur = static_cast<rlim_t>(client + 1);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(server.port());
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const int connected = ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
  std::this_thread::sleep_for(std::chrono::milliseconds(350));  // a few failed accepts
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &original), 0);
  ASSERT_EQ(connected, 0);
  const std::string body = request_body(1, "ping");
  const std::string request =
      "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
      "\r\nAuthorization: " + server.authorization() +
      "\r\nContent-Type: application/json\r\nAccept: */*\r\n"
      "Connection: close\r\nContent-Length: " +
      std::to_string(body.size()) + "\r\n\r\n" + body;
  ASSERT_EQ(::send(client, request.data(), request.size(), 0),
            static_cast<ssize_t>(request.size()));
  timeval tv{10, 0};
  ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  std::string response;
  char chunk[4096];
  for (ssize_t n; (n = ::recv(client, chunk, sizeof chunk, 0)) > 0;) response.append(chunk, n);
  ::close(client);
  EXPECT_TRUE(response.starts_with("HTTP/1.1 200 OK\r\n")) << response;
  EXPECT_TRUE(response.ends_with(R"({"jsonrpc":"2.0","id":1,"result":{}})")) << response;
}

}  // namespace
}  // namespace tunsel::cli::mcp
