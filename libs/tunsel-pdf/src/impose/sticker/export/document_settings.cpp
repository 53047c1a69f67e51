/*
 * Carries two catalog settings of the source documents into the combined one: output intents and
 * optional content, the PDF's layers. The entries are first collected for each source under a
 * label, and merge_output_intents then writes both to the new catalog. Output intents come from
 * the first source that has any, with a warning for each later source whose intents differ, while
 * the layers of all sources are joined. References in the collected entries are followed in `doc`,
 * so they must already be valid there.
 */
#include "impose/sticker/export/document_settings.h"

#include <algorithm>

#include "platform/pdf/edit_object.h"
#include "tunsel-pdf/edit/object_lookup.h"
#include "tunsel-pdf/edit/page_tree.h"
#include "tunsel-pdf/limits.h"

namespace tunsel::pdf::impose {

using platform::pdf::EditDocument;
using platform::pdf::Object;

namespace {

// Bounds the recursion through nested direct arrays and dictionaries; values nested deeper than
// this count as unequal.
constexpr std::uint32_t kMaxEqualityDepth = 64;

bool equal_at(const Object& a, const Object& b, std::uint32_t depth) {
  if (depth > kMaxEqualityDepth) return false;
  // References are equal only when they name the same object; their targets are not compared. Two
  // layers with identical contents therefore stay distinct, and reference cycles cannot cause
  // endless recursion.
  if (a.is_reference() || b.is_reference()) {
    return a.is_reference() && b.is_reference() && a.id() == b.id();
  }
  if (a.kind() != b.kind()) return false;
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!equal_at(a.at(i), b.at(i), depth + 1)) return false;
    }
    return true;
  }
  if (a.is_dict()) {
    if (a.size() != b.size()) return false;
    // With equal sizes, finding each key of `a` in `b` is enough, so the keys of `b` need no pass
    // of their own.
    for (std::size_t i = 0; i < a.size(); ++i) {
      const std::string key = a.key_at(i);
      const Object other = b.get(key);
      if (other.is_null() && !a.value_at(i).is_null()) return false;
      if (!equal_at(a.value_at(i), other, depth + 1)) return false;
    }
    return true;
  }
  if (a.is_null()) return true;
  if (a.is_bool()) return a.as_bool() == b.as_bool();
  if (a.is_int()) return a.as_int() == b.as_int();
  if (a.is_name()) return a.as_name() == b.as_name();
  if (a.is_string()) return a.as_string() == b.as_string();
  return a.as_number() == b.as_number();
}

// As an array: a reference followed once; anything else gives no elements.
std::vector<Object> array_items(const EditDocument& doc, const std::optional<Object>& value) {
  std::vector<Object> out;
  if (!value) return out;
  auto target = follow_reference(doc, *value);
  if (!target || !target->is_array()) return out;
  out.reserve(target->size());
  for (std::size_t i = 0; i < target->size(); ++i) out.push_back(target->at(i));
  return out;
}

std::optional<Object> entry(const Object& dict, std::string_view key) {
  return dictionary_entry(dict, key);
}

// What decides whether two output intents are the same. Other entries of the dictionary are not
// compared, so a difference there raises no warning.
struct OutputIntentKey {
  std::optional<std::string> profile, s, condition;
  friend bool operator==(const OutputIntentKey&, const OutputIntentKey&) = default;
};

// Accepts a name or a string and gives its text alone, so a name and a string with the same text
// compare as equal.
std::optional<std::string> text_bytes(const EditDocument& doc, const std::optional<Object>& value) {
  if (!value) return std::nullopt;
  auto v = follow_reference(doc, *value);
  if (!v) return std::nullopt;
  if (auto name = v->as_name()) return name;
  return v->as_string();
}

// The profile's decoded data within the stream cap; its stored data when decoding fails; its
// object number when even that is past the cap, so two profiles too large to read compare by
// identity instead of being taken as equal.
std::optional<std::string> profile_bytes(const EditDocument& doc,
                                         const std::optional<Object>& value) {
  // Only a reference to a stream counts as a profile; any other value is treated like a missing
  // one.
  if (!value || !value->is_reference()) return std::nullopt;
  auto target = follow_reference(doc, *value);
  if (!target || !value->is_stream()) return std::nullopt;
  auto as_text = [](const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
  };
  if (auto decoded = value->decode_stream(limits::kMaxDecodedStreamBytes)) return as_text(*decoded);
  if (auto raw = value->raw_stream(limits::kMaxDecodedStreamBytes)) return as_text(*raw);
  const auto id = value->id();
  return "object " + std::to_string(id ? id->number : 0);
}

