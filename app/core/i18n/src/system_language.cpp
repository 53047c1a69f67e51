/*
 * Turns the system's language preferences into one `Language`. The names are collected from
 * Windows or from environment variables as plain strings, and the first that maps to a known
 * language wins. A failed or empty query gives an empty list, which ends as English. The outcome
 * is kept in a static, so later changes to the system settings do not show in a running process.
 */
#include "tunsel-i18n/system_language.h"

#include <cstdlib>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace tunsel::i18n {
namespace {

// With `colon_list` the value is split at each colon, otherwise it is one entry. "::C:POSIX:"
// splits into "", "", "C", "POSIX" and "", so it adds nothing.
void add_entries(std::vector<std::string>& names, std::string_view value, bool colon_list) {
  while (true) {
    const std::size_t end = colon_list ? value.find(':') : std::string_view::npos;
    const std::string_view entry = value.substr(0, end);
    if (!entry.empty() && entry != "C" && entry != "POSIX") names.emplace_back(entry);
    // This exit comes after the add, so the last piece, which no colon follows, is still taken. It
    // must precede the next step: npos + 1 wraps to 0, which would remove nothing and loop
    // forever.
    if (end == std::string_view::npos) return;
    value.remove_prefix(end + 1);
  }
}

#ifdef _WIN32
// One name of the UTF-16 list as UTF-8; false when it is not valid UTF-16.
bool utf16_to_utf8(const wchar_t* begin, const wchar_t* end, std::string& out) {
  const int length = static_cast<int>(end - begin);
  // WideCharToMultiByte fails when given a length of 0, so an empty name is answered here as a
  // success.
  if (length == 0) return true;
  // The first call only measures. As the length is passed explicitly, no terminator is counted,
  // and `out` ends up holding exactly the name's bytes.
  const int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, begin, length, nullptr, 0,
                                       nullptr, nullptr);
  if (size <= 0) return false;
  out.resize(static_cast<std::size_t>(size));
  return WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, begin, length, out.data(), size,
                             nullptr, nullptr) == size;
}
#endif

}  // namespace

std::vector<std::string> preferred_languages_from_environment(const char* language,
                                                              const char* lc_all,
                                                              const char* lc_messages,
                                                              const char* lang) {
  std::vector<std::string> names;
  if (language != nullptr) add_entries(names, language, true);
  for (const char* value : {lc_all, lc_messages, lang}) {
    if (value != nullptr) add_entries(names, value, false);
  }
  return names;
}

std::vector<std::string> preferred_ui_languages() {
#ifdef _WIN32
  std::vector<std::string> names;
  ULONG count = 0;
  ULONG size = 0;
  // A null buffer asks for the needed size in wide characters, terminators included; the second
  // call fills the buffer.
  if (!GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, nullptr, &size) || size == 0) {
    return names;
  }
  std::wstring buffer(size, L'\0');
  if (!GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, buffer.data(), &size)) {
    return names;
  }
  const wchar_t* p = buffer.data();
  const wchar_t* const end = buffer.data() + buffer.size();
  // The names stand one after the other, each ended by a null, with an extra null closing the
  // list. A null where a name should start is therefore the end.
  while (p < end && *p != L'\0') {
    const wchar_t* stop = p;
    while (stop < end && *stop != L'\0') ++stop;
    std::string name;
    if (utf16_to_utf8(p, stop, name)) names.push_back(std::move(name));
    p = stop + 1;
  }
  return names;
#else
  return preferred_languages_from_environment(std::getenv("LANGUAGE"), std::getenv("LC_ALL"),
                                              std::getenv("LC_MESSAGES"), std::getenv("LANG"));
#endif
}

Language language_from_preferences(std::span<const std::string> names) {
  for (const std::string& name : names) {
    if (const std::optional<Language> language = language_from_tag(name)) return *language;
  }
  return Language::English;
}

Language detect_system_language() {
  // Function-local statics are initialised once, and other callers wait for the first.
  static const Language detected = language_from_preferences(preferred_ui_languages());
  return detected;
}

Language resolve_language(Language language) {
  return language == Language::System ? detect_system_language() : language;
}

}  // namespace tunsel::i18n
