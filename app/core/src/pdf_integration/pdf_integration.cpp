/*
 * Adds and removes the registry entries that offer Tunsel for PDF files, and turns the outcomes
 * into status messages. Registration writes the rows from pdf_registry_rows(); removal deletes the
 * matching values and trees, unless Tunsel is the user's chosen default. Both stop at the first
 * error without undoing earlier steps, and both then tell the system that file associations
 * changed, as some entries may already differ.
 */
#include "tunsel-app/pdf_integration/pdf_integration.h"

#include "platform/os/process.h"
#include "tunsel-app/pdf_integration/registry_rows.h"

namespace tunsel::app {
namespace {

namespace os = platform::os;

bool is_own_program_id(std::string_view text) {
  if (text.size() != kProgramId.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(text[i]) != lower(kProgramId[i])) return false;
  }
  return true;
}

// Missing entries are what a removal wants anyway.
std::expected<void, std::string> ignore_missing(std::expected<void, os::RegistryError> result) {
  if (result || result.error().not_found) return {};
  return std::unexpected(result.error().message);
}

// The user's choice is read before anything is deleted, so a refusal leaves the registry as it
// was.
std::expected<RemovalOutcome, std::string> remove_entries(os::RegistryStore& store) {
  auto choice = store.read_string(kUserChoiceKey, "ProgId");
  if (choice && is_own_program_id(*choice)) return RemovalOutcome::Refused;
  // No recorded choice is fine, but any other read error stops here, because it is then unknown
  // whether Tunsel is the default.
  if (!choice && !choice.error().not_found) return std::unexpected(choice.error().message);
  // Other programs can list themselves under these two keys, so only Tunsel's own values are
  // deleted and the keys stay.
  if (auto r = ignore_missing(
          store.delete_value("Software\\Classes\\.pdf\\OpenWithProgids", "Tunsel.PDF"));
      !r) {
    return std::unexpected(r.error());
  }
  if (auto r = ignore_missing(store.delete_value("Software\\RegisteredApplications", "Tunsel"));
      !r) {
    return std::unexpected(r.error());
  }
  // These keys belong to Tunsel alone and go with everything below them, such as
  // Capabilities\FileAssociations.
  for (std::string_view key :
       {"Software\\Classes\\SystemFileAssociations\\.pdf\\shell\\Tunsel.Open",
        "Software\\Tunsel\\Capabilities", "Software\\Classes\\Tunsel.PDF"}) {
    if (auto r = ignore_missing(store.delete_tree(key)); !r) return std::unexpected(r.error());
  }
  return RemovalOutcome::Removed;
}

UiMessage cannot_update(const std::string& reason) {
  return UiMessage::templ("Cannot update PDF integration: {0}", {UiMessage::text(reason)});
}

}  // namespace

std::expected<void, std::string> register_pdf_integration(os::RegistryStore& store,
                                                          Language language,
                                                          const std::filesystem::path& program) {
  std::expected<void, std::string> result;
  for (const RegistryRow& row : pdf_registry_rows(language, program)) {
    auto written = store.set_string(row.key, row.name, row.data);
    if (!written) {
      result = std::unexpected(written.error().message);
      break;
    }
  }
  os::notify_file_associations_changed();
  return result;
}

std::expected<RemovalOutcome, std::string> unregister_pdf_integration(os::RegistryStore& store) {
  auto outcome = remove_entries(store);
  os::notify_file_associations_changed();
  return outcome;
}

PdfIntegrationStatus registration_status(const std::expected<void, std::string>& result) {
  if (!result) return {true, cannot_update(result.error())};
  return {false, UiMessage::key("PDF integration is enabled.")};
}

PdfIntegrationStatus removal_status(const std::expected<RemovalOutcome, std::string>& result) {
  if (!result) return {true, cannot_update(result.error())};
  // A refusal is a successful result holding Refused, so it needs its own branch after the error
  // test; its status has the same true flag as an error.
  if (*result == RemovalOutcome::Refused) {
    return {true,
            UiMessage::key(
                "Choose another default PDF app in Windows Settings before removing Tunsel.")};
  }
  return {false, UiMessage::key("PDF integration is removed.")};
}

}  // namespace tunsel::app
