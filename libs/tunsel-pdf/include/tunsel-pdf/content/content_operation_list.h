// A whole content stream's operations held in a few flat arrays: one record per operation, one
// array of 16-byte operands, one array of the elements of plain arrays (TJ, d) and one byte
// arena for operators, names and strings. Tokenizing and encoding a stream this way costs a
// handful of growing buffers instead of an allocation per operand, which is what makes a page
// of a million path operations cheap to read and write back.
//
// Operands that do not fit the flat form (dictionaries, arrays holding arrays or
// dictionaries, the stream of an inline image) are kept as `ContentObject`s beside the list.
// Names hold their decoded bytes, as in content_object.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tunsel-pdf/content/content_object.h"
#include "tunsel-pdf/content/large_buffer.h"

namespace tunsel::pdf {

enum class OperandKind : std::uint8_t { Null, Boolean, Integer, Real, Name, String, Array, Boxed };

// One operand. `size` is the byte count of a name or string and the element count of an array;
// `value` holds the boolean, the integer, the float's bits, or where the bytes, elements or
// boxed object start.
struct Operand {
  OperandKind kind = OperandKind::Null;
  StringForm form = StringForm::Literal;  // strings only
  std::uint32_t size = 0;
  std::uint64_t value = 0;
};

class ContentOperationList {
 public:
  std::size_t size() const { return operations_.size(); }
  bool empty() const { return operations_.empty(); }
  // Operands of all operations (array elements not counted).
  std::size_t operand_count() const { return operands_.size(); }
  void clear();
  // Room for about `operations` operations (a guess; nothing is refused past it).
  void reserve(std::size_t operations);

  // --- reading ---
  std::string_view op(std::size_t index) const;
  std::span<const Operand> operands(std::size_t index) const;
  // The value of an Integer or Real operand; none for other kinds.
  std::optional<double> number(const Operand& operand) const;
  // The bytes of a Name or String operand (empty for other kinds).
  std::string_view bytes(const Operand& operand) const;
  // The name's bytes, or none when the operand is not a name.
  std::optional<std::string_view> name(const Operand& operand) const;
  // The elements of an Array operand (empty for other kinds).
  std::span<const Operand> elements(const Operand& operand) const;
  // The object of a Boxed operand.
  const ContentObject& boxed(const Operand& operand) const;
  // The operand, or the operation, in the object model of content_object.h.
  ContentObject object(const Operand& operand) const;
  ContentOperation operation(std::size_t index) const;

  // --- building: operands first, then the operator that ends the operation ---
  void add_null();
  void add_bool(bool value);
  void add_integer(std::int64_t value);
  void add_real(float value);
  void add_name(std::string_view bytes);
  void add_string(std::string_view bytes, StringForm form);
  // Any object; plain values take the flat form.
  void add_object(const ContentObject& object);
  void add_object(ContentObject&& object);
  // A copy of `operand` of `from` (which may be this list).
  void add_operand(const ContentOperationList& from, const Operand& operand);
  // Ends the operation whose operands were added since the last one ended.
  void finish_operation(std::string_view op);
  // Copies operation `index` of `from` (which may not be this list) whole.
  void append_operation(const ContentOperationList& from, std::size_t index);
  void append_operation(const ContentOperation& operation);
  // Operands added since the last operation ended.
  std::size_t pending_operands() const { return operands_.size() - pending_first_; }

  // For the tokenizer: bytes appended to `arena()` after `mark = arena().size()` become one
  // Name or String operand; an array's elements go where the operands go between
  // begin_array() and end_array() (elements must be plain values).
  std::string& arena() { return arena_; }
  void add_bytes_since(std::size_t mark, OperandKind kind, StringForm form = StringForm::Literal);
  void begin_array();
  void end_array();
  // Drops the elements added since begin_array() (an array that turned out not to be flat).
  void abandon_array();

 private:
  struct Record {
    std::uint32_t op_offset = 0;
    std::uint32_t op_size = 0;
    std::uint32_t first = 0;
    std::uint32_t count = 0;
  };
  template <typename T>
  using Buffer = std::vector<T, LargeBufferAllocator<T>>;
  Buffer<Operand>& target() { return in_array_ ? elements_ : operands_; }

  Buffer<Record> operations_;
  Buffer<Operand> operands_;
  Buffer<Operand> elements_;
  std::vector<ContentObject> boxed_;
  std::string arena_;
  std::size_t pending_first_ = 0;
  bool in_array_ = false;
  std::size_t array_first_ = 0;
};

}  // namespace tunsel::pdf
