// Request records: objects read by key or arrays read by position into plain records.
//
// `read_record` is the engine: it walks a value by a record's shape (keys, which are required,
// how unknown keys are met) and hands each present field to a callback by index. Record
// readers (`RecordReader`) sit on top of it and name, for every key, the member it fills:
//
//   const RecordReader<Selection> kSelection{"Selection",
//       {{"job", &Selection::job, kRequired}, {"machine", &Selection::machine}},
//       UnknownKeys::Refuse};
//
// A member is read by the reading its type implies (read_value), by the request texts of an
// enumeration, or by a reader given with it (another record reader, say); for optional and
// list members such a reader reads one element. Errors are those of request_error.h.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/json/limits.h"
#include "platform/json/request_error.h"
#include "platform/json/request_fields.h"
#include "platform/json/request_value.h"

namespace tunsel::platform::json {

enum class UnknownKeys : std::uint8_t {
  Skip,    // a key the record does not list is skipped with its value, however often
  Refuse,  // "unknown field `{key}`, expected {list of the record's keys}"
};

struct RecordField {
  std::string_view key;
  bool required = false;
};

struct RecordShape {
  std::string_view name;                // type errors expect "struct {name}"
  std::span<const RecordField> fields;  // declaration order: also the order of the array form
  UnknownKeys unknown_keys = UnknownKeys::Skip;
  bool array_form = true;  // whether the record may be written as an array
};

// Which fields of a record were present (by index into RecordShape::fields).
using PresentFields = std::bitset<kMaxRecordFields>;

// Called for each present field with its index and value; stores the value or fails.
using FieldReader = std::function<std::expected<void, ReadError>(std::size_t, const RequestValue&)>;

// Reads `value` as the record `shape`.
// Object form: members in text order; a listed key is handed to `read_field` (a second
// occurrence fails with "duplicate field `{key}`" before its value is looked at); unlisted
// keys are skipped or refused by `unknown_keys`. At the end the first required field (in
// declaration order) that is absent fails with "missing field `{key}`".
// Array form: element i is field i; when the array ends before a required field, "invalid
// length {i}, expected struct {name} with {n} elements" (i that field's index); more elements
// than fields, "invalid length {size}, expected fewer elements in array".
// Any other value: "invalid type: {found}, expected struct {name}".
// Null values are handed to `read_field` like any other (optional fields accept them).
std::expected<PresentFields, ReadError> read_record(const RequestValue& value,
                                                    const RecordShape& shape,
                                                    const FieldReader& read_field);

// ---- Record readers -------------------------------------------------------------------------

enum class Presence : std::uint8_t { Optional, Required };
inline constexpr Presence kRequired = Presence::Required;

// One key of a record reader and the member of `Record` it fills.
template <class Record>
class Field {
 public:
  using Store = std::function<std::expected<void, ReadError>(Record&, const RequestValue&)>;

  // Read by the reading the member's type implies.
  template <class Member>
  Field(std::string_view key, Member Record::*member, Presence presence = Presence::Optional)
      : key_{key, presence == Presence::Required}, store_(store_by(member, read_value<Member>)) {}

  // An enumeration (or an optional or list of one) named by its request texts, in the
  // enumeration's declaration order; `names` must outlive the reader (a constant table).
  template <class Member, std::size_t N>
  Field(std::string_view key, Member Record::*member, const std::array<std::string_view, N>& names,
        Presence presence = Presence::Optional)
      : key_{key, presence == Presence::Required},
        store_(store_by(
            member, [names = std::span<const std::string_view>(names)](const RequestValue& value) {
              return read_enum<ElementOf<Member>>(value, names);
            })) {}

  // Read by `reader` (const RequestValue& -> std::expected<T, ReadError>), where T is the
  // member's type or, for an optional or list member, its element type.
  template <class Member, class Reader>
  requires std::is_invocable_v<const Reader&, const RequestValue&> Field(
      std::string_view key, Member Record::*member, Reader reader,
      Presence presence = Presence::Optional)
      : key_{key, presence == Presence::Required}, store_(store_by(member, std::move(reader))) {}

  const RecordField& key() const { return key_; }
  const Store& store() const { return store_; }

 private:
  // The member's type, or the element type of an optional or list member.
  template <class Member>
  struct Element {
    using type = Member;
  };
  template <class T>
  struct Element<std::optional<T>> {
    using type = T;
  };
  template <class T>
  struct Element<std::vector<T>> {
    using type = T;
  };
  template <class Member>
  using ElementOf = typename Element<Member>::type;

  template <class Member, class Reader>
  static Store store_by(Member Record::*member, Reader reader) {
    return [member, reader = std::move(reader)](
               Record& record, const RequestValue& value) -> std::expected<void, ReadError> {
      auto read = read_member<Member>(value, reader);
      if (!read) return std::unexpected(std::move(read.error()));
      record.*member = std::move(*read);
      return {};
    };
  }

  template <class Member, class Reader>
  static std::expected<Member, ReadError> read_member(const RequestValue& value,
                                                      const Reader& reader) {
    using Read = typename std::invoke_result_t<const Reader&, const RequestValue&>::value_type;
    if constexpr (std::is_same_v<Read, Member>)
      return reader(value);
    else if constexpr (kIsOptional<Member>)
      return read_optional(value, reader);
    else
      return read_list(value, reader);
  }

  RecordField key_;
  Store store_;
};

// A record read by its fields, listed in declaration order (also the order of the array form).
// Messages and their places are those of read_record.
template <class Record>
class RecordReader {
 public:
  RecordReader(std::string_view name, std::initializer_list<Field<Record>> fields,
               UnknownKeys unknown_keys = UnknownKeys::Skip, bool array_form = true)
      : name_(name), unknown_keys_(unknown_keys), array_form_(array_form) {
    keys_.reserve(fields.size());
    stores_.reserve(fields.size());
    for (const Field<Record>& field : fields) {
      keys_.push_back(field.key());
      stores_.push_back(field.store());
    }
  }

  // Fields absent from the text keep the values a default-made Record gives them.
  std::expected<Record, ReadError> operator()(const RequestValue& value) const {
    Record record;
    const RecordShape shape{name_, keys_, unknown_keys_, array_form_};
    auto read = read_record(value, shape, [&](std::size_t index, const RequestValue& field) {
      return stores_[index](record, field);
    });
    if (!read) return std::unexpected(std::move(read.error()));
    return record;
  }

 private:
  std::string_view name_;
  std::vector<RecordField> keys_;
  std::vector<typename Field<Record>::Store> stores_;
  UnknownKeys unknown_keys_;
  bool array_form_;
};

}  // namespace tunsel::platform::json
