/*
 * Keeps registry keys in one flat JSON object: each member name is a full backslash-separated key
 * path, and its member is an object of value names and data. open() loads and checks the file, the
 * other methods change or read the tree in memory, and save() writes it back, so changes not
 * followed by save() are lost. Keys and value names match without regard to ASCII case, while the
 * spelling first stored is kept.
 */
#include "tunsel-app/pdf_integration/json_registry_store.h"

#include <fstream>
#include <sstream>

#include "platform/json/writer.h"
#include "platform/os/atomic_file.h"

namespace tunsel::app {
namespace {

namespace os = platform::os;
using platform::json::Json;

// Folds only A to Z, so letters outside ASCII must match byte for byte.
bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// `key` itself or a key below it.
bool within(std::string_view candidate, std::string_view key) {
  return same_name(candidate, key) ||
         (candidate.size() > key.size() && candidate[key.size()] == '\\' &&
          same_name(candidate.substr(0, key.size()), key));
}

os::RegistryError not_found(std::string_view what) {
  return os::RegistryError{true, std::string(what) + " not found"};
}

// A linear scan, since the JSON object's own lookup is case-sensitive.
Json::iterator find_value(Json& values, std::string_view name) {
  for (auto it = values.begin(); it != values.end(); ++it) {
    if (same_name(it.key(), name)) return it;
  }
  return values.end();
}

}  // namespace

std::expected<JsonRegistryStore, std::string> JsonRegistryStore::open(
    const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::error_code error;
    // A missing file is an empty registry, while one that exists but cannot be opened is an error,
    // so a later save() does not replace its content.
    if (!std::filesystem::exists(path, error)) return JsonRegistryStore(path, Json::object());
    return std::unexpected("cannot read " + path.string());
  }
  std::stringstream text;
  text << in.rdbuf();
  // With exceptions off, malformed text, an empty file included, gives a discarded value that the
  // next test turns into an error.
  Json tree = Json::parse(text.str(), nullptr, false);
  if (tree.is_discarded() || !tree.is_object()) {
    return std::unexpected(path.string() + " is not a JSON object of registry keys");
  }
  // find_value() relies on every key holding an object; the data inside is checked later, by
  // read_string().
  for (const auto& [key, values] : tree.items()) {
    if (!values.is_object()) return std::unexpected("the key " + key + " is not an object");
  }
  return JsonRegistryStore(path, std::move(tree));
}

Json* JsonRegistryStore::find_key(std::string_view key) {
  for (auto it = tree_.begin(); it != tree_.end(); ++it) {
    if (same_name(it.key(), key)) return &it.value();
  }
  return nullptr;
}

std::expected<void, os::RegistryError> JsonRegistryStore::set_string(std::string_view key,
                                                                     std::string_view name,
                                                                     std::string_view data) {
  if (key.empty()) return std::unexpected(os::RegistryError{false, "an empty key name"});
  // Every key above `key` exists in a registry too.
  for (std::size_t cut = key.find('\\'); cut != std::string_view::npos;
       cut = key.find('\\', cut + 1)) {
    if (find_key(key.substr(0, cut)) == nullptr)
      tree_[std::string(key.substr(0, cut))] = Json::object();
  }
  Json* values = find_key(key);
  if (values == nullptr) values = &(tree_[std::string(key)] = Json::object());
  auto existing = find_value(*values, name);
  if (existing != values->end()) {
    // Assigning through the iterator keeps the stored spelling of the name and avoids a second
    // entry differing only in case.
    existing.value() = std::string(data);
  } else {
    (*values)[std::string(name)] = std::string(data);
  }
  return {};
}

std::expected<std::string, os::RegistryError> JsonRegistryStore::read_string(
    std::string_view key, std::string_view name) {
  Json* values = find_key(key);
  if (values == nullptr) return std::unexpected(not_found("the key"));
  auto it = find_value(*values, name);
  if (it == values->end()) return std::unexpected(not_found("the value"));
  if (!it.value().is_string()) {
    return std::unexpected(os::RegistryError{false, "the value is not a text"});
  }
  return it.value().get<std::string>();
}

std::expected<void, os::RegistryError> JsonRegistryStore::delete_value(std::string_view key,
                                                                       std::string_view name) {
  Json* values = find_key(key);
  if (values == nullptr) return std::unexpected(not_found("the key"));
  auto it = find_value(*values, name);
  if (it == values->end()) return std::unexpected(not_found("the value"));
  values->erase(it);
  return {};
}

std::expected<void, os::RegistryError> JsonRegistryStore::delete_tree(std::string_view key) {
  if (find_key(key) == nullptr) return std::unexpected(not_found("the key"));
  // Keys below this one are separate members of the flat tree, so the whole tree is scanned;
  // erase() returns the next valid iterator.
  for (auto it = tree_.begin(); it != tree_.end();) {
    if (within(it.key(), key)) {
      it = tree_.erase(it);
    } else {
      ++it;
    }
  }
  return {};
}

std::expected<void, std::string> JsonRegistryStore::save() const {
  const std::string text = platform::json::write_pretty(tree_) + "\n";
  auto written = os::write_file_atomically(path_, std::as_bytes(std::span(text)));
  if (!written) return std::unexpected(written.error().message);
  return {};
}

}  // namespace tunsel::app
