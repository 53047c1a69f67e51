// MD5 (RFC 1321) for the change fingerprint, the file identifier of an update and the hashes of
// the marks session, with the little-endian integer encodings the fingerprint feeds.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tunsel::grommet {

using Digest = std::array<std::uint8_t, 16>;

// A running digest. Not copyable; one owner feeds it and takes the digest once.
class Md5 {
 public:
  Md5();
  ~Md5();
  Md5(const Md5&) = delete;
  Md5& operator=(const Md5&) = delete;

  void update(std::string_view bytes);
  void update_u64(std::uint64_t value);  // 8 bytes, little-endian
  void update_u32(std::uint32_t value);  // 4 bytes, little-endian
  void update_u16(std::uint16_t value);  // 2 bytes, little-endian
  Digest finish();

 private:
  void* context_;  // the library's digest context
};

Digest md5_digest(std::string_view bytes);
// Two lowercase hexadecimal digits per byte, most significant nibble first.
void write_hex_lower(std::string& out, std::string_view bytes);
std::string hex_text(const Digest& digest);
// The digest of `bytes` as 32 lowercase hexadecimal digits.
std::string md5_hex(std::string_view bytes);

}  // namespace tunsel::grommet
