// Round trips of the local MCP server: pings over one keep-alive loopback connection, the
// cost every request pays before a tool runs (header checks, JSON parse and write, the loop's
// hand-offs). A median well under a millisecond shows that no request starts a thread or a
// process.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include <benchmark/benchmark.h>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include "tunsel-cli/mcp/mcp_server.h"

namespace {

namespace http = boost::beast::http;
namespace fs = std::filesystem;

void BM_McpPingRoundTrip(benchmark::State& state) {
  const fs::path dir =
      fs::temp_directory_path() / ("tunsel-mcp-bench-" + std::to_string(::getpid()));
  auto server = tunsel::cli::mcp::start_mcp_server(0, dir / "mcp-token", {});
  if (!server) {
    state.SkipWithError(server.error().c_str());
    return;
  }
  boost::asio::io_context io;
  boost::asio::ip::tcp::socket socket(io);
  socket.connect({boost::asio::ip::address_v4::loopback(), server->port()});
  socket.set_option(boost::asio::ip::tcp::no_delay(true));
  http::request<http::string_body> request{http::verb::post, "/mcp", 11};
  request.set(http::field::host, "127.0.0.1:" + std::to_string(server->port()));
  request.set(http::field::authorization, server->authorization());
  request.set(http::field::content_type, "application/json");
  request.set(http::field::accept, "application/json, text/event-stream");
  request.body() = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
  request.prepare_payload();
  boost::beast::flat_buffer buffer;
  std::vector<double> micros;
  micros.reserve(static_cast<std::size_t>(state.max_iterations));
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    http::write(socket, request);
    http::response<http::string_body> response;
    http::read(socket, buffer, response);
    micros.push_back(
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
            .count());
    if (response.result_int() != 200) {
      state.SkipWithError("a ping was not answered with 200");
      break;
    }
  }
  std::sort(micros.begin(), micros.end());
  if (!micros.empty()) {
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[micros.size() * 99 / 100];
  }
  socket.close();
  server = std::unexpected(std::string());
  fs::remove_all(dir);
}
BENCHMARK(BM_McpPingRoundTrip)->Iterations(10'000)->Unit(benchmark::kMicrosecond);

}  // namespace
