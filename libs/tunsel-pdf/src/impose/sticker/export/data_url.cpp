/*
 * Splits a data URL at its first comma into a media type and a payload, and returns the decoded
 * bytes with the type in lower case. The payload is always read as strict base64, whatever the
 * header's parameters say. Errors come back as text.
 */
#include <array>
#include <cstdint>

#include <fmt/format.h>

#include "tunsel-pdf/impose/sticker/job.h"
#include "tunsel-pdf/limits.h"

namespace tunsel::pdf::impose {

namespace {

// Gives -1 for any character outside the standard alphabet, which includes '=', spaces and the URL
// variant's '-' and '_'.
int sextet(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

std::expected<std::vector<std::uint8_t>, std::string> decode_base64(std::string_view text) {
  if (text.size() % 4 != 0) return std::unexpected("the length is not a multiple of 4");
  std::size_t padding = 0;
  if (!text.empty() && text.back() == '=')
    padding = text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;
  const std::size_t size = text.size() / 4 * 3 - padding;
  // The exact output size is known from the length and padding, so the limit is applied before any
  // memory is reserved. For "QQ==" the size is 3 - 2 = 1.
  if (size > limits::kMaxDecodedStreamBytes) {
    return std::unexpected(
        fmt::format("the data is larger than {} bytes", limits::kMaxDecodedStreamBytes));
  }
  std::vector<std::uint8_t> out;
  out.reserve(size);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    std::array<int, 4> v{};
    const bool last = i + 4 == text.size();
    for (std::size_t j = 0; j < 4; ++j) {
      const char c = text[i + j];
      // '=' is accepted only in the padding places of the last group; anywhere else it reaches
      // sextet and is reported as invalid.
      if (c == '=' && last && j >= 4 - padding) {
        v[j] = 0;
        continue;
      }
      v[j] = sextet(c);
      if (v[j] < 0) return std::unexpected(fmt::format("invalid character at offset {}", i + j));
    }
    // Four 6-bit values make 24 bits. In "QQ==" both Q are 16, giving 0x410000, and only the top
    // byte 0x41 is kept.
    const std::uint32_t bits = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
    out.push_back(static_cast<std::uint8_t>(bits >> 16));
    if (!last || padding < 2) out.push_back(static_cast<std::uint8_t>(bits >> 8));
    if (!last || padding < 1) out.push_back(static_cast<std::uint8_t>(bits));
    // The bits that padding leaves over must be 0, so each byte sequence has a single accepted
    // spelling. "QR==" fails because R is 17 and 17 & 0xF is 1.
    if (last && ((padding == 1 && (v[2] & 0x3)) || (padding == 2 && (v[1] & 0xF)))) {
      return std::unexpected("non-canonical padding bits");
    }
  }
  return out;
}

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

}  // namespace

std::expected<DecodedAsset, std::string> decode_data_url(std::string_view url) {
  const std::size_t comma = url.find(',');
  if (comma == std::string_view::npos) return std::unexpected("Invalid data URL: missing comma");
  // The payload is decoded before the type is looked at, so when both are bad the base64 error is
  // the one reported.
  auto bytes = decode_base64(url.substr(comma + 1));
  if (!bytes) return std::unexpected("Failed to decode data URL base64: " + bytes.error());
  if (url.starts_with("data:")) {
    std::string_view type = url.substr(5, comma - 5);
    // Parameters are cut off at the first semicolon: "image/PNG;base64" ends as "image/png".
    // Without a semicolon find gives npos and the whole text stays.
    type = type.substr(0, type.find(';'));
    while (!type.empty() && is_space(type.front())) type.remove_prefix(1);
    while (!type.empty() && is_space(type.back())) type.remove_suffix(1);
    if (!type.empty()) {
      std::string lower(type);
      for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      }
      return DecodedAsset{std::move(*bytes), std::move(lower)};
    }
  }
  return std::unexpected("Missing artwork content type");
}

}  // namespace tunsel::pdf::impose
