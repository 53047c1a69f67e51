// Limits of the OS layer.
#pragma once

namespace tunsel::platform::os {

// Attempts at finding an unused temporary name before giving up; a clash needs another
// file of the same random name, so more than a few attempts mean something else is wrong.
inline constexpr int kTemporaryNameAttempts = 64;

}  // namespace tunsel::platform::os
