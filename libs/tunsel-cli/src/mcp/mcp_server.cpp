/*
 * Starts the MCP server on its own thread and ties its life to a handle. start_mcp_server binds
 * the port, loads the token, gives the core its state and then starts the thread; the handle
 * shares ownership of the core with that thread until stop() ends both.
 */
#include "tunsel-cli/mcp/mcp_server.h"

#include <cstdio>
#include <exception>
#include <system_error>
#include <utility>

#include <boost/asio/post.hpp>
#include <fmt/format.h>

#include "platform/json/writer.h"
#include "server_core.h"
#include "tunsel-cli/mcp/mcp_token.h"

namespace tunsel::cli::mcp {

// The running server is stopped first, because assigning to a std::thread that is still joinable
// ends the process.
McpServerHandle& McpServerHandle::operator=(McpServerHandle&& other) noexcept {
  if (this != &other) {
    stop();
    url_ = std::move(other.url_);
    authorization_ = std::move(other.authorization_);
    port_ = other.port_;
    core_ = std::move(other.core_);
    thread_ = std::move(other.thread_);
  }
  return *this;
}

McpServerHandle::~McpServerHandle() { stop(); }

// The stop is posted to the loop, then the thread is joined, and the core is released after that,
// so the raw pointer in the posted task stays valid. A second call finds nothing to stop. It must
// not run on the server thread, which cannot join itself.
void McpServerHandle::stop() {
  if (core_) {
    McpServerCore* core = core_.get();
    boost::asio::post(core->io, [core] { core->stop(); });
  }
  if (thread_.joinable()) thread_.join();
  core_.reset();
  url_.clear();
  authorization_.clear();
}

std::expected<McpServerHandle, std::string> start_mcp_server(
    std::uint16_t port, const std::filesystem::path& token_path, McpServerOptions options) {
  auto core =
      std::make_shared<McpServerCore>(std::move(options.tools), std::move(options.on_fatal));
  // The port first: a port in use fails before the token file is read or created.
  auto bound = core->listen(port);
  if (!bound) return std::unexpected(std::move(bound.error()));
  auto token = load_or_create_mcp_token(token_path);
  if (!token) return std::unexpected(std::move(token.error()));

  McpServerHandle handle;
  handle.port_ = *bound;
  handle.authorization_ = "Bearer " + *token;
  handle.url_ = fmt::format("http://127.0.0.1:{}/mcp", *bound);
  // Set before the thread starts, so no request is handled without the token and port.
  core->set_state(McpServerState{handle.authorization_, *bound});
  try {
    handle.thread_ = std::thread([core] { core->run(); });
  } catch (const std::system_error& error) {
    // The handle has no core yet, so its destructor has nothing to stop.
    return std::unexpected(std::string(error.what()));
  }
  handle.core_ = std::move(core);
  return handle;
}

// The text contains the bearer token, so treat it as a secret.
std::string mcp_connection_config(const McpServerHandle& handle) {
  platform::json::Json headers = platform::json::Json::object();
  headers["Authorization"] = handle.authorization();
  platform::json::Json config = platform::json::Json::object();
  config["url"] = handle.url();
  config["headers"] = std::move(headers);
  return platform::json::write_pretty(config);
}

}  // namespace tunsel::cli::mcp
