/*
 * Builds the full list of registry rows, each a key, a value name and its data, that registration
 * writes in order. Key paths and names here must agree with those deleted by remove_entries(), or
 * a removal would leave entries behind.
 */
#include "tunsel-app/pdf_integration/registry_rows.h"

namespace tunsel::app {

std::vector<RegistryRow> pdf_registry_rows(Language language,
                                           const std::filesystem::path& program) {
  const std::string quoted = "\"" + program.string() + "\"";
  // The quotes keep paths with spaces in one piece. The shell replaces %1 with the document's
  // path, and "--" by convention ends the options, so a name starting with a dash is still read as
  // a file.
  const std::string command = quoted + " -- \"%1\"";
  // The suffix selects the first icon in the program file.
  const std::string icon = quoted + ",0";
  const std::string document(lookup_translation(language, "PDF document"));
  const std::string description(
      lookup_translation(language, "Print preview and preflight for PDF files."));
  const std::string open_with(lookup_translation(language, "Open with Tunsel"));
  const std::string classes = "Software\\Classes\\";
  const std::string program_id = classes + "Tunsel.PDF";
  const std::string capabilities = "Software\\Tunsel\\Capabilities";
  const std::string context_menu = classes + "SystemFileAssociations\\.pdf\\shell\\Tunsel.Open";
  // An empty name means the key's default value. In OpenWithProgids the name itself carries the
  // information, so its data is empty.
  return {
      {program_id, "", document},
      {program_id + "\\DefaultIcon", "", icon},
      {program_id + "\\Application", "ApplicationName", "Tunsel"},
      {program_id + "\\Application", "ApplicationDescription", description},
      {program_id + "\\Application", "ApplicationIcon", icon},
      {program_id + "\\shell\\open", "MultiSelectModel", "Document"},
      {program_id + "\\shell\\open\\command", "", command},
      {classes + ".pdf\\OpenWithProgids", "Tunsel.PDF", ""},
      {capabilities, "ApplicationName", "Tunsel"},
      {capabilities, "ApplicationDescription", description},
      {capabilities, "ApplicationIcon", icon},
      {capabilities + "\\FileAssociations", ".pdf", "Tunsel.PDF"},
      {"Software\\RegisteredApplications", "Tunsel", "Software\\Tunsel\\Capabilities"},
      {context_menu, "", open_with},
      {context_menu, "Icon", icon},
      {context_menu, "MultiSelectModel", "Document"},
      {context_menu + "\\command", "", command},
  };
}

}  // namespace tunsel::app
