#include "tunsel-app/single_instance/hand_off_records.h"

#include <optional>

#include "platform/json/request_reader.h"

namespace tunsel::app {
namespace {

namespace json = platform::json;

using Read = std::expected<void, json::ReadError>;

Read read_unsigned(const json::RequestValue& value, std::uint64_t max, std::string_view what,
                   std::uint64_t& out) {
  if (value.kind() == json::ValueKind::NegativeInteger ||
      (value.kind() == json::ValueKind::UnsignedInteger && value.unsigned_integer() > max)) {
    return std::unexpected(json::invalid_value(value, what));
  }
  if (value.kind() != json::ValueKind::UnsignedInteger) {
    return std::unexpected(json::invalid_type(value, what));
  }
  out = value.unsigned_integer();
  return {};
}

Read read_token(const json::RequestValue& value, InstanceToken& token) {
  if (value.kind() != json::ValueKind::Array) {
    return std::unexpected(json::invalid_type(value, "an array of 32 bytes"));
  }
  const auto elements = value.elements();
  if (elements.size() != token.size()) {
    return std::unexpected(
        json::invalid_length(elements.size(), "an array of 32 bytes", value.last()));
  }
  for (std::size_t i = 0; i < token.size(); ++i) {
    std::uint64_t byte = 0;
    if (auto read = read_unsigned(elements[i], 255, "u8", byte); !read) return read;
    token[i] = static_cast<std::uint8_t>(byte);
  }
  return {};
}

Read read_files(const json::RequestValue& value, std::vector<std::vector<std::uint16_t>>& files) {
  if (value.kind() != json::ValueKind::Array) {
    return std::unexpected(json::invalid_type(value, "a sequence"));
  }
  for (const json::RequestValue& path : value.elements()) {
    if (path.kind() != json::ValueKind::Array) {
      return std::unexpected(json::invalid_type(path, "a sequence"));
    }
    std::vector<std::uint16_t> units;
    units.reserve(path.elements().size());
    for (const json::RequestValue& unit : path.elements()) {
      std::uint64_t v = 0;
      if (auto read = read_unsigned(unit, 65535, "u16", v); !read) return read;
      units.push_back(static_cast<std::uint16_t>(v));
    }
    files.push_back(std::move(units));
  }
  return {};
}

// Reads the members named in `keys` with `reader(index, value)`; every key must come once.
template <std::size_t N, class Reader>
Read read_object(const json::RequestValue& root, const std::array<std::string_view, N>& keys,
                 Reader&& reader) {
  if (root.kind() != json::ValueKind::Object) {
    return std::unexpected(json::invalid_type(root, "a map"));
  }
  std::array<bool, N> seen{};
  for (const json::RequestMember& member : root.members()) {
    std::optional<std::size_t> index;
    for (std::size_t i = 0; i < N; ++i) {
      if (keys[i] == member.key) index = i;
    }
    if (!index) continue;
    if (seen[*index]) return std::unexpected(json::duplicate_field(member));
    seen[*index] = true;
    if (auto read = reader(*index, member.value); !read) return read;
  }
  for (std::size_t i = 0; i < N; ++i) {
    if (!seen[i]) return std::unexpected(json::missing_field(keys[i], root));
  }
  return {};
}

void append_token(std::string& out, const InstanceToken& token) {
  out += '[';
  for (std::size_t i = 0; i < token.size(); ++i) {
    if (i > 0) out += ',';
    out += std::to_string(token[i]);
  }
  out += ']';
}

}  // namespace

std::string endpoint_json(const Endpoint& endpoint) {
  std::string out = "{\"port\":" + std::to_string(endpoint.port) +
                    ",\"pid\":" + std::to_string(endpoint.pid) + ",\"token\":";
  append_token(out, endpoint.token);
  out += '}';
  return out;
}

std::expected<Endpoint, std::string> parse_endpoint(std::string_view text) {
  auto root = json::parse_request(text);
  if (!root) return std::unexpected(root.error().text());
  Endpoint endpoint;
  constexpr std::array<std::string_view, 3> kKeys{"port", "pid", "token"};
  auto read = read_object(*root, kKeys, [&](std::size_t key, const json::RequestValue& value) {
    std::uint64_t number = 0;
    switch (key) {
      case 0: {
        auto r = read_unsigned(value, 65535, "u16", number);
        endpoint.port = static_cast<std::uint16_t>(number);
        return r;
      }
      case 1: {
        auto r = read_unsigned(value, 4294967295u, "u32", number);
        endpoint.pid = static_cast<std::uint32_t>(number);
        return r;
      }
      default: return read_token(value, endpoint.token);
    }
  });
  if (!read) return std::unexpected(read.error().text());
  return endpoint;
}

std::string request_json(const FileOpenRequest& request) {
  std::string out = "{\"token\":";
  append_token(out, request.token);
  out += ",\"files\":[";
  for (std::size_t i = 0; i < request.files.size(); ++i) {
    if (i > 0) out += ',';
    out += '[';
    for (std::size_t j = 0; j < request.files[i].size(); ++j) {
      if (j > 0) out += ',';
      out += std::to_string(request.files[i][j]);
    }
    out += ']';
  }
  out += "]}";
  return out;
}

std::expected<FileOpenRequest, std::string> parse_file_open_request(std::string_view text) {
  auto root = json::parse_request(text);
  if (!root) return std::unexpected(root.error().text());
  FileOpenRequest request;
  constexpr std::array<std::string_view, 2> kKeys{"token", "files"};
  auto read = read_object(*root, kKeys, [&](std::size_t key, const json::RequestValue& value) {
    return key == 0 ? read_token(value, request.token) : read_files(value, request.files);
  });
  if (!read) return std::unexpected(read.error().text());
  return request;
}

bool tokens_equal(const InstanceToken& a, const InstanceToken& b) {
  volatile std::uint8_t difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i) difference = difference | (a[i] ^ b[i]);
  return difference == 0;
}

}  // namespace tunsel::app
