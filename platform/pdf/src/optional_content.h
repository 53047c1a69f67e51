// Optional content visibility (private to platform/pdf).
//
// The document's default configuration (OCProperties /D: BaseState, then ON and OFF), each
// group of /OCGs then put to the caller's verdict, and membership dictionaries (OCMD: /VE
// expressions, else /P over /OCGs) evaluated over that state.
#pragma once

#include <cstdint>
#include <functional>
#include <unordered_map>

#include "platform/pdf/document.h"

namespace tunsel::platform::pdf {

class OptionalContent {
 public:
  OptionalContent(const Document& document,
                  const std::function<std::uint8_t(const Object&)>& verdict);

  // True when content marked with `membership` (an OCG or OCMD dictionary) is hidden; any
  // other object, or none, hides nothing.
  bool hides(const Object& membership) const;

 private:
  bool group_visible(const Object& group) const;
  bool expression_visible(const Object& expr, std::uint32_t depth) const;

  std::unordered_map<const void*, bool> groups_;  // by object identity: visible
};

}  // namespace tunsel::platform::pdf
