// The checks that read the PDF's objects rather than the recorded page: fonts that are not
// embedded, annotations that print, file references, and transparency (per page, and the
// form groups of the whole document).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/pdf/document.h"
#include "platform/pdf/object.h"
#include "tunsel/font_key.h"
#include "tunsel/preflight/finding.h"
#include "tunsel/preflight/profile.h"
#include "tunsel/recorded_page.h"

namespace tunsel::preflight {

struct FontInfo {
  std::string name;  // BaseFont without a subset prefix; "(no name)" without BaseFont
  std::string subtype;
  bool embedded = false;
};

// Fonts of the whole document by identity (the identity page recording keys glyphs by).
using FontTable = std::unordered_map<FontKey, FontInfo, FontKeyHash>;

// Every font dictionary among the indirect objects and their Font resources.
FontTable collect_document_fonts(const platform::pdf::Document& document);

// One finding per font used on the page that is not embedded, by name.
void check_page_fonts(const FontTable& fonts,
                      const std::unordered_map<FontKey, FontTextBounds, FontKeyHash>& glyphs,
                      const Profile& profile, std::uint64_t page_number,
                      std::vector<PreflightFinding>& findings);

// One finding per annotation with the Print flag and without the Hidden flag.
void check_printing_annotations(const platform::pdf::PageEntry& page, const Profile& profile,
                                std::uint64_t page_number, std::vector<PreflightFinding>& findings);

// One document finding counting the file references, with their file names.
void check_file_attachments(const platform::pdf::Document& document, const Profile& profile,
                            std::vector<PreflightFinding>& findings);

// The blending space of a page's or form's transparency group: "not-set", "gray", "rgb",
// "cmyk" or "other".
std::string page_blending_space(const platform::pdf::Object& dict);

// One document finding for the forms whose group blends in gray, RGB or another space.
void check_transparency_groups(const platform::pdf::Document& document, const Profile& profile,
                               bool transparency_on_pages, std::vector<PreflightFinding>& findings);

// The transparency of one page: its transparent objects and images and its blending space;
// up to 16 images are tested for a solid background at `dpi`.
void check_transparent_images(const RecordedPage& page, const platform::pdf::Object& page_dict,
                              const Profile& profile, std::uint64_t page_number, double dpi,
                              std::vector<PreflightFinding>& findings);

}  // namespace tunsel::preflight
