// Random bytes from the system's generator, for secrets (tokens that a second process must
// present).
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace tunsel::platform::os {

// Fills `out` completely, or returns the system's error text.
std::expected<void, std::string> fill_random_bytes(std::span<std::uint8_t> out);

}  // namespace tunsel::platform::os
