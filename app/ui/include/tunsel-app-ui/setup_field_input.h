// The text inputs of an imposition form: each shows its field's text of the form in the core
// and hands every edit of the user to the viewer, which commits the form at once. Texts the
// core writes (`set_field_text`) are shown without counting as an edit.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tunsel-app-ui/text_input.h"
#include "tunsel-app/imposition/setup_form.h"
#include "tunsel-app/viewer/viewer.h"

namespace tunsel::app {

// The input of field `index` of form `form`, with the field's placeholder and current text.
TextInput* make_setup_field_input(Viewer& viewer, std::uint8_t form, std::size_t index,
                                  QWidget* parent);

// Shows the form's text of that field when it differs from what the input holds.
void show_setup_field_text(TextInput& input, const SetupForm& form, std::size_t index);

}  // namespace tunsel::app
