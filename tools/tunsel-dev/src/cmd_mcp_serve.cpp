// `tunsel-dev mcp-serve [--port N] [--settings DIR]`: the local MCP server in the foreground,
// as the desktop runs it, until SIGINT or SIGTERM.
#include <charconv>
#include <csignal>
#include <cstdio>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <unistd.h>

#include <pthread.h>

#include "command.h"
#include "output.h"
#include "platform/os/user_folders.h"
#include "tunsel-cli/mcp/mcp_server.h"

namespace tunsel::dev {
namespace {

namespace fs = std::filesystem;

struct ServeOptions {
  std::uint16_t port = cli::mcp::kDefaultMcpPort;
  std::optional<fs::path> settings;
};

std::expected<ServeOptions, cli::CliError> parse(std::span<const std::string> args) {
  ServeOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (i + 1 >= args.size() || (arg != "--port" && arg != "--settings"))
      return std::unexpected(invalid_option("unknown or incomplete option: " + arg));
    const std::string& value = args[++i];
    if (arg == "--settings") {
      options.settings = fs::path(value);
      continue;
    }
    unsigned port = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), port);
    if (error != std::errc() || end != value.data() + value.size() || port > 65535)
      return std::unexpected(invalid_option("--port must be a number from 0 to 65535"));
    options.port = static_cast<std::uint16_t>(port);
  }
  return options;
}

// The desktop's settings folder: "Tunsel" under the per-user settings folder.
std::optional<fs::path> default_settings_folder() {
  auto base = platform::os::settings_base_folder();
  if (!base) return std::nullopt;
  return *base / "Tunsel";
}

int start_failure(const std::string& text) {
  return fail_with(cli_error("mcp-start-failed", "Cannot start MCP server: " + text));
}

int run(std::span<const std::string> args) {
  auto options = parse(args);
  if (!options) return fail_with(options.error());
  const auto folder = options->settings ? options->settings : default_settings_folder();
  if (!folder) return start_failure("no settings folder is known (set APPDATA or HOME)");

  // The signals are taken by sigwait below; blocked before the server threads exist, so none
  // of them is ever interrupted. SIGUSR1 is the server's own report that it ended.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  cli::mcp::McpServerOptions server_options;
  server_options.on_fatal = [](std::string_view text) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
    std::fflush(stderr);
    ::kill(::getpid(), SIGUSR1);
  };
  auto server =
      cli::mcp::start_mcp_server(options->port, *folder / "mcp-token", std::move(server_options));
  if (!server) return start_failure(server.error());

  const std::string config = cli::mcp::mcp_connection_config(*server);
  std::printf("%s\n%s\n", server->url().c_str(), config.c_str());
  std::fflush(stdout);

  int received = 0;
  sigwait(&signals, &received);
  // Dropping the server waits for a running tool call; its client gets no answer.
  server = std::unexpected(std::string());
  return received == SIGUSR1 ? 1 : 0;
}

const CommandRegistration registration{Command{
    "mcp-serve", "run the local MCP server in the foreground",
    "usage: tunsel-dev mcp-serve [--port N] [--settings DIR]\n\n"
    "Serves http://127.0.0.1:N/mcp (N defaults to 38489; 0 lets the system choose) with the\n"
    "access token of DIR/mcp-token, created when missing. DIR defaults to the desktop's\n"
    "settings folder. Prints the URL, then the connection settings for a client. Runs until\n"
    "SIGINT or SIGTERM, which waits for a running tool call and exits 0; exits 1 when the\n"
    "server cannot start (the error record on standard error) or ends by itself.\n"
    "Offers the 17 tools of `tunsel-dev tool --list`, one call at a time.\n",
    run}};

}  // namespace
}  // namespace tunsel::dev
