// A RegistryStore kept in a JSON file: one member per existing key below HKEY_CURRENT_USER,
// named by its backslash path ("Software\\Classes\\Tunsel.PDF" as JSON text), keys above it
// included, each an object of value name ("" = the unnamed value) to string. Key and value
// names compare without regard to ASCII case, as in the registry. Changes stay in memory
// until `save`.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "platform/json/json.h"
#include "platform/os/registry_store.h"

namespace tunsel::app {

class JsonRegistryStore final : public platform::os::RegistryStore {
 public:
  // A missing file is an empty store; a file that is not such an object is an error.
  static std::expected<JsonRegistryStore, std::string> open(const std::filesystem::path& path);

  std::expected<void, platform::os::RegistryError> set_string(std::string_view key,
                                                              std::string_view name,
                                                              std::string_view data) override;
  std::expected<std::string, platform::os::RegistryError> read_string(
      std::string_view key, std::string_view name) override;
  std::expected<void, platform::os::RegistryError> delete_value(std::string_view key,
                                                                std::string_view name) override;
  std::expected<void, platform::os::RegistryError> delete_tree(std::string_view key) override;

  // Writes the tree back, pretty-printed, through a temporary beside the file.
  std::expected<void, std::string> save() const;
  const platform::json::Json& tree() const { return tree_; }

 private:
  JsonRegistryStore(std::filesystem::path path, platform::json::Json tree)
      : path_(std::move(path)), tree_(std::move(tree)) {}
  platform::json::Json* find_key(std::string_view key);

  std::filesystem::path path_;
  platform::json::Json tree_;
};

}  // namespace tunsel::app
