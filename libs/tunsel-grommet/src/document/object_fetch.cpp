/*
 * Turns an object number and generation into a parsed PDF object, and a stream object into checked
 * data bounds, filters and parameters. Values pass from the xref lookup to either a direct read at
 * a file offset or a read from an object stream, and end up behind shared pointers in the
 * document's resolved cache. The resolve functions follow chains of references on top of that
 * fetch, treating a missing object as null. Stream reading comes last: it needs the fetched
 * dictionary, then the length, then the end marker. Lookups and nested stream reads share counters
 * and flags kept on the document.
 */
#include "tunsel-grommet/strict/object_fetch.h"

#include <cstdlib>
#include <limits>

#include <fmt/format.h>

#include "tunsel-grommet/limits.h"
#include "xref/objstm.h"

namespace tunsel::grommet {
namespace {

StrictError unsupported(std::string message) {
  return StrictError::unsupported_structure(std::move(message));
}

// Rough bytes an object holds in memory; the resolved cache weighs its entries with it.
std::uint64_t object_cost(const PdfObject& root) {
  std::uint64_t cost = 0;
  // An explicit stack replaces recursion, so a deeply nested object cannot exhaust the call stack.
  // An array of two integers costs three times sizeof(PdfObject): one for the array and one for
  // each element.
  std::vector<const PdfObject*> stack{&root};
  while (!stack.empty()) {
    const PdfObject* o = stack.back();
    stack.pop_back();
    cost += sizeof(PdfObject);
    if (const auto* a = o->as_array()) {
      for (const auto& e : *a) stack.push_back(&e);
    } else if (const auto* d = o->as_dict()) {
      for (const auto& e : *d) {
        cost += sizeof(DictEntry) + e.key.size() + e.raw_value.size();
        stack.push_back(&e.value);
      }
    } else if (const auto* n = o->as_name()) {
      cost += n->bytes.size();
    } else if (const auto* s = o->as_string()) {
      cost += s->bytes.size();
    }
  }
  return cost;
}

}  // namespace

// Takes one level of nesting and hands back a guard whose destructor returns it. On refusal the
// counter is left untouched, so a failed enter needs no cleanup.
Strict<NestedRead> NestedRead::enter(StrictDocument& document) {
  if (document.nested_reads + 1 > limits::kMaxNestedReads) {
    return std::unexpected(unsupported("object references nest too deep (indirect /Length loop?)"));
  }
  ++document.nested_reads;
  return NestedRead(document);
}

NestedRead::~NestedRead() {
  if (document_ != nullptr && document_->nested_reads > 0) --document_->nested_reads;
}

// Three outcomes stay distinct: an error when the lookup fails, an empty optional when no section
// lists the number, and otherwise a copy of the entry. The copy lets callers keep it without
// holding on to the chain.
Strict<std::optional<XrefEntry>> lookup_xref_entry(StrictDocument& document, std::uint32_t number) {
  if (document.chain_borrowed) std::abort();  // a nested borrow is a programming error
  document.chain_borrowed = true;
  auto found = lookup_object(document.chain, document.cache(), number);
  // Cleared before the error check below; an early return with the flag still set would make the
  // next lookup abort.
  document.chain_borrowed = false;
  if (!found) return std::unexpected(found.error());
  if (!*found) return std::optional<XrefEntry>();
  return std::optional<XrefEntry>((*found)->second);
}

// An empty optional means the object does not exist: its number is unlisted, its entry is free, or
// its generation differs. Callers read that as null, while an error means the file could not be
// read as the xref promises.
Strict<std::optional<FetchedObject>> fetch_xref_object(StrictDocument& document,
                                                       std::uint32_t number,
                                                       std::uint16_t generation) {
  const ObjRef ref{number, generation};
  if (auto cached = document.resolved.find(ref)) return std::optional<FetchedObject>(*cached);

  auto entry = lookup_xref_entry(document, number);
  if (!entry) return std::unexpected(entry.error());
  if (!*entry || (*entry)->type == XrefEntry::Type::Free) return std::optional<FetchedObject>();
  const XrefEntry& e = **entry;
  FetchedObject fetched;
  fetched.number = number;
  if (e.type == XrefEntry::Type::InUse) {
    if (e.generation != generation) return std::optional<FetchedObject>();
    // Xref offsets count from base, so the sum is tested before it is formed. With a base of 10,
    // an offset within 9 of the 64-bit maximum would wrap round to a small position and read the
    // wrong bytes.
    if (e.offset > std::numeric_limits<std::uint64_t>::max() - document.base) {
      return std::unexpected(
          unsupported(fmt::format("offset {} of {} is too large", e.offset, ref.text())));
    }
    const std::uint64_t at = e.offset + document.base;
    auto object = read_object_at(document.cache(), at);
    if (!object) {
      // Only structural errors gain the object's name and offset. Other kinds go up unchanged so
      // that callers can still tell them apart.
      if (object.error().kind == StrictErrorKind::UnsupportedStructure) {
        return std::unexpected(unsupported(
            fmt::format("{} at offset {}: {}", ref.text(), e.offset, object.error().message)));
      }
      return std::unexpected(object.error());
    }
    // The header found at the offset must carry the number and generation asked for; otherwise a
    // stale offset would return another object's value under this reference.
    if (object->number != number || object->generation != generation) {
      return std::unexpected(
          unsupported(fmt::format("the xref offset {} of {} points at {} {} obj", e.offset,
                                  ref.text(), object->number, object->generation)));
    }
    fetched.generation = generation;
    fetched.location.offset = at;
    // end_or_data_start is relative to the object's own start: an object at 1000 with a value of
    // 60 gives 1060. For a stream that is where the data begins, so this end is provisional until
    // resolve_stream_length replaces it.
    fetched.location.end = at + object->end_or_data_start;
    if (object->is_stream) fetched.stream_data_start = at + object->end_or_data_start;
    fetched.value = std::make_shared<const PdfObject>(std::move(object->value));
  } else {
    // Objects inside an object stream have generation 0 by definition, so a request for another
    // generation finds nothing.
    if (generation != 0) return std::optional<FetchedObject>();
    auto value = read_compressed_object(document, number, e.stream, e.index);
    if (!value) return std::unexpected(value.error());
    fetched.generation = 0;
    fetched.location.in_object_stream = true;
    fetched.location.stream = e.stream;
    fetched.location.index = static_cast<std::uint32_t>(e.index);
    fetched.value = std::make_shared<const PdfObject>(std::move(*value));
  }
  // Objects with stream data stay out of the cache and are parsed again on each fetch. The cached
  // record shares its value pointer with the returned one, so the object tree is not duplicated.
  if (!fetched.stream_data_start) {
    document.resolved.insert(ref, std::make_shared<const FetchedObject>(fetched),
                             object_cost(*fetched.value));
  }
  return std::optional<FetchedObject>(std::move(fetched));
}

// Follows a single reference only: if the fetched object is itself a reference, that reference is
// returned. A missing object becomes null.
Strict<PdfObject> fetch_object_value(StrictDocument& document, std::uint32_t number,
                                     std::uint16_t generation) {
  auto fetched = fetch_xref_object(document, number, generation);
  if (!fetched) return std::unexpected(fetched.error());
  if (!*fetched) return PdfObject(PdfNull{});
  return *(*fetched)->value;
}

// Follows references until a value that is not one, sharing the fetched object instead of copying
// it. A direct value is copied into a new shared object, so the result does not depend on the
// caller's lifetime.
Strict<SharedObject> resolve_shared(StrictDocument& document, const PdfObject& value) {
  const ObjRef* ref = value.as_ref();
  if (ref == nullptr) return std::make_shared<const PdfObject>(value);
  SharedObject current;
  std::uint32_t steps = 0;
  while (ref != nullptr) {
    // Tested before each fetch, so exactly kMaxReferenceSteps fetches are possible. A loop such as
    // 5 to 6 and back to 5 ends here.
    if (steps == limits::kMaxReferenceSteps) {
      return std::unexpected(unsupported("a reference chain is longer than 32 steps"));
    }
    ++steps;
    auto fetched = fetch_xref_object(document, ref->num, ref->generation);
    if (!fetched) return std::unexpected(fetched.error());
    if (!*fetched) return std::make_shared<const PdfObject>(PdfNull{});
    // ref points into the object held by current, so it is dangling once current is replaced and
    // must be reassigned at once.
    current = (*fetched)->value;
    ref = current->as_ref();
  }
  return current;
}

Strict<PdfObject> resolve_reference(StrictDocument& document, const PdfObject& value) {
  if (value.as_ref() == nullptr) return value;
  auto shared = resolve_shared(document, value);
  if (!shared) return std::unexpected(shared.error());
  return **shared;
}

// Returns the filter names in the order the dictionary lists them. A missing or null /Filter and
// an empty array all give an empty list; the names themselves are not compared with known filters.
Strict<std::vector<Bytes>> check_stream_filters(StrictDocument& document, const PdfDict& dict) {
  std::vector<Bytes> names;
  const PdfObject* filter = dict_get(dict, "Filter");
  if (filter == nullptr) return names;
  auto value = resolve_shared(document, *filter);
  if (!value) return std::unexpected(value.error());
  if ((*value)->is_null()) return names;
  if (const auto* name = (*value)->as_name()) {
    names.push_back(name->bytes);
    return names;
  }
  if (const auto* array = (*value)->as_array()) {
    for (const auto& element : *array) {
      auto resolved = resolve_shared(document, element);
      if (!resolved) return std::unexpected(resolved.error());
      const auto* name = (*resolved)->as_name();
      if (name == nullptr) {
        return std::unexpected(
            unsupported(fmt::format("a /Filter entry is a {}", type_name(**resolved))));
      }
      names.push_back(name->bytes);
    }
    return names;
  }
  return std::unexpected(unsupported(fmt::format("/Filter is a {}", type_name(**value))));
}

namespace {

// Works on a copy and replaces only the top-level values that are references. References deeper
// inside an array or dictionary stay as they are.
Strict<PdfDict> prepare_decode_parms(StrictDocument& document, const PdfDict& dict) {
  PdfDict out = dict;
  for (auto& entry : out) {
    if (const ObjRef* ref = entry.value.as_ref()) {
      auto value = fetch_object_value(document, ref->num, ref->generation);
      if (!value) return std::unexpected(value.error());
      entry.value = std::move(*value);
    }
  }
  return out;
}

}  // namespace

// Keeps one slot per array element so that positions still line up with the filter list: [null
// <<...>>] gives an empty slot and then a dictionary. A lone dictionary gives one slot, and a
// missing or null entry gives none.
Strict<std::vector<std::optional<PdfDict>>> read_stream_decode_parms(StrictDocument& document,
                                                                     const PdfDict& dict) {
  std::vector<std::optional<PdfDict>> out;
  const PdfObject* parms = dict_get(dict, "DecodeParms");
  if (parms == nullptr) return out;
  auto value = resolve_shared(document, *parms);
  if (!value) return std::unexpected(value.error());
  if (const auto* array = (*value)->as_array()) {
    for (const auto& element : *array) {
      auto resolved = resolve_shared(document, element);
      if (!resolved) return std::unexpected(resolved.error());
      if ((*resolved)->is_null()) {
        out.emplace_back(std::nullopt);
      } else if (const auto* d = (*resolved)->as_dict()) {
        auto prepared = prepare_decode_parms(document, *d);
        if (!prepared) return std::unexpected(prepared.error());
        out.emplace_back(std::move(*prepared));
      } else {
        return std::unexpected(
            unsupported(fmt::format("a /DecodeParms entry is a {}", type_name(**resolved))));
      }
    }
    return out;
  }
  if ((*value)->is_null()) return out;
  if (const auto* d = (*value)->as_dict()) {
    auto prepared = prepare_decode_parms(document, *d);
    if (!prepared) return std::unexpected(prepared.error());
    out.emplace_back(std::move(*prepared));
    return out;
  }
  return std::unexpected(
      unsupported(fmt::format("a /DecodeParms entry is a {}", type_name(**value))));
}

// A missing object returns the default result, and an object without stream data is handed back as
// NotAStream. Everything after that applies to streams, and any bad part fails the whole read.
Strict<StreamReadResult> resolve_stream_length(StrictDocument& document, std::uint32_t number,
                                               std::uint16_t generation) {
  const ObjRef ref{number, generation};
  StreamReadResult result;
  auto fetched = fetch_xref_object(document, number, generation);
  if (!fetched) return std::unexpected(fetched.error());
  if (!*fetched) return result;
  if (!(*fetched)->stream_data_start) {
    result.kind = StreamReadResult::Kind::NotAStream;
    result.object = std::move(**fetched);
    return result;
  }
  const PdfDict* dict = (*fetched)->value->as_dict();
  if (dict == nullptr) {
    return std::unexpected(
        unsupported(fmt::format("{} has stream data but no dictionary", ref.text())));
  }
  // Lives until the function returns, so a stream read started by the length, filter or parameter
  // lookups below counts as one level deeper.
  auto guard = NestedRead::enter(document);
  if (!guard) return std::unexpected(guard.error());
  std::uint64_t length = 0;
  const PdfObject* length_value = dict_get(*dict, "Length");
  // A direct negative integer matches neither this branch nor the reference branch, and ends in
  // the "no valid /Length" error.
  if (length_value != nullptr && length_value->as_integer() != nullptr &&
      *length_value->as_integer() >= 0) {
    length = static_cast<std::uint64_t>(*length_value->as_integer());
  } else if (length_value != nullptr && length_value->as_ref() != nullptr) {
    const ObjRef* lref = length_value->as_ref();
    // One step only, so a /Length that refers to another reference is refused as a non-integer.
    auto target = fetch_object_value(document, lref->num, lref->generation);
    if (!target) return std::unexpected(target.error());
    if (target->as_integer() == nullptr || *target->as_integer() < 0) {
      return std::unexpected(
          unsupported(fmt::format("the /Length of {} is a {}", ref.text(), type_name(*target))));
    }
    length = static_cast<std::uint64_t>(*target->as_integer());
  } else {
    return std::unexpected(unsupported(fmt::format("{} has no valid /Length", ref.text())));
  }
  const std::uint64_t start = *(*fetched)->stream_data_start;
  // The first test keeps start + length from wrapping before the second one uses it. In a
  // 1000-byte file with data at 900, a length of 100 passes and 101 fails.
  if (start > std::numeric_limits<std::uint64_t>::max() - length ||
      start + length > document.length()) {
    return std::unexpected(
        unsupported(fmt::format("the data of {} runs past the end of the file", ref.text())));
  }
  auto end = read_stream_end(document.cache(), start + length);
  if (!end) return std::unexpected(end.error());
  auto filters = check_stream_filters(document, *dict);
  if (!filters) return std::unexpected(filters.error());
  auto parms = read_stream_decode_parms(document, *dict);
  if (!parms) return std::unexpected(parms.error());
  result.kind = StreamReadResult::Kind::Stream;
  // dict points into the shared value, not into the record, and its last use is above. Moving the
  // record hands over that value, and the provisional end is then overwritten with the one found
  // after the data.
  result.stream.object = std::move(**fetched);
  result.stream.object.location.end = *end;
  result.stream.data_offset = start;
  result.stream.data_length = length;
  result.stream.filters = std::move(*filters);
  result.stream.decode_parms = std::move(*parms);
  return result;
}

}  // namespace tunsel::grommet
