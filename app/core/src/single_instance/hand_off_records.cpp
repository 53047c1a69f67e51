/*
 * Converts the two records of the file hand-off to compact JSON and back: the endpoint that a
 * primary publishes and the request that carries files to it. Both hold the token by which a
 * request is matched to its primary. Parsing takes one shared path, first JSON and then the
 * record's reader, and either failure comes back as text.
 */
#include "tunsel-app/single_instance/hand_off_records.h"

#include "platform/json/request_reader.h"
#include "platform/json/request_record.h"
#include "platform/json/writer.h"

namespace tunsel::app {
namespace {

namespace json = platform::json;

// Takes exactly as many elements as the token has bytes. The length is checked before the loop,
// which relies on it when indexing `elements`.
std::expected<InstanceToken, json::ReadError> read_token(const json::RequestValue& value) {
  if (value.kind() != json::ValueKind::Array) {
    return std::unexpected(json::invalid_type(value, "an array of 32 bytes"));
  }
  const auto elements = value.elements();
  InstanceToken token{};
  if (elements.size() != token.size()) {
    return std::unexpected(
        json::invalid_length(elements.size(), "an array of 32 bytes", value.last()));
  }
  for (std::size_t i = 0; i < token.size(); ++i) {
    auto byte = json::read_u8(elements[i]);
    if (!byte) return std::unexpected(std::move(byte.error()));
    token[i] = *byte;
  }
  return token;
}

// Both records are objects whose every key must come once; other keys are skipped.
const json::RecordReader<Endpoint> kEndpointReader{
    "Endpoint",
    {{"port", &Endpoint::port, json::kRequired},
     {"pid", &Endpoint::pid, json::kRequired},
     {"token", &Endpoint::token, read_token, json::kRequired}},
    json::UnknownKeys::Skip,
    false};

const json::RecordReader<FileOpenRequest> kRequestReader{
    "FileOpenRequest",
    {{"token", &FileOpenRequest::token, read_token, json::kRequired},
     {"files", &FileOpenRequest::files, json::kRequired}},
    json::UnknownKeys::Skip,
    false};

template <class Record>
std::expected<Record, std::string> parse_record(std::string_view text,
                                                const json::RecordReader<Record>& reader) {
  auto root = json::parse_request(text);
  if (!root) return std::unexpected(root.error().text());
  auto record = reader(*root);
  if (!record) return std::unexpected(record.error().text());
  return std::move(*record);
}

}  // namespace

// The keys have to match kEndpointReader, where each of them is required.
std::string endpoint_json(const Endpoint& endpoint) {
  json::Json out = json::Json::object();
  out["port"] = endpoint.port;
  out["pid"] = endpoint.pid;
  out["token"] = endpoint.token;
  return json::write_compact(out);
}

std::expected<Endpoint, std::string> parse_endpoint(std::string_view text) {
  return parse_record(text, kEndpointReader);
}

// Each file goes out as a list of UTF-16 units and not as a string, so a path that is not valid
// Unicode survives the trip.
std::string request_json(const FileOpenRequest& request) {
  json::Json out = json::Json::object();
  out["token"] = request.token;
  out["files"] = request.files;
  return json::write_compact(out);
}

std::expected<FileOpenRequest, std::string> parse_file_open_request(std::string_view text) {
  return parse_record(text, kRequestReader);
}

// Collects the differing bits of every byte and does not stop at the first mismatch, so the time
// taken does not tell where the tokens differ. `volatile` keeps the compiler from cutting the loop
// short.
bool tokens_equal(const InstanceToken& a, const InstanceToken& b) {
  volatile std::uint8_t difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i) difference = difference | (a[i] ^ b[i]);
  return difference == 0;
}

}  // namespace tunsel::app
