// The local MCP server: an HTTP endpoint at http://127.0.0.1:PORT/mcp, guarded by the access
// token, that answers JSON-RPC messages of the Model Context Protocol.
//
// One thread, "tunsel-mcp", serves every connection on a single-threaded Asio loop; tool calls
// run on one worker thread of their own, at most one in the whole process. The handle owns the
// server: destroying it closes the listener, drops the open connections without a response,
// waits for a running tool call to end (its result is discarded) and joins the thread. The
// caller that destroys it is blocked until then.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "tunsel-cli/mcp/tool_provider.h"

namespace tunsel::cli::mcp {

inline constexpr std::uint16_t kDefaultMcpPort = 38489;

struct McpServerOptions {
  // What the server offers; Tunsel's own tools unless a caller brings others.
  McpToolProvider tools = tunsel_tool_provider();
  // Called once, on the server thread, when the server ends by itself: the listener failed
  // for good and no new connection can be taken. Empty: the text goes to standard error.
  std::function<void(std::string_view)> on_fatal;
};

class McpServerCore;

class McpServerHandle {
 public:
  McpServerHandle(McpServerHandle&& other) noexcept = default;
  McpServerHandle& operator=(McpServerHandle&& other) noexcept;
  McpServerHandle(const McpServerHandle&) = delete;
  McpServerHandle& operator=(const McpServerHandle&) = delete;
  ~McpServerHandle();

  // "http://127.0.0.1:{port}/mcp" with the port really bound.
  const std::string& url() const { return url_; }
  // The whole Authorization value a client sends: "Bearer " and the token.
  const std::string& authorization() const { return authorization_; }
  std::uint16_t port() const { return port_; }

 private:
  friend std::expected<McpServerHandle, std::string> start_mcp_server(
      std::uint16_t port, const std::filesystem::path& token_path, McpServerOptions options);
  McpServerHandle() = default;
  void stop();

  std::string url_;
  std::string authorization_;
  std::uint16_t port_ = 0;
  std::shared_ptr<McpServerCore> core_;
  std::thread thread_;
};

// Binds 127.0.0.1:`port` (0: the system chooses) before it reads or creates the token file,
// so a port in use fails with the system's error and no file is touched; then loads or
// creates the token and starts the server thread. After a failure nothing keeps running.
std::expected<McpServerHandle, std::string> start_mcp_server(
    std::uint16_t port, const std::filesystem::path& token_path, McpServerOptions options);

// The connection settings a user copies into a client: {"url": ..., "headers":
// {"Authorization": ...}} in the pretty form, six lines, no final line feed.
std::string mcp_connection_config(const McpServerHandle& handle);

}  // namespace tunsel::cli::mcp
