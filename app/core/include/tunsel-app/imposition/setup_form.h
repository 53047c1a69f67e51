// The form that edits a setup through ten text fields: how a setup is written into the fields
// and how the fields are read back and checked. The text fields of the window show `fields`
// and hand every user edit to `edit_setup_field`; texts written by `set_field_text` are no
// edits and commit nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "tunsel-app/imposition/setup.h"
#include "tunsel-app/ui_text.h"

namespace tunsel::app {

inline constexpr std::size_t kSetupFieldCount = 10;

struct SetupField {
  std::string_view label;        // English source text
  std::string_view placeholder;  // shown while the field is empty
};

// Sheet width and height, finished width and height, columns, rows, bleed, horizontal
// gutter, vertical gutter (the crosscut gap in the AeroCut modes), cut-mark position.
inline constexpr std::array<SetupField, kSetupFieldCount> kSetupFields{{
    {"Sheet width", "mm"},
    {"Sheet height", "mm"},
    {"Finished width", "mm"},
    {"Finished height", "mm"},
    {"Columns", "Auto"},
    {"Rows", "Auto"},
    {"Bleed", "mm"},
    {"Horizontal gutter", "mm"},
    {"Vertical gutter", "mm"},
    {"Cut-mark Position", "Auto"},
}};

struct SetupForm {
  std::uint8_t number = 0;  // 0 the card, 1 the preset browser's working copy
  Setup setup;              // as last committed
  std::array<std::string, kSetupFieldCount> fields;
  std::optional<UiMessage> error;  // of the last failed commit
};

// A form showing `default_setup`.
SetupForm new_setup_form(std::uint8_t number);

// Writes all ten texts from `setup`, makes it the form's setup and clears the error.
void set_field_text(SetupForm& form, const Setup& setup);

// Fields 4 and 5: Auto, or a whole number without sign or with "+" that fits 64 bits.
std::expected<std::optional<std::uint64_t>, UiMessage> numeric_field_auto(const SetupForm& form,
                                                                          Language language,
                                                                          std::size_t index);
// Fields 8 and 9 in the AeroCut modes: Auto, or a number.
std::expected<std::optional<double>, UiMessage> numeric_field_value_or_auto(const SetupForm& form,
                                                                            Language language,
                                                                            std::size_t index);
// A decimal number, commas read as points; "inf" and "nan" are numbers the checks refuse.
std::expected<double, UiMessage> numeric_field_value(const SetupForm& form, std::size_t index);

// The new setup the fields describe, checked by `plan_setup`; the form is not changed.
std::expected<Setup, UiMessage> read_setup_fields(const SetupForm& form, Language language);

// Reads the fields and stores the setup (clearing the error) or the message (keeping the
// setup). Returns whether the setup was taken.
bool commit_setup_fields(SetupForm& form, Language language);

// The user changed field `index` to `text`: the form commits at once.
bool edit_setup_field(SetupForm& form, std::size_t index, std::string text, Language language);

}  // namespace tunsel::app
