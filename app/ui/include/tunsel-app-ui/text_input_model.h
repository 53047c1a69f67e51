// The content of a single-line text field: UTF-8 text with a selection and an optional
// composition, both as byte offsets on character boundaries, and the edits of its actions.
// The platform speaks UTF-16 offsets; the conversions walk the text character by character.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tunsel::app {

using ByteRange = std::pair<std::size_t, std::size_t>;
using Utf16Range = std::pair<std::size_t, std::size_t>;

// Offsets beyond the text map to its end; an offset inside a character (a surrogate pair)
// maps to the start of the next one.
std::size_t utf16_to_byte(std::string_view text, std::size_t utf16_offset);
std::size_t byte_to_utf16(std::string_view text, std::size_t byte_offset);

struct TextInputModel {
  std::string content;
  std::size_t start = 0;  // selection, start ≤ end
  std::size_t end = 0;
  bool caret_at_start = false;  // the end that moves is the start
  std::optional<ByteRange> composition;

  std::size_t caret() const { return caret_at_start ? start : end; }
  bool has_selection() const { return start != end; }
  std::string selected_text() const { return content.substr(start, end - start); }

  // Extended grapheme cluster boundaries around `offset`.
  std::size_t previous_boundary(std::size_t offset) const;
  std::size_t next_boundary(std::size_t offset) const;

  void collapse_to(std::size_t offset);
  void extend_to(std::size_t offset);
  void set_text(std::string text);

  void backspace();
  void delete_forward();
  void left();
  void right();
  void select_left();
  void select_right();
  void home() { collapse_to(0); }
  void end_of_line() { collapse_to(content.size()); }
  void select_all();
  // The text Copy puts on the clipboard; none with an empty selection.
  std::optional<std::string> copy() const;
  // Copy, then delete the same range; nothing at all while a composition is under way, so
  // the clipboard never holds other text than what was removed.
  std::optional<std::string> cut();
  void paste(std::string text);  // line feeds become spaces

  // The platform's edits; a range of none means the composition, else the selection.
  void replace_utf16(std::optional<Utf16Range> range, std::string_view text);
  void compose_utf16(std::optional<Utf16Range> range, std::string_view text,
                     std::optional<Utf16Range> selection_in_text);

 private:
  ByteRange target_range(std::optional<Utf16Range> range) const;
};

}  // namespace tunsel::app