// The keys keep the order of the array, so the same intents listed in another order count as
// different. Items that do not resolve are left out.
std::vector<OutputIntentKey> intent_keys(const EditDocument& doc, const Object& intents) {
  std::vector<OutputIntentKey> keys;
  for (const Object& item : array_items(doc, intents)) {
    auto dict = resolve_object(doc, item);
    if (!dict) continue;
    keys.push_back({profile_bytes(doc, entry(*dict, "DestOutputProfile")),
                    text_bytes(doc, entry(*dict, "S")),
                    text_bytes(doc, entry(*dict, "OutputConditionIdentifier"))});
  }
  return keys;
}

// An item that cannot be copied is dropped and the rest are kept, so the result can be shorter
// than `items`.
Object array_of(const EditDocument& doc, const std::vector<Object>& items) {
  Object out = doc.new_array();
  for (const Object& item : items) {
    if (auto copied = copy_object(doc, item)) (void)platform::pdf::push_item(out, *copied);
  }
  return out;
}

std::optional<Object> value_copy(const EditDocument& doc, const std::optional<Object>& value) {
  if (!value) return std::nullopt;
  return resolved_copy(doc, *value);
}

// Joins the layer settings of all sources into one OCProperties entry. With several sources only
// the group list and a default configuration are rebuilt, from the Order, OFF, Locked, RBGroups
// and AS entries; other keys of the sources' dictionaries are not carried over.
void merge_optional_content(const EditDocument& doc, const Object& catalog,
                            const std::vector<SourceDocumentSettings>& settings) {
  std::vector<const SourceDocumentSettings*> with;
  for (const auto& s : settings) {
    if (s.oc_properties) with.push_back(&s);
  }
  if (with.empty()) return;
  // A single source needs no merging, so its dictionary is copied whole, with the keys that the
  // merge below would not carry over.
  if (with.size() == 1) {
    if (auto copied = copy_object(doc, *with.front()->oc_properties)) {
      (void)platform::pdf::set_entry(catalog, "OCProperties", *copied);
    }
    return;
  }
  struct Usage {
    Object event, category;
    std::vector<Object> ocgs;
  };
  std::vector<Object> ocgs, order, off, locked, rb_groups;
  std::vector<Usage> usages;
  auto contains = [](const std::vector<Object>& list, const Object& o) {
    return std::ranges::any_of(list, [&](const Object& x) { return pdf_objects_equal(x, o); });
  };
  for (const SourceDocumentSettings* s : with) {
    auto props = resolve_object(doc, *s->oc_properties);
    if (!props) continue;
    const std::vector<Object> groups = array_items(doc, entry(*props, "OCGs"));
    auto d_entry = entry(*props, "D");
    auto d = d_entry ? resolve_object(doc, *d_entry) : std::nullopt;
    // A source without a default configuration still has its groups listed. None of them goes into
    // OFF, so they stay visible.
    if (!d) {
      order.insert(order.end(), groups.begin(), groups.end());
      ocgs.insert(ocgs.end(), groups.begin(), groups.end());
      continue;
    }
    auto base = value_copy(doc, entry(*d, "BaseState"));
    // The merged configuration has no BaseState and so starts with all groups on. A source that
    // starts with all off is rewritten to match: groups 1, 2 and 3 with ON holding 2 put 1 and 3
    // into OFF.
    if (base && base->is_name("OFF")) {
      const std::vector<Object> on = array_items(doc, entry(*d, "ON"));
      for (const Object& g : groups) {
        if (!contains(on, g)) off.push_back(g);
      }
    } else {
      for (const Object& g : array_items(doc, entry(*d, "OFF"))) off.push_back(g);
    }
    const std::vector<Object> own_order = array_items(doc, entry(*d, "Order"));
    // Without an order of its own a source's groups are added as a flat list, so that viewers can
    // still show them.
    if (own_order.empty()) {
      order.insert(order.end(), groups.begin(), groups.end());
    } else {
      order.insert(order.end(), own_order.begin(), own_order.end());
    }
    for (const Object& g : array_items(doc, entry(*d, "Locked"))) locked.push_back(g);
    for (const Object& g : array_items(doc, entry(*d, "RBGroups"))) rb_groups.push_back(g);
    // Usage entries with the same Event and Category are joined into one that holds the groups of
    // all of them. The categories are compared as arrays, so their order matters.
    for (const Object& item : array_items(doc, entry(*d, "AS"))) {
      auto as = resolve_object(doc, item);
      if (!as) continue;
      auto event = value_copy(doc, entry(*as, "Event"));
      auto category = value_copy(doc, entry(*as, "Category"));
      if (!event || !category || event->is_null() || category->is_null()) continue;
      std::vector<Object> list = array_items(doc, entry(*as, "OCGs"));
      auto match = std::ranges::find_if(usages, [&](const Usage& u) {
        return pdf_objects_equal(u.event, *event) && pdf_objects_equal(u.category, *category);
      });
      if (match != usages.end()) {
        match->ocgs.insert(match->ocgs.end(), list.begin(), list.end());
      } else {
        usages.push_back({*event, *category, std::move(list)});
      }
    }
    ocgs.insert(ocgs.end(), groups.begin(), groups.end());
  }
  // When no source lists a group, nothing is written and the catalog is left as it was.
  if (ocgs.empty()) return;
  Object d = doc.new_dict();
  (void)platform::pdf::set_entry(d, "Order", array_of(doc, order));
  (void)platform::pdf::set_entry(d, "OFF", array_of(doc, off));
  // Order and OFF are written even when empty, while Locked, RBGroups and AS appear only when a
  // source gave something for them.
  if (!locked.empty()) (void)platform::pdf::set_entry(d, "Locked", array_of(doc, locked));
  if (!rb_groups.empty()) (void)platform::pdf::set_entry(d, "RBGroups", array_of(doc, rb_groups));
  if (!usages.empty()) {
    Object list = doc.new_array();
    for (const Usage& u : usages) {
      Object item = doc.new_dict();
      if (auto e = copy_object(doc, u.event)) (void)platform::pdf::set_entry(item, "Event", *e);
      if (auto c = copy_object(doc, u.category)) {
        (void)platform::pdf::set_entry(item, "Category", *c);
      }
      (void)platform::pdf::set_entry(item, "OCGs", array_of(doc, u.ocgs));
      (void)platform::pdf::push_item(list, item);
    }
    (void)platform::pdf::set_entry(d, "AS", list);
  }
  Object props = doc.new_dict();
  (void)platform::pdf::set_entry(props, "OCGs", array_of(doc, ocgs));
  (void)platform::pdf::set_entry(props, "D", d);
  (void)platform::pdf::set_entry(catalog, "OCProperties", props);
}

}  // namespace

