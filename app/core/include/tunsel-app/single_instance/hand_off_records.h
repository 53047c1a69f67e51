// The two records of the single-instance hand-off, as compact JSON (no spaces, no line
// breaks, keys in the order below).
//
//   endpoint file: {"port":P,"pid":N,"token":[32 bytes]}
//   request:       {"token":[32 bytes],"files":[[UTF-16 code units of a path], …]}
//
// Reading either: a missing key, a key given twice, a value of the wrong type or range, or
// anything but whitespace after the object is an error; other keys are skipped.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace tunsel::app {

using InstanceToken = std::array<std::uint8_t, 32>;

struct Endpoint {
  std::uint16_t port = 0;
  std::uint32_t pid = 0;
  InstanceToken token{};
  friend bool operator==(const Endpoint&, const Endpoint&) = default;
};

struct FileOpenRequest {
  InstanceToken token{};
  std::vector<std::vector<std::uint16_t>> files;
  friend bool operator==(const FileOpenRequest&, const FileOpenRequest&) = default;
};

std::string endpoint_json(const Endpoint& endpoint);
std::expected<Endpoint, std::string> parse_endpoint(std::string_view text);

std::string request_json(const FileOpenRequest& request);
std::expected<FileOpenRequest, std::string> parse_file_open_request(std::string_view text);

// Compares all 32 bytes whatever the first difference, so the time taken tells nothing
// about how much of a guessed token was right.
bool tokens_equal(const InstanceToken& a, const InstanceToken& b);

}  // namespace tunsel::app
