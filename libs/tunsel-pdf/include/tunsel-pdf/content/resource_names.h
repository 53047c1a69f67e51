// The resource names that content operations use.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tunsel-pdf/content/content_object.h"
#include "tunsel-pdf/content/content_operation_list.h"
#include "tunsel-pdf/edit_error.h"

namespace tunsel::pdf {

enum class NameOperand : std::uint8_t { First, Last };

// The distinct names (decoded bytes, ascending) that the operations with one of `operators`
// give as their first or last operand; operands of another kind are passed over.
std::vector<std::string> operation_resource_names(std::span<const ContentOperation> operations,
                                                  std::initializer_list<std::string_view> operators,
                                                  NameOperand which);
std::vector<std::string> operation_resource_names(const ContentOperationList& operations,
                                                  std::initializer_list<std::string_view> operators,
                                                  NameOperand which);

// The bytes of a resource operator's name operand (null when the operand is missing), or
// "unsupported-content" "Missing PDF resource name." when it is missing or not a name.
EditResult<std::string> resource_name_operand(const ContentObject* operand);

}  // namespace tunsel::pdf
