// Test helpers: PDFs written byte by byte with a correct cross-reference table, temporary
// folders, and running the command-line tools the tests compare against.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tunsel-grommet/strict/document.h"
#include "tunsel-grommet/strict/strict_error.h"

namespace tunsel::grommet::testing {

// Builds "%PDF-1.7", the objects in number order, a classic table and a trailer.
class PdfBuilder {
 public:
  // `body` is what stands between "n 0 obj" and "endobj" (a dictionary, or a dictionary
  // followed by "stream ... endstream").
  PdfBuilder& object(std::uint32_t number, std::string body);
  // A stream object with /Length filled in (extra dictionary entries in `dict_entries`).
  PdfBuilder& stream(std::uint32_t number, const std::string& dict_entries,
                     const std::string& data);
  // Extra trailer entries besides /Size (e.g. "/Root 1 0 R").
  PdfBuilder& trailer(std::string entries);
  PdfBuilder& prefix(std::string bytes);  // bytes before "%PDF-"
  std::string build() const;
  // The offset of object `number` in the last build().
  std::uint64_t offset_of(std::uint32_t number) const;

 private:
  std::map<std::uint32_t, std::string> objects_;
  std::string trailer_ = "/Root 1 0 R";
  std::string prefix_;
  mutable std::map<std::uint32_t, std::uint64_t> offsets_;
};

// A page tree with one page per content string: 1 Catalog, 2 Pages, pages from 3.
std::string simple_pdf(const std::vector<std::string>& page_contents,
                       const std::string& media_box = "[0 0 612 792]");

std::unique_ptr<ByteSource> memory_source(std::string bytes);
Strict<std::unique_ptr<StrictDocument>> open_bytes(std::string bytes);

class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path write(const std::string& name, const std::string& bytes) const;

 private:
  std::filesystem::path path_;
};

std::string read_file(const std::filesystem::path& path);
// Runs a shell command; its standard output, or nothing when it exits with a failure.
std::optional<std::string> run_command(const std::string& command);
bool have_tool(const std::string& name);
std::string zlib_compress(const std::string& data);
// Objects 1 (Catalog) and 2 (an object stream holding `members`) and an xref stream listing
// the members as compressed entries of object 2.
std::string object_stream_pdf(const std::vector<std::pair<std::uint32_t, std::string>>& members,
                              const std::string& stream_entries = "/Type /ObjStm",
                              const std::string& header_override = "",
                              const std::string& length_override = "");

// Appends an incremental update as the marker writes one: a new stream object holding `data`
// (no filter) put last in the contents of each listed page (zero-based), the pages rewritten
// under their own numbers, and a classic section whose /Prev is the file's startxref.
std::string append_page_stream(const std::string& file, const std::string& data,
                               const std::vector<std::size_t>& pages = {0});
// Appends an update that only adds an /Info dictionary.
std::string append_info_update(const std::string& file);
// A mark stream's data: a line feed, the marks comment prefix and `fields`, then "Q".
std::string marks_stream_data(const std::string& fields);

}  // namespace tunsel::grommet::testing
