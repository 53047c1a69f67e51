/*
 * Converts an imposition form between the text a user edits and a Setup value. set_field_text
 * turns a Setup into text, while read_setup_fields lays the parsed text over form.setup and hands
 * back the result once plan_setup accepts it. commit_setup_fields then stores either that Setup or
 * the error. The text and form.setup can therefore disagree: after a failed commit the fields keep
 * what was typed and form.setup keeps its previous value.
 */
#include "tunsel-app/imposition/setup_form.h"

#include <algorithm>
#include <cctype>
#include <limits>

#include "tunsel-app/imposition/number_text.h"
#include "tunsel-app/imposition/source_text.h"
#include "tunsel-pdf/impose/free_grid.h"

namespace tunsel::app {
namespace {

// Positions in form.fields and in kSetupFields, which supplies the label for error messages, so
// both must keep this order. Positions 0 to 3 hold sheet[0], sheet[1], item[0] and item[1].
constexpr std::size_t kColumns = 4;
constexpr std::size_t kRows = 5;
constexpr std::size_t kBleed = 6;
constexpr std::size_t kHorizontalGutter = 7;
// This position has two meanings: gutter[1] when the finishing mode is Free, crosscut_gap in the
// other modes.
constexpr std::size_t kVerticalGutter = 8;
constexpr std::size_t kCutMarkPosition = 9;

std::string_view field_text(const SetupForm& form, std::size_t index) {
  return pdf::impose::trim_unicode_space(form.fields[index]);
}

UiMessage field_error(std::string_view english, std::size_t index) {
  return UiMessage::templ(english,
                          std::vector<UiMessage>{UiMessage::key(kSetupFields[index].label)});
}

bool equals_ignoring_ascii_case(std::string_view text, std::string_view word) {
  return std::ranges::equal(text, word, [](char a, char b) {
    // The cast matters because std::tolower is undefined for negative values, which a plain char
    // holding a UTF-8 byte can be.
    return std::tolower(static_cast<unsigned char>(a)) ==
           std::tolower(static_cast<unsigned char>(b));
  });
}

// An empty field counts as Auto. The English word is accepted in every language, next to the
// translated one, which goes through lower_case_text because it may contain letters outside ASCII.
bool is_auto(std::string_view text, Language language) {
  if (text.empty() || equals_ignoring_ascii_case(text, "auto")) return true;
  return lower_case_text(text) == lower_case_text(lookup_translation(language, "Auto"));
}

// "inf", "infinity" and "nan" in any letter case, with an optional sign.
std::optional<double> read_special(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    // One sign at most is removed, so "-inf" gives negative infinity while "+-inf" and a lone "-"
    // match no word and give nullopt.
    text.remove_prefix(1);
  }
  double value;
  if (equals_ignoring_ascii_case(text, "inf") || equals_ignoring_ascii_case(text, "infinity"))
    value = std::numeric_limits<double>::infinity();
  else if (equals_ignoring_ascii_case(text, "nan"))
    value = std::numeric_limits<double>::quiet_NaN();
  else
    return std::nullopt;
  return negative ? -value : value;
}

// No value becomes an empty field, which is_auto reads back as no value, so the round trip loses
// nothing.
std::string optional_text(const std::optional<double>& value) {
  return value ? imposition_number_text(*value) : std::string();
}

}  // namespace

SetupForm new_setup_form(std::uint8_t number) {
  SetupForm form;
  form.number = number;
  set_field_text(form, default_setup());
  return form;
}

// Replaces all the text and the stored Setup together and clears the error. The Setup is taken as
// given, without a plan_setup check. In modes other than Free gutter[1] has no field of its own
// and survives only through form.setup.
void set_field_text(SetupForm& form, const Setup& setup) {
  form.fields[0] = imposition_number_text(setup.sheet[0]);
  form.fields[1] = imposition_number_text(setup.sheet[1]);
  form.fields[2] = imposition_number_text(setup.item[0]);
  form.fields[3] = imposition_number_text(setup.item[1]);
  form.fields[kColumns] = setup.columns ? std::to_string(*setup.columns) : std::string();
  form.fields[kRows] = setup.rows ? std::to_string(*setup.rows) : std::string();
  form.fields[kBleed] = imposition_number_text(setup.bleed);
  form.fields[kHorizontalGutter] = imposition_number_text(setup.gutter[0]);
  form.fields[kVerticalGutter] = setup.finishing == FinishingMode::Free
                                     ? imposition_number_text(setup.gutter[1])
                                     : optional_text(setup.crosscut_gap);
  form.fields[kCutMarkPosition] = optional_text(setup.cut_mark_position);
  form.setup = setup;
  form.error.reset();
}

