/*
 * Binds a text input to one field of a setup form in both directions: typing edits the viewer's
 * form, and show_setup_field_text() brings the form's text back into the input.
 */
#include "tunsel-app-ui/setup_field_input.h"

namespace tunsel::app {

TextInput* make_setup_field_input(Viewer& viewer, std::uint8_t form, std::size_t index,
                                  QWidget* parent) {
  const SetupForm& shown = viewer.imposition.forms.at(form);
  auto* input = new TextInput(std::string(kSetupFields.at(index).placeholder),
                              shown.fields.at(index), parent);
  // The viewer is held by reference and must outlive the input.
  input->changed = [&viewer, input, form, index] {
    viewer.edit_imposition_field(form, index, input->text());
  };
  return input;
}

void show_setup_field_text(TextInput& input, const SetupForm& form, std::size_t index) {
  const std::string& text = form.fields.at(index);
  // Equal text is left alone, so an edit does not reset the input it came from.
  if (input.text() != text) input.set_text(text);
}

}  // namespace tunsel::app
