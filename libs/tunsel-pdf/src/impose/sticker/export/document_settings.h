// The document settings of the PDF sources on one print sheet: the output intents of the first
// source that has them (a later source with others gets a warning), and the optional content of
// all sources merged into one OCProperties.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pdf/edit_document.h"
#include "platform/pdf/object.h"
#include "tunsel-pdf/impose/sticker/artwork.h"

namespace tunsel::pdf::impose {

struct SourceDocumentSettings {
  std::optional<platform::pdf::Object> oc_properties;  // as stored, bound to the output
  std::optional<platform::pdf::Object> output_intents;
  std::string label;
};

// The catalog entries of a source already copied into the output, `catalog` being the copied
// catalog dictionary (none when the source has no readable catalog).
SourceDocumentSettings copy_source_output_intents(
    const std::optional<platform::pdf::Object>& catalog, std::string_view label);

// Sets OutputIntents and OCProperties of `catalog`; never fails.
void merge_output_intents(const platform::pdf::EditDocument& doc,
                          const platform::pdf::Object& catalog,
                          const std::vector<SourceDocumentSettings>& settings,
                          std::vector<StickerWarning>& warnings);

// Deep structural equality: same kind and contents; references by number and generation.
bool pdf_objects_equal(const platform::pdf::Object& a, const platform::pdf::Object& b);

}  // namespace tunsel::pdf::impose
