// Parsed ICC profiles for the colour engine (Little CMS).
//
// A profile keeps its bytes and opens a fresh engine handle for every transform it takes part
// in: the engine reads tags lazily into the handle, so one handle must never be shared
// between threads, while the bytes may be.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tunsel/ink/color_space.h"

namespace tunsel {

class IccProfile {
 public:
  // Parses `bytes` as an ICC profile; the error text says why it cannot be used.
  static std::expected<std::shared_ptr<const IccProfile>, std::string> from_bytes(
      std::vector<std::uint8_t> bytes);
  // Reads and parses a profile file (the output CMYK profile of a recording).
  static std::expected<std::shared_ptr<const IccProfile>, std::string> from_file(
      const std::filesystem::path& path);

  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  IccDataSpace data_space() const { return data_space_; }

 private:
  IccProfile() = default;
  std::vector<std::uint8_t> bytes_;
  IccDataSpace data_space_ = IccDataSpace::Unknown;
};

using SharedIccProfile = std::shared_ptr<const IccProfile>;

}  // namespace tunsel
