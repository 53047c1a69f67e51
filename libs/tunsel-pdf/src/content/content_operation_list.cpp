/*
 * Stores a run of operations in a few shared buffers instead of one allocation per operand.
 * Operator text and the bytes of names and strings lie in one arena, and an operand holds its
 * value itself or a position in the arena, in the array elements or among the boxed objects.
 * Operands are added first and stay pending; finish_operation then claims those added since the
 * previous operation. Positions mean something only within their own list, so copying from another
 * list places the data anew.
 */
#include "tunsel-pdf/content/content_operation_list.h"

#include <bit>

namespace tunsel::pdf {
namespace {

// The kinds that fit a single Operand, with their bytes in the arena if they have any. Arrays,
// dictionaries, streams and references do not count, which keeps flat arrays one level deep.
bool is_plain(const ContentObject& object) {
  const auto& v = object.value;
  return std::holds_alternative<std::monostate>(v) || std::holds_alternative<bool>(v) ||
         std::holds_alternative<std::int64_t>(v) || std::holds_alternative<float>(v) ||
         std::holds_alternative<ContentName>(v) || std::holds_alternative<ContentString>(v);
}

}  // namespace

void ContentOperationList::clear() {
  operations_.clear();
  operands_.clear();
  elements_.clear();
  boxed_.clear();
  arena_.clear();
  // This must go back to zero together with operands_, or the next finish_operation would subtract
  // a stale start from a smaller size.
  pending_first_ = 0;
  in_array_ = false;
}

void ContentOperationList::reserve(std::size_t operations) {
  operations_.reserve(operations);
  // An estimate of two operands and one arena byte per operation: 100 operations reserve 200
  // operands and 100 bytes. Longer names and strings make the arena grow past it.
  operands_.reserve(operations * 2);
  arena_.reserve(operations);
  advise_large_buffer(arena_.data(), arena_.capacity());
}

std::string_view ContentOperationList::op(std::size_t index) const {
  const Record& r = operations_[index];
  // The view points into the arena, so adding names, strings or operators to this list can
  // invalidate it.
  return std::string_view(arena_).substr(r.op_offset, r.op_size);
}

std::span<const Operand> ContentOperationList::operands(std::size_t index) const {
  const Record& r = operations_[index];
  return std::span<const Operand>(operands_).subspan(r.first, r.count);
}

std::optional<double> ContentOperationList::number(const Operand& operand) const {
  if (operand.kind == OperandKind::Integer)
    return static_cast<double>(static_cast<std::int64_t>(operand.value));
  if (operand.kind == OperandKind::Real)
    return static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(operand.value)));
  return std::nullopt;
}

std::string_view ContentOperationList::bytes(const Operand& operand) const {
  if (operand.kind != OperandKind::Name && operand.kind != OperandKind::String) return {};
  return std::string_view(arena_).substr(operand.value, operand.size);
}

std::optional<std::string_view> ContentOperationList::name(const Operand& operand) const {
  if (operand.kind != OperandKind::Name) return std::nullopt;
  return bytes(operand);
}

std::span<const Operand> ContentOperationList::elements(const Operand& operand) const {
  if (operand.kind != OperandKind::Array) return {};
  return std::span<const Operand>(elements_).subspan(operand.value, operand.size);
}

const ContentObject& ContentOperationList::boxed(const Operand& operand) const {
  // The operand must be of kind Boxed: in other kinds the value is a number or a position in
  // another buffer, and nothing here checks it.
  return boxed_[operand.value];
}

// Builds a standalone copy that owns its bytes and stays valid when the list changes. Array
// elements go through this same function, one level down.
ContentObject ContentOperationList::object(const Operand& operand) const {
  switch (operand.kind) {
    case OperandKind::Null: return ContentObject{};
    case OperandKind::Boolean: return ContentObject{operand.value != 0};
    case OperandKind::Integer: return ContentObject{static_cast<std::int64_t>(operand.value)};
    case OperandKind::Real:
      return ContentObject{std::bit_cast<float>(static_cast<std::uint32_t>(operand.value))};
    case OperandKind::Name: return ContentObject{ContentName{std::string(bytes(operand))}};
    case OperandKind::String:
      return ContentObject{ContentString{std::string(bytes(operand)), operand.form}};
    case OperandKind::Array: {
      ContentArray array;
      array.reserve(operand.size);
      for (const Operand& element : elements(operand)) array.push_back(object(element));
      return ContentObject{std::move(array)};
    }
    case OperandKind::Boxed: return boxed(operand);
  }
  return ContentObject{};
}

ContentOperation ContentOperationList::operation(std::size_t index) const {
  ContentOperation out{std::string(op(index)), {}};
  const auto list = operands(index);
  out.operands.reserve(list.size());
  for (const Operand& operand : list) out.operands.push_back(object(operand));
  return out;
}

void ContentOperationList::add_null() { target().push_back(Operand{}); }

void ContentOperationList::add_bool(bool value) {
  target().push_back(Operand{OperandKind::Boolean, StringForm::Literal, 0, value ? 1u : 0u});
}

void ContentOperationList::add_integer(std::int64_t value) {
  target().push_back(
      Operand{OperandKind::Integer, StringForm::Literal, 0, static_cast<std::uint64_t>(value)});
}

void ContentOperationList::add_real(float value) {
  target().push_back(
      Operand{OperandKind::Real, StringForm::Literal, 0, std::bit_cast<std::uint32_t>(value)});
}

void ContentOperationList::add_bytes_since(std::size_t mark, OperandKind kind, StringForm form) {
  // Everything from `mark` to the end of the arena becomes the operand, so nothing else may be
  // appended in between. With 10 bytes in the arena, adding a name of 3 takes mark 10 and yields
  // position 10, size 3.
  target().push_back(Operand{kind, form, static_cast<std::uint32_t>(arena_.size() - mark), mark});
}