bool pdf_objects_equal(const Object& a, const Object& b) { return equal_at(a, b, 0); }

// Collects the layer settings as well as the output intents. Without a catalog only the label is
// set, and both merges pass over such an entry.
SourceDocumentSettings copy_source_output_intents(const std::optional<Object>& catalog,
                                                  std::string_view label) {
  SourceDocumentSettings out;
  out.label = std::string(label);
  if (!catalog) return out;
  out.oc_properties = dictionary_entry(*catalog, "OCProperties");
  out.output_intents = dictionary_entry(*catalog, "OutputIntents");
  return out;
}

// Must be given the settings in the order that sets priority, since the first source with output
// intents decides which are kept. Sources without any are skipped and raise no warning.
void merge_output_intents(const EditDocument& doc, const Object& catalog,
                          const std::vector<SourceDocumentSettings>& settings,
                          std::vector<StickerWarning>& warnings) {
  auto first =
      std::ranges::find_if(settings, [](const auto& s) { return s.output_intents.has_value(); });
  if (first != settings.end()) {
    const std::vector<OutputIntentKey> keys = intent_keys(doc, *first->output_intents);
    for (auto it = std::next(first); it != settings.end(); ++it) {
      if (!it->output_intents) continue;
      if (intent_keys(doc, *it->output_intents) != keys) {
        push_sticker_warning(
            warnings, make_sticker_warning("impose.warnings.outputIntentsDiffer", it->label));
      }
    }
    if (auto copied = copy_object(doc, *first->output_intents)) {
      (void)platform::pdf::set_entry(catalog, "OutputIntents", *copied);
    }
  }
  // Runs whether or not any source had output intents, since layers do not depend on them.
  merge_optional_content(doc, catalog, settings);
}

}  // namespace tunsel::pdf::impose
