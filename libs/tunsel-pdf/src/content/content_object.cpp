/*
 * Gives typed access to a content object's variant and treats a dictionary as a sequence of key
 * and value pairs in insertion order. Lookup, replacement and removal scan from the front and act
 * on the first matching key, so their cost grows with the number of entries.
 */
#include "tunsel-pdf/content/content_object.h"

#include <algorithm>
#include <iterator>

namespace tunsel::pdf {

const std::string* ContentObject::name() const {
  const auto* name = std::get_if<ContentName>(&value);
  return name ? &name->bytes : nullptr;
}

std::optional<double> ContentObject::number() const {
  if (const auto* i = std::get_if<std::int64_t>(&value)) return static_cast<double>(*i);
  if (const auto* r = std::get_if<float>(&value)) return static_cast<double>(*r);
  return std::nullopt;
}

std::string_view content_type_name(const ContentObject& object) {
  // The order must follow the alternatives of ContentObject::Value, since index() picks the name;
  // the assertion checks the count alone, so two swapped names would still compile.
  static constexpr std::string_view kNames[] = {"Null",   "Boolean",  "Integer", "Real",
                                                "Name",   "String",   "Array",   "Dictionary",
                                                "Stream", "Reference"};
  static_assert(std::size(kNames) == std::variant_size_v<ContentObject::Value>);
  return kNames[object.value.index()];
}

const ContentObject* find_entry(const ContentDict& dict, std::string_view key) {
  for (const ContentEntry& entry : dict) {
    if (entry.key == key) return &entry.value;
  }
  return nullptr;
}

ContentObject* find_entry(ContentDict& dict, std::string_view key) {
  for (ContentEntry& entry : dict) {
    if (entry.key == key) return &entry.value;
  }
  return nullptr;
}

void set_entry(ContentDict& dict, std::string_view key, ContentObject value) {
  // Replacing in place keeps the entry's position; only a new key goes to the end.
  if (ContentObject* existing = find_entry(dict, key)) {
    *existing = std::move(value);
    return;
  }
  dict.push_back(ContentEntry{std::string(key), std::move(value)});
}

bool remove_entry(ContentDict& dict, std::string_view key) {
  auto it = std::find_if(dict.begin(), dict.end(),
                         [key](const ContentEntry& entry) { return entry.key == key; });
  if (it == dict.end()) return false;
  // If the key occurs twice, the later entry becomes the one find_entry returns.
  dict.erase(it);
  return true;
}

}  // namespace tunsel::pdf
