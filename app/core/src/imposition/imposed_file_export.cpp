/*
 * Saves an imposed PDF or its cut guide to a new file and suggests a folder and name for it. The
 * job picks the bytes, and write_output_file puts them through an atomic file that refuses an
 * existing target. Errors come back as text, and those that another file name could cure begin
 * with "Choose a new file."
 */
#include "tunsel-app/imposition/imposed_file_export.h"

#include <cstddef>
#include <system_error>

#include "platform/text/utf8.h"
#include "tunsel-pdf/impose/cut_guide.h"

namespace tunsel::app {
namespace {

namespace os = platform::os;

// AlreadyExists gets the EEXIST text whatever number the error carries, so both refusals of an
// existing name read the same.
std::string reason(const os::FileError& error) {
  if (error.kind == os::FileErrorKind::AlreadyExists) return std::system_category().message(EEXIST);
  return std::system_category().message(error.error_number);
}

}  // namespace

std::expected<void, std::string> write_output_file(const std::filesystem::path& path,
                                                   std::span<const std::uint8_t> bytes,
                                                   os::WriteCall write_call) {
  auto choose_new = [&](const os::FileError& error) {
    return std::unexpected("Choose a new file. " + path.string() + ": " + reason(error));
  };
  // An existing name is refused before any byte is written, so the user hears of it at once;
  // the commit refuses it again should one appear meanwhile.
  std::error_code ignored;
  // symlink_status looks at the link itself, so a link whose target is gone still counts as an
  // existing name.
  if (std::filesystem::exists(std::filesystem::symlink_status(path, ignored)))
    return choose_new(os::FileError{os::FileErrorKind::AlreadyExists, EEXIST, path.string(), {}});
  os::AtomicFileOptions options;
  options.existing = os::ExistingTarget::Refuse;
  options.write_call = std::move(write_call);
  auto file = os::AtomicFile::create(path, std::move(options));
  if (!file) return choose_new(file.error());
  if (auto written = file->write(std::as_bytes(bytes)); !written)
    return std::unexpected(reason(written.error()));
  if (auto committed = file->commit(); !committed) {
    // Of the commit errors, only a name taken in the meantime asks for another file; the others
    // give just the system's reason.
    if (committed.error().kind == os::FileErrorKind::AlreadyExists)
      return choose_new(committed.error());
    return std::unexpected(reason(committed.error()));
  }
  return {};
}

std::expected<void, std::string> export_imposed_file_job(
    const std::filesystem::path& path, const std::optional<pdf::impose::Layout>& report,
    const SharedBytes& imposed_pdf) {
  // The presence of a report selects the cut guide, and imposed_pdf is then not looked at. Without
  // a report the PDF bytes are required.
  if (!report) {
    if (!imposed_pdf) return std::unexpected("No imposed PDF to save.");
    return write_output_file(path, *imposed_pdf);
  }
  auto guide = pdf::impose::build_cut_guide(*report);
  if (!guide) return std::unexpected(std::move(guide.error().message));
  return write_output_file(path, *guide);
}

// The defaults cover a document without a path: folder "." and stem "document". For
// "jobs/card.pdf" the result is folder "jobs" and "card-imposed.pdf" or "card-cut-guide.pdf"; a
// bare "card.pdf" keeps the folder ".".
SuggestedFile suggested_imposed_file(const std::optional<std::filesystem::path>& document_path,
                                     ImposedFileKind kind) {
  SuggestedFile out;
  out.folder = ".";
  std::string stem = "document";
  if (document_path) {
    if (document_path->has_parent_path() && !document_path->parent_path().empty())
      out.folder = document_path->parent_path();
    const std::string file_stem = platform::text::valid_utf8(document_path->stem().string());
    if (!file_stem.empty()) stem = file_stem;
  }
  out.name = stem + (kind == ImposedFileKind::ImposedPdf ? "-imposed.pdf" : "-cut-guide.pdf");
  return out;
}

}  // namespace tunsel::app
