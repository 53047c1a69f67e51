// Annotation appearances moved into a bleed page's artwork form: every annotation that shows
// on screen or in print is drawn as a form inside the artwork, under an optional content group
// whose usage reproduces its screen and print visibility, and its own normal appearance
// becomes an empty form so that nothing is painted twice.
//
// Each group carries the marker dictionary TunselAnnotationAppearance << /Version 1 /Flags f >>
// (4: the appearance prints, 32: hidden on screen), by which the page recorder tells these
// groups; its keys and values are a format the recorder relies on.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/geometry/geometry.h"
#include "platform/pdf/edit_document.h"
#include "platform/pdf/object.h"
#include "tunsel-pdf/bleed/run_document.h"
#include "tunsel-pdf/edit_error.h"

namespace tunsel::pdf {

struct AnnotationAppearance {
  platform::pdf::Object normal_appearance;                // N, or N's entry named by AS, as stored
  std::optional<platform::pdf::Object> opacity;           // CA as stored
  std::optional<platform::pdf::Object> blend_mode;        // BM as stored
  std::optional<platform::pdf::Object> optional_content;  // OC as stored
  platform::pdf::ObjectId annotation_id;
  Affine placement;    // sx 0 0 sy tx ty: the BBox onto the Rect
  bool view = false;   // NoView clear
  bool print = false;  // Print set
};

// Four (six) finite numbers, integers and reals read through 32-bit floats; nothing otherwise.
std::optional<std::array<double, 4>> read_finite_rect(const platform::pdf::EditDocument& doc,
                                                      const platform::pdf::Object& value);
std::optional<Affine> read_finite_matrix(const platform::pdf::EditDocument& doc,
                                         const platform::pdf::Object& value);

// `base` with "_" appended while the dictionary has an entry of that name.
std::string unique_resource_name(const platform::pdf::Object& dict, std::string_view base);

// A copy of the entry when it is (or refers to) a dictionary, else a new empty dictionary.
platform::pdf::Object copy_subdictionary(const platform::pdf::EditDocument& doc,
                                         const platform::pdf::Object& dict, std::string_view key);
// The same for an array entry.
platform::pdf::Object copy_array_entry(const platform::pdf::EditDocument& doc,
                                       const platform::pdf::Object& dict, std::string_view key);

// The matrix placing an appearance of `bbox` under `matrix` on `rect`; none when the Rect has
// no width or height or the transformed BBox collapses.
std::optional<Affine> annotation_placement(const std::array<double, 4>& bbox, const Affine& matrix,
                                           const std::array<double, 4>& rect);

// The page's annotations that show or print with a usable appearance, in Annots order. Reads
// the input file only. Errors ("invalid-pdf"): "An annotation appearance needs finite Rect and
// BBox values.", "An annotation appearance has an invalid Matrix.", "Annotations must be
// indirect objects.".
EditResult<std::vector<AnnotationAppearance>> flatten_page_annotations(
    const platform::pdf::EditDocument& input, platform::pdf::ObjectId page);

// Appends the appearances to `content` (the artwork form's operators), adds their forms,
// groups and states to `resources` (a dictionary of the run document), lists the groups in the
// catalog's optional content properties and empties each moved annotation's normal
// appearance. Nothing is written for an empty list. Error: "write-failed".
EditResult<void> flatten_annotation_appearance(RunDocument& docs,
                                               const platform::pdf::Object& resources,
                                               std::string& content,
                                               std::vector<AnnotationAppearance> appearances);

}  // namespace tunsel::pdf
