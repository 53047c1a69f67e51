// Registering the program as a handler of PDF files, and removing it again, for the current
// user. Windows: the registry rows of registry_rows.h. Linux: a freedesktop desktop entry, so
// that file managers offer "Open with Tunsel". Neither makes the program the default: the
// user chooses that, and a removal is refused while the program is the user's choice.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "platform/os/registry_store.h"
#include "tunsel-app/ui_text.h"

namespace tunsel::app {

enum class RemovalOutcome { Removed, Refused };

// Writes every row into `store`, in order; the first failure stops (what was written stays).
// The shell is told in either case. The error is the system's text.
std::expected<void, std::string> register_pdf_integration(platform::os::RegistryStore& store,
                                                          Language language,
                                                          const std::filesystem::path& program);

// Refused when the user's choice for ".pdf" is "Tunsel.PDF" (any case); otherwise removes
// the program's values and keys ("Software\Tunsel" itself stays). Missing entries are no
// fault.
std::expected<RemovalOutcome, std::string> unregister_pdf_integration(
    platform::os::RegistryStore& store);

// What the settings card's status line says afterwards.
struct PdfIntegrationStatus {
  bool problem = false;
  UiMessage message;
};

PdfIntegrationStatus registration_status(const std::expected<void, std::string>& result);
PdfIntegrationStatus removal_status(const std::expected<RemovalOutcome, std::string>& result);

}  // namespace tunsel::app
