/*
 * Computes MD5 through OpenSSL's EVP interface and turns bytes into lowercase hex. The constructor
 * initialises one digest, any number of updates feed it and a single finish closes it. The integer
 * updates pass through the byte update, and the one-shot helpers take the same path.
 */
#include "tunsel-grommet/md5.h"

#include <cstdlib>

#include <openssl/evp.h>

namespace tunsel::grommet {
namespace {

EVP_MD_CTX* context(void* raw) { return static_cast<EVP_MD_CTX*>(raw); }

template <class T>
void update_little_endian(Md5& md5, T value) {
  char bytes[sizeof(T)];
  // The lowest byte goes first whatever the host's byte order: a 16-bit 0x1234 is fed as 34 12.
  for (std::size_t i = 0; i < sizeof(T); ++i) bytes[i] = static_cast<char>(value >> (8 * i));
  md5.update(std::string_view(bytes, sizeof(T)));
}

}  // namespace

Md5::Md5() : context_(EVP_MD_CTX_new()) {
  // Without a context or the digest there is nothing sensible to return: out of memory.
  if (context_ == nullptr || EVP_DigestInit_ex(context(context_), EVP_md5(), nullptr) != 1)
    std::abort();
}

Md5::~Md5() { EVP_MD_CTX_free(context(context_)); }

void Md5::update(std::string_view bytes) {
  if (!bytes.empty()) EVP_DigestUpdate(context(context_), bytes.data(), bytes.size());
}

void Md5::update_u64(std::uint64_t value) { update_little_endian(*this, value); }
void Md5::update_u32(std::uint32_t value) { update_little_endian(*this, value); }
void Md5::update_u16(std::uint16_t value) { update_little_endian(*this, value); }

// The context is not initialised again afterwards, so no update may follow.
Digest Md5::finish() {
  Digest out{};
  unsigned int length = 0;
  EVP_DigestFinal_ex(context(context_), out.data(), &length);
  return out;
}

Digest md5_digest(std::string_view bytes) {
  Md5 md5;
  md5.update(bytes);
  return md5.finish();
}

void write_hex_lower(std::string& out, std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  // Read as unsigned, so that bytes from 0x80 up still give table indexes 0 to 15.
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
}

std::string hex_text(const Digest& digest) {
  std::string out;
  out.reserve(32);
  write_hex_lower(out,
                  std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
  return out;
}

std::string md5_hex(std::string_view bytes) { return hex_text(md5_digest(bytes)); }

}  // namespace tunsel::grommet
