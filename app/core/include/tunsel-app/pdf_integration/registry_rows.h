// The per-user registration that offers the program for PDF files on Windows: the "Open
// with" list, the program's own context-menu entry and the default-app candidates. The rows
// are data, so that any RegistryStore can receive them.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tunsel-app/ui_text.h"

namespace tunsel::app {

struct RegistryRow {
  std::string key;   // below HKEY_CURRENT_USER, "Software\..."
  std::string name;  // "" = the key's unnamed value
  std::string data;
};

inline constexpr std::string_view kProgramId = "Tunsel.PDF";
inline constexpr std::string_view kUserChoiceKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.pdf\\UserChoice";

// The 17 rows in the order they are written, with the texts in `language` (not System) and
// `program` in the command and the icon.
std::vector<RegistryRow> pdf_registry_rows(Language language, const std::filesystem::path& program);

}  // namespace tunsel::app
