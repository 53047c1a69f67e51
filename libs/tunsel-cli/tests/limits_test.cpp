// The bounds of the tool commands and of the MCP server that a small input reaches in
// process: each one taken at the limit and one past it. The server's times and its cap of
// connections are tripped by mcp_server_test.cpp and the driver's mcp_*_test.sh.
#include "tunsel-cli/mcp/limits.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "mcp/mcp_test_client.h"
#include "tools/tool_fixtures.h"
#include "tunsel-cli/mcp/mcp_server.h"
#include "tunsel-cli/mcp/mcp_token.h"
#include "tunsel-cli/tools/command_frame.h"
#include "tunsel-cli/tools/limits.h"

namespace tunsel::cli {
namespace {

namespace fs = std::filesystem;

using testing::ScratchFolder;

// A file of the limit's size is taken; a larger one is refused from its size alone, before a
// byte is read (the files are sparse).
TEST(CliLimits, ToolInputSize) {
  const ScratchFolder scratch;
  const fs::path at = scratch.path() / "at.pdf", past = scratch.path() / "past.pdf";
  std::ofstream(at).close();
  std::ofstream(past).close();
  ASSERT_EQ(::truncate(at.c_str(), static_cast<off_t>(limits::kMaxToolInputBytes)), 0);
  ASSERT_EQ(::truncate(past.c_str(), static_cast<off_t>(limits::kMaxToolInputBytes + 1)), 0);
  EXPECT_FALSE(check_tool_input(at.string()));
  const auto refused = check_tool_input(past.string());
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->code, "read-failed");
  EXPECT_EQ(refused->message, past.string() + ": File too large");
  const auto unread = read_tool_input(past.string());
  ASSERT_FALSE(unread);
  EXPECT_EQ(unread.error().message, past.string() + ": File too large");
}

// White space around the token counts against the size: a file of the limit's size is read,
// one byte more is not a token file.
TEST(CliLimits, TokenFileSize) {
  const ScratchFolder scratch;
  const std::string token = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
  const fs::path path = scratch.path() / "mcp-token";
  for (const std::size_t size :
       {mcp::limits::kMaxTokenFileBytes, mcp::limits::kMaxTokenFileBytes + 1}) {
    SCOPED_TRACE(size);
    std::ofstream(path, std::ios::binary) << token << std::string(size - token.size(), '\n');
    ::chmod(path.c_str(), 0600);
    const auto loaded = mcp::load_or_create_mcp_token(path);
    if (size <= mcp::limits::kMaxTokenFileBytes) {
      ASSERT_TRUE(loaded) << loaded.error();
      EXPECT_EQ(*loaded, token);
    } else {
      ASSERT_FALSE(loaded);
      EXPECT_EQ(loaded.error(), mcp::kInvalidTokenFileMessage);
    }
  }
}

// A body of the limit's size is answered; one byte more is refused with 413, and the
// connection is drained so that the client reads the refusal.
TEST(CliLimits, McpBodySize) {
  const ScratchFolder scratch;
  auto server = mcp::start_mcp_server(0, scratch.path() / "mcp-token", mcp::McpServerOptions{});
  ASSERT_TRUE(server) << server.error();
  const std::string head = R"({"jsonrpc":"2.0","id":1,"method":"ping")";
  for (const std::size_t size : {mcp::limits::kMaxBodyBytes, mcp::limits::kMaxBodyBytes + 1}) {
    SCOPED_TRACE(size);
    mcp::testing::TestClient client(server->port());
    const auto answer =
        client.post(server->authorization(), head + std::string(size - head.size() - 1, ' ') + "}");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, size <= mcp::limits::kMaxBodyBytes ? 200u : 413u) << answer->body;
  }
}

}  // namespace
}  // namespace tunsel::cli
