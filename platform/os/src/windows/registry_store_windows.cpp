/*
 * Stores and reads text values below the current user's registry key, behind the platform-neutral
 * RegistryStore interface. Each method converts its UTF-8 arguments to wide text, works by path
 * from the user's root, and turns a failed status into a RegistryError. No key stays open between
 * calls, so the store object itself holds no state.
 */
#ifdef _WIN32
#include <vector>

#include <windows.h>

#include "platform/os/registry_store.h"
#include "windows/windows_text.h"

namespace tunsel::platform::os {
namespace {

// The registry functions return their status directly, so GetLastError plays no part. The flag is
// true when the key or the value does not exist.
RegistryError registry_error(LSTATUS status) {
  return RegistryError{status == ERROR_FILE_NOT_FOUND || status == ERROR_PATH_NOT_FOUND,
                       windows::error_message(static_cast<unsigned long>(status))};
}

// Closes an opened key on every return path. Copying is forbidden because two copies would close
// the same key twice.
class KeyHandle {
 public:
  KeyHandle() = default;
  explicit KeyHandle(HKEY key) : key_(key) {}
  KeyHandle(const KeyHandle&) = delete;
  KeyHandle& operator=(const KeyHandle&) = delete;
  ~KeyHandle() {
    if (key_ != nullptr) RegCloseKey(key_);
  }
  // Meant for an empty handle: the address is written to directly, so a key already held would be
  // lost without being closed.
  HKEY* out() { return &key_; }
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

class CurrentUserRegistry final : public RegistryStore {
 public:
  std::expected<void, RegistryError> set_string(std::string_view key, std::string_view name,
                                                std::string_view data) override {
    KeyHandle handle;
    const std::wstring path = windows::wide_from_utf8(key);
    // Opens the key if it exists and otherwise creates it, along with missing parents. The
    // non-volatile option keeps it across restarts.
    LSTATUS status =
        RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, handle.out(), nullptr);
    if (status != ERROR_SUCCESS) return std::unexpected(registry_error(status));
    const std::wstring value_name = windows::wide_from_utf8(name);
    const std::wstring value = windows::wide_from_utf8(data);
    // A null name selects the key's default value. The length is in bytes and includes the
    // terminator: "ab" gives (2 + 1) * 2 = 6.
    status = RegSetValueExW(handle.get(), value_name.empty() ? nullptr : value_name.c_str(), 0,
                            REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                            static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    if (status != ERROR_SUCCESS) return std::unexpected(registry_error(status));
    return {};
  }

  std::expected<std::string, RegistryError> read_string(std::string_view key,
                                                        std::string_view name) override {
    KeyHandle handle;
    const std::wstring path = windows::wide_from_utf8(key);
    LSTATUS status = RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, handle.out());
    if (status != ERROR_SUCCESS) return std::unexpected(registry_error(status));
    const std::wstring value_name = windows::wide_from_utf8(name);
    std::vector<BYTE> buffer(2048);
    for (;;) {
      DWORD type = 0;
      DWORD size = static_cast<DWORD>(buffer.size());
      status = RegQueryValueExW(handle.get(), value_name.empty() ? nullptr : value_name.c_str(),
                                nullptr, &type, buffer.data(), &size);
      // The call has put the needed byte count in size, so the next round normally fits. It is a
      // loop because the value may grow between two calls.
      if (status == ERROR_MORE_DATA) {
        buffer.resize(size);
        continue;
      }
      if (status != ERROR_SUCCESS) return std::unexpected(registry_error(status));
      // Both kinds hold text; variables such as %PATH% in an expandable one are returned as
      // written, not replaced.
      if (type != REG_SZ && type != REG_EXPAND_SZ) {
        return std::unexpected(RegistryError{false, "the value is not a text"});
      }
      // The size comes back in bytes, so 6 bytes make 3 characters. Stored text may end with no
      // terminator, one or several, so the length is trusted first and trailing zeros are stripped
      // after it.
      std::wstring text(reinterpret_cast<const wchar_t*>(buffer.data()), size / sizeof(wchar_t));
      while (!text.empty() && text.back() == L'\0') text.pop_back();
      return windows::utf8_from_wide(text);
    }
  }

  std::expected<void, RegistryError> delete_value(std::string_view key,
                                                  std::string_view name) override {
    KeyHandle handle;
    const std::wstring path = windows::wide_from_utf8(key);
    // Deleting a value needs only the right to set values. The key is opened, not created, so a
    // missing key is reported as an error.
    LSTATUS status = RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_SET_VALUE, handle.out());
    if (status != ERROR_SUCCESS) return std::unexpected(registry_error(status));
    const std::wstring value_name = windows::wide_from_utf8(name);
    status = RegDeleteValueW(handle.get(), value_name.c_str());
    if (status != ERROR_SUCCESS) return std::unexpected(registry_error(status));
    return {};
  }

  std::expected<void, RegistryError> delete_tree(std::string_view key) override {
    const std::wstring path = windows::wide_from_utf8(key);
    const LSTATUS status = RegDeleteTreeW(HKEY_CURRENT_USER, path.c_str());
    if (status != ERROR_SUCCESS) return std::unexpected(registry_error(status));
    // RegDeleteTreeW empties the key; the key itself goes separately.
    const LSTATUS removed = RegDeleteKeyW(HKEY_CURRENT_USER, path.c_str());
    if (removed != ERROR_SUCCESS) return std::unexpected(registry_error(removed));
    return {};
  }
};

}  // namespace

// The result is never null on this side, and no key is opened until a method is called.
std::unique_ptr<RegistryStore> open_current_user_registry() {
  return std::make_unique<CurrentUserRegistry>();
}

}  // namespace tunsel::platform::os
#endif
