// A store of keys and string values laid out like the per-user part of the Windows registry
// (HKEY_CURRENT_USER): keys named by backslash paths ("Software\Classes\.pdf"), each with
// named string values, "" naming the key's unnamed value. The Windows implementation is the
// registry itself; tests and other systems use a file that holds the same tree.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace tunsel::platform::os {

struct RegistryError {
  bool not_found = false;  // a missing key or value; every other failure is false
  std::string message;     // the system's text
};

class RegistryStore {
 public:
  virtual ~RegistryStore() = default;

  // Creates `key` and every missing key above it (opening what exists), then sets the value.
  virtual std::expected<void, RegistryError> set_string(std::string_view key, std::string_view name,
                                                        std::string_view data) = 0;
  // A string value; not_found for a missing key or value; an error for a value that is not
  // a string.
  virtual std::expected<std::string, RegistryError> read_string(std::string_view key,
                                                                std::string_view name) = 0;
  virtual std::expected<void, RegistryError> delete_value(std::string_view key,
                                                          std::string_view name) = 0;
  // Deletes `key` with its values and every key below it.
  virtual std::expected<void, RegistryError> delete_tree(std::string_view key) = 0;
};

// HKEY_CURRENT_USER on Windows; null on systems without a registry.
std::unique_ptr<RegistryStore> open_current_user_registry();

}  // namespace tunsel::platform::os