// The outer result carries the error and the inner optional the choice: an empty inner value means
// Auto, not failure.
std::expected<std::optional<std::uint64_t>, UiMessage> numeric_field_auto(const SetupForm& form,
                                                                          Language language,
                                                                          std::size_t index) {
  std::string_view text = field_text(form, index);
  if (is_auto(text, language)) return std::optional<std::uint64_t>();
  // A single plus sign is allowed; "+" alone leaves nothing and is refused by the empty check
  // below.
  if (text.starts_with('+')) text.remove_prefix(1);
  std::uint64_t value = 0;
  bool valid = !text.empty();
  for (const char c : text) {
    if (c < '0' || c > '9') {
      valid = false;
      break;
    }
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests for overflow before multiplying, since unsigned arithmetic would wrap silently. With
    // value 1844674407370955161 a next digit of 5 just fits the 64-bit maximum, while for 6 the
    // limit drops to 1844674407370955160 and the number is refused.
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
      valid = false;
      break;
    }
    value = value * 10 + digit;
  }
  if (!valid) return std::unexpected(field_error("Enter a whole number or Auto for: {0}.", index));
  return std::optional<std::uint64_t>(value);
}

std::expected<std::optional<double>, UiMessage> numeric_field_value_or_auto(const SetupForm& form,
                                                                            Language language,
                                                                            std::size_t index) {
  // Auto must be ruled out first, because numeric_field_value would report an empty field or the
  // word itself as an error.
  if (is_auto(field_text(form, index), language)) return std::optional<double>();
  auto value = numeric_field_value(form, index);
  if (!value) return std::unexpected(std::move(value.error()));
  return std::optional<double>(*value);
}

std::expected<double, UiMessage> numeric_field_value(const SetupForm& form, std::size_t index) {
  std::string text(field_text(form, index));
  // A decimal comma works like a point, so "2,5" reads as 2.5. A comma is not a thousands
  // separator: "1,000" becomes "1.000".
  std::ranges::replace(text, ',', '.');
  std::optional<double> value = pdf::impose::read_decimal(text);
  // Infinities and NaN count as numbers here, so success does not mean that the value is finite.
  if (!value) value = read_special(text);
  if (!value) return std::unexpected(field_error("Enter a number for: {0}.", index));
  return *value;
}

std::expected<Setup, UiMessage> read_setup_fields(const SetupForm& form, Language language) {
  // Starting from the stored Setup carries over whatever this mode does not read: the finishing
  // mode itself, crosscut_gap and cut_mark_position in Free, and gutter in the other modes.
  Setup setup = form.setup;
  const bool free_grid = setup.finishing == FinishingMode::Free;
  if (!free_grid) {
    // The first bad field ends the reading, so the order of these blocks decides which error is
    // shown. Outside Free, a bad gap is reported before a bad sheet size.
    auto gap = numeric_field_value_or_auto(form, language, kVerticalGutter);
    if (!gap) return std::unexpected(std::move(gap.error()));
    auto position = numeric_field_value_or_auto(form, language, kCutMarkPosition);
    if (!position) return std::unexpected(std::move(position.error()));
    setup.crosscut_gap = *gap;
    setup.cut_mark_position = *position;
  }
  // The order of the pointers must match field positions 0 to 3, because the loop uses one index
  // for both.
  double* const sizes[] = {&setup.sheet[0], &setup.sheet[1], &setup.item[0], &setup.item[1]};
  for (std::size_t index = 0; index < 4; ++index) {
    auto value = numeric_field_value(form, index);
    if (!value) return std::unexpected(std::move(value.error()));
    *sizes[index] = *value;
  }
  auto columns = numeric_field_auto(form, language, kColumns);
  if (!columns) return std::unexpected(std::move(columns.error()));
  auto rows = numeric_field_auto(form, language, kRows);
  if (!rows) return std::unexpected(std::move(rows.error()));
  setup.columns = *columns;
  setup.rows = *rows;
  auto bleed = numeric_field_value(form, kBleed);
  if (!bleed) return std::unexpected(std::move(bleed.error()));
  setup.bleed = *bleed;
  if (free_grid) {
    auto horizontal = numeric_field_value(form, kHorizontalGutter);
    if (!horizontal) return std::unexpected(std::move(horizontal.error()));
    auto vertical = numeric_field_value(form, kVerticalGutter);
    if (!vertical) return std::unexpected(std::move(vertical.error()));
    setup.gutter = {*horizontal, *vertical};
  }
  // The plan is thrown away; it is made only to refuse settings that parse one by one but do not
  // work together. Its English error is looked up in the catalogue so that it can be translated.
  if (auto planned = plan_setup(setup); !planned)
    return std::unexpected(source_text_message(std::move(planned.error())));
  return setup;
}

// On failure only form.error changes, so form.setup remains usable while the user corrects the
// text.
bool commit_setup_fields(SetupForm& form, Language language) {
  auto setup = read_setup_fields(form, language);
  if (!setup) {
    form.error = std::move(setup.error());
    return false;
  }
  form.setup = std::move(*setup);
  form.error.reset();
  return true;
}

bool edit_setup_field(SetupForm& form, std::size_t index, std::string text, Language language) {
  // The new text is kept even if the commit fails. An index out of range throws std::out_of_range
  // before any change. The commit reads the other fields too, so an old mistake elsewhere also
  // blocks this edit.
  form.fields.at(index) = std::move(text);
  return commit_setup_fields(form, language);
}

}  // namespace tunsel::app
