// The imposition card as the viewer runs it for either form: the switches, the sheet swap, the
// factory layout's detach and the select fields with their one open list.
#include "tunsel-app/viewer/viewer.h"

namespace tunsel::app {
namespace {

// Returns a reference into the given setup, so the caller can flip the flag in place. Index 5 and
// anything above it reach cut_mark, which is why toggle_setup_flag turns away larger indexes
// first.
bool& setup_flag(Setup& setup, std::size_t index) {
  switch (index) {
    case 0: return setup.crop_marks;
    case 1: return setup.duplex;
    case 2: return setup.short_edge;
    case 3: return setup.rotate_items;
    case 4: return setup.fit_source;
    default: return setup.cut_mark;
  }
}

}  // namespace

// A change made through a control of the card: every field shows the new setup, then the form
// reads them back and checks the result.
void Viewer::write_imposition_form(std::uint8_t form, const Setup& setup) {
  SetupForm& edited = imposition.forms.at(form);
  set_field_text(edited, setup);
  commit_setup_fields(edited, effective_language());
  // Changes to the browser's form stay a draft and leave the card's preview valid; the card's own
  // form needs a new revision.
  if (form == 0) card_setup_changed();
  services_.redraw();
}

void Viewer::toggle_setup_flag(std::uint8_t form, std::size_t index) {
  if (index > 5) return;
  SetupForm& edited = imposition.forms.at(form);
  bool& flag = setup_flag(edited.setup, index);
  flag = !flag;
  commit_setup_fields(edited, effective_language());
  if (form == 0) card_setup_changed();
  services_.redraw();
}

void Viewer::rotate_sheet(std::uint8_t form) {
  // Works on a copy, since write_imposition_form rewrites the form it came from. A sheet of 320 by
  // 450 becomes 450 by 320, and the shared path then updates the field texts and checks the
  // result.
  Setup setup = imposition.forms.at(form).setup;
  std::swap(setup.sheet[0], setup.sheet[1]);
  write_imposition_form(form, setup);
}

void Viewer::detach_factory_layout(std::uint8_t form) {
  Setup setup = imposition.forms.at(form).setup;
  setup.aero_cut.reset();
  write_imposition_form(form, setup);
  // Has to follow write_imposition_form: for the card that call runs card_setup_changed, which
  // clears the status and would wipe this message.
  imposition.imposition_status = UiMessage::key(
      "Factory layout detached. This draft uses centered geometry and has no machine barcode.");
}

void Viewer::toggle_select_menu(std::uint8_t form, SelectKind kind) {
  const OpenSelect which{form, kind};
  // There is one open slot for both forms, so asking for the list that is already open closes it,
  // while asking for another replaces the first.
  if (imposition.select.open == which)
    imposition.select.open.reset();
  else
    open_select_list(imposition.select, which, imposition.forms.at(form).setup);
  services_.redraw();
}

void Viewer::apply_select_choice(std::uint8_t form, SelectKind kind, std::string_view code) {
  Setup setup = apply_select_choice_to(imposition.forms.at(form).setup, kind, code);
  // The list closes before the form is written, whether or not the new setup then passes the
  // form's check.
  imposition.select.open.reset();
  write_imposition_form(form, setup);
}

void Viewer::move_select_highlight(std::uint8_t form, SelectKind kind, std::int64_t step) {
  // The app:: prefix is needed: inside the member function the plain name finds the member itself,
  // not the free function that works on the select state.
  app::move_select_highlight(imposition.select, {form, kind}, imposition.forms.at(form).setup,
                             step);
  services_.redraw();
}

void Viewer::select_edge_option(std::uint8_t form, SelectKind kind, bool last) {
  app::select_edge_option(imposition.select, {form, kind}, imposition.forms.at(form).setup, last);
  services_.redraw();
}

void Viewer::select_confirm(std::uint8_t form, SelectKind kind) {
  // Without a code from the free function nothing is applied and the list state is left as that
  // function set it. With one, apply_select_choice closes the list and writes the form.
  if (auto code =
          app::select_confirm(imposition.select, {form, kind}, imposition.forms.at(form).setup))
    apply_select_choice(form, kind, *code);
  services_.redraw();
}

void Viewer::close_select_menu() {
  imposition.select.open.reset();
  services_.redraw();
}

void Viewer::close_hidden_select_menu(bool card_form_shown) {
  const auto& open = imposition.select.open;
  if (!open) return;
  // The settings card, export card and save dialog hide the lists of both forms. Otherwise a list
  // of form 1 needs the open browser, and one of form 0 needs the card form on screen.
  const bool hidden =
      settings_card_open || export_card_open || imposition.browser.save_target.has_value() ||
      (open->form == 1 && !imposition.browser.open) || (open->form == 0 && !card_form_shown);
  // close_select_menu empties the very optional that open refers to, so open must not be
  // dereferenced after this call.
  if (hidden) close_select_menu();
}

}  // namespace tunsel::app
