// The access token of the local MCP server and the file that keeps it.
//
// A token is 64 hexadecimal digits; a new one is 32 bytes of the system's random source in
// lower case. The file holds the token and a line feed. On reading, white space around the
// token is ignored and upper-case digits are accepted as written.
//
// The token is the only guard of a port that every local user can reach, so its file is
// private: created with mode 0600 (its temporary too) in folders created 0700, opened without
// following a link, refused when it is not a regular file, narrowed to 0600 when group or
// others could read it. No error text ever holds the token.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace tunsel::cli::mcp {

inline constexpr std::string_view kInvalidTokenFileMessage =
    "the MCP token file is invalid; remove it to create a new token";

// The token in `token_path`, or a new one written there when the file (or its folder) is
// missing. When another process creates the file at the same moment, both use the token of
// the file that took its name first. A file that holds no valid token is left as it is and
// gives kInvalidTokenFileMessage. Other errors are the system's, naming the path.
std::expected<std::string, std::string> load_or_create_mcp_token(
    const std::filesystem::path& token_path);

// True for 64 characters 0-9, a-f, A-F.
bool is_mcp_token(std::string_view text);

}  // namespace tunsel::cli::mcp
