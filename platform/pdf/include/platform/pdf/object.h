// Read access to the objects of an opened PDF document.
//
// An `Object` is a counted handle to one object of the reader's object model (or to nothing,
// the null object); it keeps its document alive. Accessors resolve indirect references
// themselves, so `dict.get("Resources").get("Font")` follows references at every step.
// Accessors never fail: a wrong kind reads as null, nothing, 0 or empty. Only stream
// decoding can fail, and it returns an error value. A handle is used by one thread at a time,
// like its document.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pdf/error.h"
#include "platform/pdf/limits.h"

namespace tunsel::platform::pdf {

enum class ObjectKind : std::uint8_t { Null, Bool, Int, Real, Name, String, Array, Dict };

struct ObjectId {
  std::uint32_t number = 0;
  std::uint32_t generation = 0;
  friend bool operator==(const ObjectId&, const ObjectId&) = default;
};

class Object {
 public:
  Object() = default;
  ~Object();
  Object(const Object& other);
  Object& operator=(const Object& other);
  Object(Object&& other) noexcept;
  Object& operator=(Object&& other) noexcept;

  // The kind of the resolved object; a stream is a Dict (its dictionary) with is_stream().
  ObjectKind kind() const;
  bool is_null() const { return kind() == ObjectKind::Null; }
  bool is_bool() const { return kind() == ObjectKind::Bool; }
  bool is_int() const { return kind() == ObjectKind::Int; }
  bool is_number() const;
  bool is_name() const { return kind() == ObjectKind::Name; }
  bool is_string() const { return kind() == ObjectKind::String; }
  bool is_array() const { return kind() == ObjectKind::Array; }
  bool is_dict() const { return kind() == ObjectKind::Dict; }
  bool is_stream() const;
  // True when this handle itself is a reference ("12 0 R"), before resolution.
  bool is_reference() const;

  // The object this handle refers to, references followed (a broken reference gives null).
  // A reference to a stream stays a reference: stream data is found by object number.
  Object resolve() const;
  // The object number of a reference, or of an indirect object reached through one
  // (streams always have one); none for a direct object.
  std::optional<ObjectId> id() const;
  // Identity of the underlying resolved object, for caches (equal for the same object).
  const void* identity() const;
  // The identity of get(first).get(second), resolved, with no handle made on the way (null
  // when either entry is absent): a cache lookup by it costs the reader no reference counts.
  const void* identity_at(std::string_view first, std::string_view second) const;
  // A handle to the same object whose copies all share one reference to it. The reader counts
  // references to an object in 16 bits and keeps an object whose count passes 32,767 for good:
  // a holder that keeps one object in very many places (the pages of a tree listing one page
  // 50,000 times, the resources they all inherit) holds such a handle instead.
  Object shared() const;

  std::optional<bool> as_bool() const;
  // An integer object (a real gives none).
  std::optional<std::int64_t> as_int() const;
  // An integer or real object as a double.
  std::optional<double> as_number() const;
  // The name without its slash; none when not a name.
  std::optional<std::string> as_name() const;
  bool is_name(std::string_view name) const;
  // The bytes of a string object; none when not a string.
  std::optional<std::string> as_string() const;

  // Arrays and dictionaries: number of elements or entries; 0 for anything else.
  std::size_t size() const;
  // Array element i (null when out of range or not an array).
  Object at(std::size_t i) const;
  // An array's elements from `first` on as numbers and strings (anything else, or an
  // element that cannot be read, is Other), at most items.size() of them, with no handle made
  // for each; returns how many were written (0 when not an array). The bytes are the array's
  // own, valid while it lives unchanged.
  struct Item {
    enum class Kind : std::uint8_t { Other, Number, String };
    Kind kind = Kind::Other;
    double number = 0;
    std::string_view bytes;
  };
  std::size_t read_items(std::size_t first, std::span<Item> items) const;
  // Dictionary entry by key (null when absent or not a dictionary).
  Object get(std::string_view key) const;
  // Dictionary entries in the file's key order.
  std::string key_at(std::size_t i) const;
  Object value_at(std::size_t i) const;

  // The decoded data of a stream, failing with Limit when it would exceed `cap` bytes (the
  // data is never held beyond cap + one read chunk) and with Failed when it cannot be decoded.
  PdfResult<std::vector<std::uint8_t>> decode_stream(
      std::size_t cap = limits::kDefaultStreamCap) const;
  // The stream's bytes as stored in the file (filters not applied), with the same cap rule.
  PdfResult<std::vector<std::uint8_t>> raw_stream(
      std::size_t cap = limits::kDefaultStreamCap) const;
  // The same data appended to `out`, which is left as it was on failure: the reader writes
  // into `out` itself, so a caller gathering several streams into one buffer holds each byte
  // once.
  PdfStatus append_decoded_stream(std::string& out,
                                  std::size_t cap = limits::kDefaultStreamCap) const;
  PdfStatus append_raw_stream(std::string& out, std::size_t cap = limits::kDefaultStreamCap) const;

  // Internal: wraps a reader object (takes a new reference) and its owning document.
  static Object from_raw(void* raw, std::shared_ptr<const void> owner);
  void* raw() const { return raw_; }
  const std::shared_ptr<const void>& owner() const { return owner_; }

 private:
  void* raw_ = nullptr;                // the reader's object, one reference held
  std::shared_ptr<const void> owner_;  // keeps the document open while the handle lives
  // True when the one reference to raw_ is held by owner_'s shared holder (shared()), not by
  // this handle itself.
  bool shared_ = false;
};

}  // namespace tunsel::platform::pdf
