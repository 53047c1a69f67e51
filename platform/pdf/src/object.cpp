/*
 * Wraps MuPDF object pointers in value handles and reads them inside guarded calls. A typical
 * query resolves the reference chain to a borrowed pointer, tests its kind under the guard, copies
 * the answer into a local preset to the failure value, and returns after the guard has ended. A
 * handle owns one counted reference, or, when shared_ is set, relies on the one SharedReference
 * holds; copying, moving and destroying all depend on that flag. Child handles copy owner_, which
 * keeps the document open for them too.
 */
#include "platform/pdf/object.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include <mupdf/pdf.h>

#include "guard.h"
#include "stream_read.h"

namespace tunsel::platform::pdf {
namespace {

pdf_obj* as_obj(void* raw) { return static_cast<pdf_obj*>(raw); }

// The resolved object, borrowed (no reference taken); null on any failure.
pdf_obj* resolved(void* raw) {
  // Stays null when the guarded call fails before assigning it, which callers read as a missing
  // object.
  pdf_obj* out = nullptr;
  if (raw == nullptr) return nullptr;
  detail::guarded_quiet(
      [&](fz_context* ctx) { out = pdf_resolve_indirect_chain(ctx, as_obj(raw)); });
  return out;
}

// `key` as the terminated name the reader looks entries up by; false for a key too long to be
// a name it holds.
bool as_key(std::string_view key, char (&out)[256]) {
  // The last byte is for the terminator: a key of 255 characters fits, one of 256 is refused. The
  // copy is needed because a string_view need not end in a zero byte.
  if (key.size() >= sizeof out) return false;
  std::memcpy(out, key.data(), key.size());
  out[key.size()] = '\0';
  return true;
}

// The one reference behind the copies of a shared handle; it keeps the document open and is
// given back before it.
struct SharedReference {
  void* raw = nullptr;
  std::shared_ptr<const void> owner;
  SharedReference(void* r, std::shared_ptr<const void> o) : raw(r), owner(std::move(o)) {
    detail::guarded_quiet([&](fz_context* ctx) { pdf_keep_obj(ctx, as_obj(raw)); });
  }
  // A copy would drop the same reference a second time when destroyed.
  SharedReference(const SharedReference&) = delete;
  SharedReference& operator=(const SharedReference&) = delete;
  // The body runs before the members are destroyed, so owner still holds the document during the
  // drop.
  ~SharedReference() {
    void* r = raw;
    detail::guarded_quiet([&](fz_context* ctx) { pdf_drop_obj(ctx, as_obj(r)); });
  }
};

// A shared handle took no reference of its own; dropping one here would give away the holder's
// while other copies still use it.
void drop_own_reference(void* raw, bool shared) {
  if (raw == nullptr || shared) return;
  detail::guarded_quiet([&](fz_context* ctx) { pdf_drop_obj(ctx, as_obj(raw)); });
}

}  // namespace

Object::~Object() { drop_own_reference(raw_, shared_); }

// A shared handle copies only the pointer: the copied owner_ keeps the holder, and so the object,
// alive. An unshared one takes a new MuPDF reference to match the drop in its destructor.
Object::Object(const Object& other) : raw_(nullptr), owner_(other.owner_), shared_(other.shared_) {
  void* raw = other.raw_;
  if (raw == nullptr) return;
  if (!shared_) detail::guarded_quiet([&](fz_context* ctx) { pdf_keep_obj(ctx, as_obj(raw)); });
  raw_ = raw;
}

Object& Object::operator=(const Object& other) {
  if (this != &other) {
    // The new reference is taken before the move drops the old one, so an object that both handles
    // point to keeps a nonzero count throughout.
    Object copy(other);
    *this = std::move(copy);
  }
  return *this;
}

Object::Object(Object&& other) noexcept
    : raw_(other.raw_), owner_(std::move(other.owner_)), shared_(other.shared_) {
  // With a null pointer the emptied handle's destructor drops nothing, and the reference is not
  // given back twice.
  other.raw_ = nullptr;
  other.shared_ = false;
}

Object& Object::operator=(Object&& other) noexcept {
  if (this != &other) {
    // Must come before owner_ is replaced: the old owner_ may be the last thing keeping open the
    // document this reference belongs to.
    drop_own_reference(raw_, shared_);
    raw_ = other.raw_;
    owner_ = std::move(other.owner_);
    shared_ = other.shared_;
    other.raw_ = nullptr;
    other.shared_ = false;
  }
  return *this;
}

// Takes a reference of its own to a borrowed pointer, so the caller keeps, and must still release,
// any reference it holds. Null gives an empty handle with no owner.
Object Object::from_raw(void* raw, std::shared_ptr<const void> owner) {
  Object out;
  if (raw == nullptr) return out;
  detail::guarded_quiet([&](fz_context* ctx) { pdf_keep_obj(ctx, as_obj(raw)); });
  out.raw_ = raw;
  out.owner_ = std::move(owner);
  return out;
}

// Moves reference counting from MuPDF to a shared_ptr. A handle with the only reference brings the
// count to 2 by calling this; ten copies of the result leave it at 2, and it returns to 1 when the
// last of them goes.
Object Object::shared() const {
  if (raw_ == nullptr || shared_) return *this;
  auto holder = std::make_shared<const SharedReference>(raw_, owner_);
  Object out;
  out.raw_ = raw_;
  // The holder's count keeps the reference; the pointer stays the document's, for the few
  // places that look at what owns a handle.
  out.owner_ = std::shared_ptr<const void>(holder, owner_.get());
  out.shared_ = true;
  return out;
}

// A stream comes out as Dict, since its resolved object is its dictionary; is_stream tells the two
// apart. Null also covers an empty handle and a failed resolution.
ObjectKind Object::kind() const {
  pdf_obj* o = resolved(raw_);
  if (o == nullptr) return ObjectKind::Null;
  ObjectKind kind = ObjectKind::Null;
  detail::guarded_quiet([&](fz_context* ctx) {
    if (pdf_is_bool(ctx, o))
      kind = ObjectKind::Bool;
    else if (pdf_is_int(ctx, o))
      kind = ObjectKind::Int;
    else if (pdf_is_real(ctx, o))
      kind = ObjectKind::Real;
    else if (pdf_is_name(ctx, o))
      kind = ObjectKind::Name;
    else if (pdf_is_string(ctx, o))
      kind = ObjectKind::String;
    else if (pdf_is_array(ctx, o))
      kind = ObjectKind::Array;
    else if (pdf_is_dict(ctx, o))
      kind = ObjectKind::Dict;
  });
  return kind;
}

bool Object::is_number() const {
  ObjectKind k = kind();
  return k == ObjectKind::Int || k == ObjectKind::Real;
}

bool Object::is_stream() const {
  if (raw_ == nullptr) return false;
  bool out = false;
  void* raw = raw_;
  // Asks about the unresolved pointer, because MuPDF knows a stream by its reference and not by
  // the dictionary behind it.
  detail::guarded_quiet([&](fz_context* ctx) { out = pdf_is_stream(ctx, as_obj(raw)) != 0; });
  return out;
}

bool Object::is_reference() const {
  if (raw_ == nullptr) return false;
  bool out = false;
  void* raw = raw_;
  detail::guarded_quiet([&](fz_context* ctx) { out = pdf_is_indirect(ctx, as_obj(raw)) != 0; });
  return out;
}

Object Object::resolve() const {
  // A stream keeps its reference: the reader opens stream data by object number.
  if (is_stream() && is_reference()) return *this;
  // The new handle takes its own reference, and is empty when the chain cannot be resolved.
  return from_raw(resolved(raw_), owner_);
}

// A reference such as 12 0 R gives its numbers directly. For a direct object the parent number is
// only a candidate: an array nested in object 12 also reports 12, but loading 12 yields the outer
// object, a different pointer, so the array has no id.
std::optional<ObjectId> Object::id() const {
  if (raw_ == nullptr) return std::nullopt;
  int num = 0;
  int gen = 0;
  void* raw = raw_;
  detail::guarded_quiet([&](fz_context* ctx) {
    pdf_obj* o = as_obj(raw);
    if (pdf_is_indirect(ctx, o)) {
      num = pdf_to_num(ctx, o);
      gen = pdf_to_gen(ctx, o);
    } else {
      num = pdf_obj_parent_num(ctx, o);
      gen = 0;
      // A direct object nested inside an indirect one reports its parent's number; only the
      // indirect object itself (a resolved reference) has an identity of its own.
      pdf_document* doc = pdf_get_bound_document(ctx, o);
      if (num > 0 && doc != nullptr) {
        pdf_obj* top = pdf_load_object(ctx, doc, num);
        if (top != o) num = 0;
        // pdf_load_object returns a reference the caller owns, so it is given back after the
        // pointer comparison.
        pdf_drop_obj(ctx, top);
      } else {
        num = 0;
      }
    }
  });
  // Object number 0 heads the free list and names no real object, so it can stand for no identity
  // here.
  if (num <= 0) return std::nullopt;
  return ObjectId{static_cast<std::uint32_t>(num), static_cast<std::uint32_t>(gen)};
}

// Handles that reach one object through different references give the same address. It is
// borrowed, meant for comparison.
const void* Object::identity() const { return resolved(raw_); }

// Follows two dictionary keys under one guard without making a handle, and so without counting a
// reference, for the steps between. A missing first entry passes through as null and ends in a
// null result.
const void* Object::identity_at(std::string_view first, std::string_view second) const {
  pdf_obj* o = resolved(raw_);
  char a[256];
  char b[256];
  if (o == nullptr || !as_key(first, a) || !as_key(second, b)) return nullptr;
  pdf_obj* out = nullptr;
  detail::guarded_quiet([&](fz_context* ctx) {
    pdf_obj* inner = pdf_resolve_indirect_chain(ctx, pdf_dict_gets(ctx, o, a));
    out = pdf_resolve_indirect_chain(ctx, pdf_dict_gets(ctx, inner, b));
  });
  return out;
}

std::optional<bool> Object::as_bool() const {
  pdf_obj* o = resolved(raw_);
  if (o == nullptr) return std::nullopt;
  int is = 0;
  int value = 0;
  detail::guarded_quiet([&](fz_context* ctx) {
    is = pdf_is_bool(ctx, o);
    // Converted only after the kind test, since pdf_to_bool gives 0 for other kinds and a wrong
    // type would read as false.
    if (is) value = pdf_to_bool(ctx, o);
  });
  if (!is) return std::nullopt;
  return value != 0;
}

// Accepts integers only: a real such as 3.0 gives nothing here and is read with as_number.
std::optional<std::int64_t> Object::as_int() const {
  pdf_obj* o = resolved(raw_);
  if (o == nullptr) return std::nullopt;
  int is = 0;
  int64_t value = 0;
  detail::guarded_quiet([&](fz_context* ctx) {
    is = pdf_is_int(ctx, o);
    if (is) value = pdf_to_int64(ctx, o);
  });
  if (!is) return std::nullopt;
  return value;
}

// Integers go through 64 bits and are exact as doubles up to 2^53. Reals arrive with the precision
// of MuPDF's float.
std::optional<double> Object::as_number() const {
  pdf_obj* o = resolved(raw_);
  if (o == nullptr) return std::nullopt;
  int is_int = 0;
  int is_real = 0;
  int64_t ivalue = 0;
  double rvalue = 0;
  detail::guarded_quiet([&](fz_context* ctx) {
    is_int = pdf_is_int(ctx, o);
    is_real = pdf_is_real(ctx, o);
    if (is_int) ivalue = pdf_to_int64(ctx, o);
    if (is_real) rvalue = pdf_to_real(ctx, o);
  });
  if (is_int) return static_cast<double>(ivalue);
  if (is_real) return rvalue;
  return std::nullopt;
}

std::optional<std::string> Object::as_name() const {
  pdf_obj* o = resolved(raw_);
  if (o == nullptr) return std::nullopt;
  const char* text = nullptr;
  detail::guarded_quiet([&](fz_context* ctx) {
    if (pdf_is_name(ctx, o)) text = pdf_to_name(ctx, o);
  });
  if (text == nullptr) return std::nullopt;
  // The text belongs to MuPDF's object, so it is copied before the handle can go away.
  return std::string(text);
}

bool Object::is_name(std::string_view name) const {
  auto n = as_name();
  return n && *n == name;
}

std::optional<std::string> Object::as_string() const {
  pdf_obj* o = resolved(raw_);
  if (o == nullptr) return std::nullopt;
  const char* data = nullptr;
  size_t len = 0;
  detail::guarded_quiet([&](fz_context* ctx) {
    if (pdf_is_string(ctx, o)) {
      data = pdf_to_str_buf(ctx, o);
      // The length is read separately because a PDF string may contain zero bytes, which would cut
      // a terminated copy short.
      len = pdf_to_str_len(ctx, o);
    }
  });
  if (data == nullptr) return std::nullopt;
  return std::string(data, len);
}

// Counts array elements or dictionary entries, so it bounds loops over at as well as over key_at
// and value_at. Other kinds give 0.
std::size_t Object::size() const {
  pdf_obj* o = resolved(raw_);
  if (o == nullptr) return 0;
  int n = 0;
  detail::guarded_quiet([&](fz_context* ctx) {
    if (pdf_is_array(ctx, o))
      n = pdf_array_len(ctx, o);
    else if (pdf_is_dict(ctx, o))
      n = pdf_dict_len(ctx, o);
  });
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

Object Object::at(std::size_t i) const {
  pdf_obj* o = resolved(raw_);
  // Checked before the narrowing below: an index of 2^32 would become 0 as an int and return the
  // first element.
  if (o == nullptr || i > static_cast<std::size_t>(INT32_MAX)) return {};
  pdf_obj* element = nullptr;
  const int index = static_cast<int>(i);
  detail::guarded_quiet([&](fz_context* ctx) {
    if (pdf_is_array(ctx, o)) element = pdf_array_get(ctx, o, index);
  });
  return from_raw(element, owner_);
}

// Reads a run of elements under one guard instead of making a handle for each. String items are
// views into MuPDF's memory, so they must not outlive the array. Entries past the returned count
// are left untouched.
std::size_t Object::read_items(std::size_t first, std::span<Item> items) const {
  pdf_obj* o = resolved(raw_);
  if (o == nullptr) return 0;
  std::size_t count = 0;
  detail::guarded_quiet([&](fz_context* ctx) {
    if (!pdf_is_array(ctx, o)) return;
    const auto length = static_cast<std::size_t>(std::max(pdf_array_len(ctx, o), 0));
    // With 10 elements, first 8 and room for 4, the count is 2; first 10 gives 0. Comparing first
    // keeps the unsigned subtraction from wrapping.
    count = first < length ? std::min(length - first, items.size()) : 0;
    for (std::size_t i = 0; i < count; ++i) {
      Item& item = items[i];
      item = Item{};
      // Each element on its own, as a handle to it would be: one that cannot be resolved is
      // Other, and the rest are still read.
      fz_try(ctx) {
        // No return, break or continue may leave an fz_try block, or MuPDF's exception stack is
        // left unbalanced.
        pdf_obj* e =
            pdf_resolve_indirect_chain(ctx, pdf_array_get(ctx, o, static_cast<int>(first + i)));
        if (pdf_is_string(ctx, e)) {
          item.kind = Item::Kind::String;
          item.bytes = std::string_view(pdf_to_str_buf(ctx, e), pdf_to_str_len(ctx, e));
        } else if (pdf_is_int(ctx, e)) {
          item.kind = Item::Kind::Number;
          item.number = static_cast<double>(pdf_to_int64(ctx, e));
        } else if (pdf_is_real(ctx, e)) {
          item.kind = Item::Kind::Number;
          item.number = pdf_to_real(ctx, e);
        }
      }
      // The kind may already be set when a later call throws, so the item is reset whole.
      fz_catch(ctx) { item = Item{}; }
    }
  });
  return count;
}

// The value is handed out unresolved, so is_reference and is_stream still work on it. A missing
// key, a non-dictionary and an overlong key all give an empty handle, which lets lookups be
// chained without checks between.
Object Object::get(std::string_view key) const {
  pdf_obj* o = resolved(raw_);
  char name[256];
  if (o == nullptr || !as_key(key, name)) return {};
  pdf_obj* value = nullptr;
  detail::guarded_quiet([&](fz_context* ctx) {
    if (pdf_is_dict(ctx, o)) value = pdf_dict_gets(ctx, o, name);
  });
  return from_raw(value, owner_);
}

// Index i names the same entry as value_at(i) as long as the dictionary is not changed between the
// calls.
std::string Object::key_at(std::size_t i) const {
  pdf_obj* o = resolved(raw_);
  if (o == nullptr || i > static_cast<std::size_t>(INT32_MAX)) return {};
  const char* text = nullptr;
  const int index = static_cast<int>(i);
  detail::guarded_quiet([&](fz_context* ctx) {
    if (pdf_is_dict(ctx, o)) text = pdf_to_name(ctx, pdf_dict_get_key(ctx, o, index));
  });
  return text != nullptr ? std::string(text) : std::string();
}

Object Object::value_at(std::size_t i) const {
  pdf_obj* o = resolved(raw_);
  if (o == nullptr || i > static_cast<std::size_t>(INT32_MAX)) return {};
  pdf_obj* value = nullptr;
  const int index = static_cast<int>(i);
  detail::guarded_quiet([&](fz_context* ctx) {
    if (pdf_is_dict(ctx, o)) value = pdf_dict_get_val(ctx, o, index);
  });
  return from_raw(value, owner_);
}

PdfResult<std::vector<std::uint8_t>> Object::decode_stream(std::size_t cap) const {
  // Passes the unresolved pointer, since stream data is opened by object number.
  return detail::read_stream(raw_, cap, /*decoded=*/true);
}

PdfResult<std::vector<std::uint8_t>> Object::raw_stream(std::size_t cap) const {
  return detail::read_stream(raw_, cap, /*decoded=*/false);
}

PdfStatus Object::append_decoded_stream(std::string& out, std::size_t cap) const {
  return detail::append_stream(raw_, cap, /*decoded=*/true, out);
}

PdfStatus Object::append_raw_stream(std::string& out, std::size_t cap) const {
  return detail::append_stream(raw_, cap, /*decoded=*/false, out);
}

}  // namespace tunsel::platform::pdf
