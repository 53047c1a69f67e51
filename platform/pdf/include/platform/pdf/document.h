// Opening PDF documents and finding their pages.
//
// A `Document` is a counted handle to one opened file. Opening refuses files that need a
// password (the empty user password is tried, as every reader does, and such files are read
// normally); it never hands out a half-read document. A document and every `Object` taken
// from it are used by one thread at a time; different documents may be used on different
// threads at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/geometry/geometry.h"
#include "platform/pdf/error.h"
#include "platform/pdf/object.h"

namespace tunsel::platform::pdf {

// One page of the flattened page tree, with the attributes it inherits from its ancestors
// and the page's own boxes. A box is usable when it is an array of four numbers; it keeps
// them in the order the file gives them (x0, y0, x1, y1, not normalised).
struct PageEntry {
  Object dict;                      // the page dictionary
  std::optional<Rect> media_box;    // inherited; none when no ancestor has a usable one
  std::optional<Rect> crop_box;     // inherited; none when absent
  std::int64_t rotate = 0;          // inherited Rotate as written (not reduced)
  Object resources;                 // inherited Resources (null when none)
  std::optional<Rect> trim_box;     // the page's own (not inherited); none when not usable
  std::optional<Rect> bleed_box;    // the page's own (not inherited); none when not usable
  std::optional<double> user_unit;  // the page's own UserUnit when it is a number
  // Why no size can be measured from the page (its MediaBox or CropBox has a number past
  // limits::kMaxPageCoordinate), e.g. "the page's MediaBox has a number past 2147483647 points,
  // so no page size can be measured"; the page then has neither box. None for a usable page.
  std::optional<std::string> box_error;
};

struct DocumentState;

class Document {
 public:
  // Opens a file. Errors: NotFound (missing or not a regular file), Io (unreadable),
  // Invalid (not a parsable PDF), Encrypted (reason in the message).
  static PdfResult<Document> open_file(const std::filesystem::path& path);
  // Opens a PDF held in memory; the document keeps `bytes` alive. Same errors but NotFound.
  static PdfResult<Document> open_bytes(std::shared_ptr<const std::vector<std::uint8_t>> bytes);

  // Pages in document order: the page tree walked depth first with an explicit stack; a page
  // listed twice counts twice; cycles (a node below itself), nodes past
  // limits::kMaxPageTreeNodes and depth past limits::kMaxPageTreeDepth are skipped.
  std::size_t page_count() const;
  // Page `index` (0-based), or none when out of range.
  std::optional<PageEntry> page(std::size_t index) const;
  // The `box_error` of the page whose dictionary is object `page`, or none.
  std::optional<std::string> page_box_error(ObjectId page) const;

  Object trailer() const;
  Object catalog() const;
  // The object with this number, or null.
  Object object(std::uint32_t number) const;
  // True when the file is encrypted (and was opened with the empty password).
  bool encrypted() const;
  // True when the reader had to rebuild the cross-reference table.
  bool repaired() const;
  // Releases what the reader keeps of this document for reuse (loaded images, fonts and
  // other resources in the process's shared store), so that a long walk through the pages
  // holds one page's resources at a time. What is read afterwards is loaded again.
  void drop_cached_resources() const;

  // Internal handle for the interpreter (a MuPDF pdf_document*).
  void* raw() const;
  const std::shared_ptr<const void>& owner() const;

 private:
  std::shared_ptr<DocumentState> state_;
  std::shared_ptr<const void> owner_;  // aliases state_, for Object handles
};

}  // namespace tunsel::platform::pdf
