// Every object of a source document copied into a target under new numbers: consecutive from
// the target's next free number, in ascending order of the old numbers, references rewritten.
// Cross-reference streams, object streams and the encryption dictionary are not copied (a
// source opened with the empty password is copied decrypted).
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <unordered_map>

#include "platform/pdf/edit_document.h"
#include "platform/pdf/object.h"

namespace tunsel::pdf::impose::detail {

class RenumberedCopy {
 public:
  // Copies every object of `source` into `target`.
  static std::expected<RenumberedCopy, std::string> copy_all(
      const platform::pdf::EditDocument& source, platform::pdf::EditDocument& target);

  // A deep copy of a value of the source, bound to the target, references renumbered (one to
  // an object that was not copied becomes null).
  std::expected<platform::pdf::Object, std::string> convert(
      const platform::pdf::Object& value) const;

 private:
  RenumberedCopy(const platform::pdf::EditDocument& target) : target_(&target) {}
  std::expected<platform::pdf::Object, std::string> convert(const platform::pdf::Object& value,
                                                            std::uint32_t depth) const;

  const platform::pdf::EditDocument* target_;
  std::unordered_map<std::uint32_t, std::uint32_t> new_number_;
};

}  // namespace tunsel::pdf::impose::detail
