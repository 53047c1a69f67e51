// STUB (English only): the interface language setting.
#pragma once

#include <cstdint>

namespace tunsel::i18n {

// In the order the settings file declares it.
enum class Language : std::uint8_t {
  Polish,
  English,
  Ukrainian,
  German,
  Czech,
  Slovak,
  French,
  System
};

}  // namespace tunsel::i18n
