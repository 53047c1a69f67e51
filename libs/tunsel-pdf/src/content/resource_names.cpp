/*
 * Collects the resource names that chosen operators take as operands, for both forms of operation
 * list, and reads a single name operand with an error when there is none. The collected names come
 * back sorted and without repeats, so callers can search them by bisection.
 */
#include "tunsel-pdf/content/resource_names.h"

#include <algorithm>

namespace tunsel::pdf {

std::vector<std::string> operation_resource_names(std::span<const ContentOperation> operations,
                                                  std::initializer_list<std::string_view> operators,
                                                  NameOperand which) {
  std::vector<std::string> names;
  for (const ContentOperation& operation : operations) {
    // The empty test has to come first, because front() and back() below need at least one
    // operand.
    if (operation.operands.empty() ||
        std::find(operators.begin(), operators.end(), operation.op) == operators.end()) {
      continue;
    }
    const ContentObject& operand =
        which == NameOperand::First ? operation.operands.front() : operation.operands.back();
    // Operands of other kinds are passed over: for "0.5 /P1 scn", Last yields P1, while First
    // meets a number and adds nothing.
    if (const std::string* name = operand.name()) names.push_back(*name);
  }
  std::sort(names.begin(), names.end());
  // unique drops only neighbouring repeats, hence the sort before it.
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

std::vector<std::string> operation_resource_names(const ContentOperationList& operations,
                                                  std::initializer_list<std::string_view> operators,
                                                  NameOperand which) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < operations.size(); ++i) {
    const auto operands = operations.operands(i);
    if (operands.empty() ||
        std::find(operators.begin(), operators.end(), operations.op(i)) == operators.end()) {
      continue;
    }
    const Operand& operand = which == NameOperand::First ? operands.front() : operands.back();
    if (auto name = operations.name(operand)) names.emplace_back(*name);
  }
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

EditResult<std::string> resource_name_operand(const ContentObject* operand) {
  if (operand != nullptr) {
    // A null pointer and an operand that is no name end in the same error.
    if (const std::string* name = operand->name()) return *name;
  }
  return edit_failure("unsupported-content", "Missing PDF resource name.");
}

}  // namespace tunsel::pdf
