/*
 * Reads numbers and looks up members in a parsed value; number() returns floating_ for non-integer
 * kinds, so callers check the kind first.
 */
#include "platform/json/request_value.h"

namespace tunsel::platform::json {

double RequestValue::number() const {
  switch (kind_) {
    case ValueKind::UnsignedInteger: return static_cast<double>(unsigned_);
    case ValueKind::NegativeInteger: return static_cast<double>(negative_);
    default: return floating_;
  }
}

const RequestMember* RequestValue::find_member(std::string_view key) const {
  for (const RequestMember& member : members_)
    if (member.key == key) return &member;
  // Null means the key is absent; a repeated key yields its first member.
  return nullptr;
}

}  // namespace tunsel::platform::json
