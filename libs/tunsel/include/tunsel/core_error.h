// The error value of the core library's entry points (opening, recording, output writing).
#pragma once

#include <cstdint>
#include <string>
#include <system_error>
#include <variant>

namespace tunsel {

struct CoreError {
  struct Load {
    std::string text;
  };
  struct PageMissing {
    std::uint64_t page_index = 0;  // 0-based
    std::uint64_t page_count = 0;
  };
  // A page that cannot be measured, with the reason (platform::pdf::PageEntry::box_error).
  struct PageUnusable {
    std::uint64_t page_index = 0;  // 0-based
    std::string reason;
  };
  struct Io {
    std::error_code error;
  };
  struct Write {
    std::string text;
  };
  struct ColorantMissing {
    std::uint64_t colorant_index = 0;
    std::uint64_t colorant_count = 0;
  };
  struct ColorProfile {
    std::string text;
  };
  // Another error passed through with its own text (a failed render).
  struct Inner {
    std::string text;
  };

  std::variant<Load, PageMissing, PageUnusable, Io, Write, ColorantMissing, ColorProfile, Inner>
      value;

  // The text the error displays, e.g. "page 5 does not exist; the file has 3 pages".
  std::string message() const;
};

}  // namespace tunsel