void ContentOperationList::add_name(std::string_view bytes) {
  const std::size_t mark = arena_.size();
  arena_ += bytes;
  add_bytes_since(mark, OperandKind::Name);
}

void ContentOperationList::add_string(std::string_view bytes, StringForm form) {
  const std::size_t mark = arena_.size();
  arena_ += bytes;
  add_bytes_since(mark, OperandKind::String, form);
}

void ContentOperationList::begin_array() {
  in_array_ = true;
  // Elements of all arrays share one buffer, so the start is noted here and end_array derives the
  // length from the growth.
  array_first_ = elements_.size();
}

void ContentOperationList::end_array() {
  in_array_ = false;
  // The array itself goes to operands_, as one operand however many elements it has. If 5 elements
  // were stored before and 3 were added, it gets position 5 and size 3; an empty array gets size
  // 0.
  operands_.push_back(Operand{OperandKind::Array, StringForm::Literal,
                              static_cast<std::uint32_t>(elements_.size() - array_first_),
                              array_first_});
}

void ContentOperationList::abandon_array() {
  in_array_ = false;
  // Takes back the elements added since begin_array; bytes they put in the arena stay there, with
  // no operand pointing at them.
  elements_.resize(array_first_);
}

void ContentOperationList::add_object(const ContentObject& object) {
  // The copy lets the overload below move the object into boxed_ when it does not fit the flat
  // form.
  add_object(ContentObject(object));
}

void ContentOperationList::add_object(ContentObject&& object) {
  auto& v = object.value;
  if (std::holds_alternative<std::monostate>(v)) return add_null();
  if (const bool* b = std::get_if<bool>(&v)) return add_bool(*b);
  if (const auto* i = std::get_if<std::int64_t>(&v)) return add_integer(*i);
  if (const float* r = std::get_if<float>(&v)) return add_real(*r);
  if (const auto* n = std::get_if<ContentName>(&v)) return add_name(n->bytes);
  if (const auto* s = std::get_if<ContentString>(&v)) return add_string(s->bytes, s->form);
  // One element that is not plain sends the whole array to boxed_: [1 2] becomes two elements and
  // one operand, while [1 [2]] becomes one boxed object. An empty array counts as flat.
  if (const auto* a = std::get_if<ContentArray>(&v); a != nullptr && !in_array_) {
    bool flat = true;
    for (const ContentObject& item : *a) flat = flat && is_plain(item);
    if (flat) {
      begin_array();
      for (const ContentObject& item : *a) add_object(item);
      end_array();
      return;
    }
  }
  // The index is taken before the push, so it names the slot the object is about to fill.
  operands_.push_back(Operand{OperandKind::Boxed, StringForm::Literal, 0, boxed_.size()});
  boxed_.push_back(std::move(object));
}

// Copies an operand of `from`, which may be this very list. Kinds that hold a position get their
// data copied and a new position.
void ContentOperationList::add_operand(const ContentOperationList& from, const Operand& operand) {
  switch (operand.kind) {
    case OperandKind::Name:
    case OperandKind::String: {
      const std::size_t mark = arena_.size();
      if (&from == this) {
        // The arena may grow while it is read: copy by position.
        const std::size_t at = operand.value;
        arena_.reserve(arena_.size() + operand.size);
        arena_.append(arena_, at, operand.size);
      } else {
        arena_ += from.bytes(operand);
      }
      add_bytes_since(mark, operand.kind, operand.form);
      return;
    }
    case OperandKind::Array: {
      const std::size_t first = operand.value;
      begin_array();
      for (std::size_t i = 0; i < operand.size; ++i) {
        // Index, not reference: this list's element array may grow meanwhile.
        const Operand element = from.elements_[first + i];
        add_operand(from, element);
      }
      end_array();
      return;
    }
    case OperandKind::Boxed: {
      // Copied before the push: if `from` is this list, growing boxed_ would invalidate the
      // reference that boxed() returns.
      ContentObject copy = from.boxed(operand);
      operands_.push_back(Operand{OperandKind::Boxed, StringForm::Literal, 0, boxed_.size()});
      boxed_.push_back(std::move(copy));
      return;
    }
    // Null, booleans and numbers carry their whole value, so the operand can be copied as it is.
    default: target().push_back(operand); return;
  }
}

void ContentOperationList::finish_operation(std::string_view op) {
  Record record;
  record.op_offset = static_cast<std::uint32_t>(arena_.size());
  record.op_size = static_cast<std::uint32_t>(op.size());
  // Operators are a few letters: byte by byte beats a copy call.
  for (const char c : op) arena_ += c;
  // With 4 operands already claimed and 6 stored, the operation gets first 4 and count 2, and the
  // next one starts at 6. An operator without operands gets count 0.
  record.first = static_cast<std::uint32_t>(pending_first_);
  record.count = static_cast<std::uint32_t>(operands_.size() - pending_first_);
  operations_.push_back(record);
  pending_first_ = operands_.size();
}

// No operands may be pending in this list beforehand, since finish_operation would count them as
// part of the copied operation. The same holds for the overload below.
void ContentOperationList::append_operation(const ContentOperationList& from, std::size_t index) {
  const Record& r = from.operations_[index];
  for (std::size_t i = 0; i < r.count; ++i) add_operand(from, from.operands_[r.first + i]);
  finish_operation(from.op(index));
}

void ContentOperationList::append_operation(const ContentOperation& operation) {
  for (const ContentObject& operand : operation.operands) add_object(operand);
  finish_operation(operation.op);
}

}  // namespace tunsel::pdf
