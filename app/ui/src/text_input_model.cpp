/*
 * Edits one line of UTF-8 text with a selection and an optional composition, both kept as byte
 * offsets into the content. Positions in UTF-16 units, used by callers and by Qt's grapheme
 * finder, are converted by a single forward walk over the text. Insertion, deletion, paste and
 * composition splice a target range and set the caret afterwards, while cut erases the selection
 * itself. Start stays at or before end, and caret_at_start tells which of them moves.
 */
#include "tunsel-app-ui/text_input_model.h"

#include <QString>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <cstdint>

namespace tunsel::app {
namespace {

// The length in bytes of the UTF-8 character that begins with `lead`.
std::size_t char_bytes(unsigned char lead) {
  // The leading bits give the length: 0xE2 >> 4 is 0xE, so three bytes. A stray continuation byte
  // counts as one, which keeps the walk moving on malformed text.
  if (lead < 0x80) return 1;
  if ((lead >> 5) == 0x6) return 2;
  if ((lead >> 4) == 0xE) return 3;
  if ((lead >> 3) == 0x1E) return 4;
  return 1;
}

// Walks the text a character at a time until the UTF-16 units or the bytes walked reach
// their limit; answers (bytes, UTF-16 units) walked.
std::pair<std::size_t, std::size_t> walk(std::string_view text, std::size_t utf16_limit,
                                         std::size_t byte_limit) {
  std::size_t bytes = 0;
  std::size_t units = 0;
  while (bytes < text.size() && units < utf16_limit && bytes < byte_limit) {
    // A character cut off at the end of the text claims more bytes than are left, so the step is
    // capped there.
    const std::size_t n =
        std::min(char_bytes(static_cast<unsigned char>(text[bytes])), text.size() - bytes);
    // Four-byte characters lie beyond the basic plane and take a surrogate pair in UTF-16.
    units += n == 4 ? 2 : 1;
    bytes += n;
  }
  return {bytes, units};
}

}  // namespace

// SIZE_MAX switches the byte limit off. In "a😀b", 3 units give 5 bytes; 2 units, which fall inside
// the pair, also give 5, since the walk takes whole characters. An offset past the end gives the
// size.
std::size_t utf16_to_byte(std::string_view text, std::size_t utf16_offset) {
  return walk(text, utf16_offset, SIZE_MAX).first;
}

std::size_t byte_to_utf16(std::string_view text, std::size_t byte_offset) {
  return walk(text, SIZE_MAX, byte_offset).second;
}

// Steps by what a reader sees as one character: from behind an "e" with a combining accent, 3
// bytes in all, it goes back to 0. The finder answers -1 when nothing lies before, which becomes
// 0.
std::size_t TextInputModel::previous_boundary(std::size_t offset) const {
  const QString text = QString::fromUtf8(content.data(), static_cast<qsizetype>(content.size()));
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  finder.setPosition(static_cast<qsizetype>(byte_to_utf16(content, offset)));
  const qsizetype at = finder.toPreviousBoundary();
  return at < 0 ? 0 : utf16_to_byte(content, static_cast<std::size_t>(at));
}

std::size_t TextInputModel::next_boundary(std::size_t offset) const {
  const QString text = QString::fromUtf8(content.data(), static_cast<qsizetype>(content.size()));
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  finder.setPosition(static_cast<qsizetype>(byte_to_utf16(content, offset)));
  const qsizetype at = finder.toNextBoundary();
  return at < 0 ? content.size() : utf16_to_byte(content, static_cast<std::size_t>(at));
}

void TextInputModel::collapse_to(std::size_t offset) {
  start = end = std::min(offset, content.size());
}

// Moves the caret end and leaves the other in place. With 2 to 5 selected and the caret at 5,
// extending to 0 first gives start 2 and end 0; the swap makes it 0 to 2 with the caret now at the
// start.
void TextInputModel::extend_to(std::size_t offset) {
  offset = std::min(offset, content.size());
  (caret_at_start ? start : end) = offset;
  if (end < start) {
    caret_at_start = !caret_at_start;
    std::swap(start, end);
  }
}

void TextInputModel::set_text(std::string text) {
  content = std::move(text);
  start = end = content.size();
  composition.reset();
  caret_at_start = false;
}

void TextInputModel::backspace() {
  // Selects the character before the caret so that the replacement below has a range to remove. At
  // the start of the text the range is empty and nothing goes.
  if (!has_selection()) extend_to(previous_boundary(caret()));
  replace_utf16(std::nullopt, "");
}

void TextInputModel::delete_forward() {
  if (!has_selection()) extend_to(next_boundary(caret()));
  replace_utf16(std::nullopt, "");
}

void TextInputModel::left() {
  // An existing selection collapses to its left edge, without a further step.
  if (has_selection()) {
    collapse_to(start);
  } else {
    collapse_to(previous_boundary(caret()));
  }
}

void TextInputModel::right() {
  if (has_selection()) {
    collapse_to(end);
  } else {
    // Without a selection, end and caret are the same offset.
    collapse_to(next_boundary(end));
  }
}

void TextInputModel::select_left() { extend_to(previous_boundary(caret())); }

void TextInputModel::select_right() { extend_to(next_boundary(caret())); }

// The caret ends up at the end of the text even if it was the start that moved before, because
// extend_to then swaps.
void TextInputModel::select_all() {
  collapse_to(0);
  extend_to(content.size());
}

std::optional<std::string> TextInputModel::copy() const {
  if (!has_selection()) return std::nullopt;
  return selected_text();
}

std::optional<std::string> TextInputModel::cut() {
  // Erasing during a composition would leave its byte range pointing at shifted text, so the
  // request is refused.
  if (composition || !has_selection()) return std::nullopt;
  std::string removed = selected_text();
  content.erase(start, end - start);
  end = start;
  return removed;
}

void TextInputModel::paste(std::string text) {
  // Keeps the content on one line: "a\nb" arrives as "a b".
  std::replace(text.begin(), text.end(), '\n', ' ');
  replace_utf16(std::nullopt, text);
}

// Picks what an edit replaces: an explicit range first, put in order if reversed, then the
// composition, then the selection. With nothing selected that last range is empty and the edit is
// an insertion at the caret.
ByteRange TextInputModel::target_range(std::optional<Utf16Range> range) const {
  if (range) {
    const std::size_t a = utf16_to_byte(content, range->first);
    const std::size_t b = utf16_to_byte(content, range->second);
    return {std::min(a, b), std::max(a, b)};
  }
  if (composition) return *composition;
  return {start, end};
}

// With bytes 1 to 3 of "hello" as target, "EY!" gives "hEY!lo" and puts the caret at 1 + 3 = 4. A
// composition ends here, whatever range was given.
void TextInputModel::replace_utf16(std::optional<Utf16Range> range, std::string_view text) {
  const ByteRange r = target_range(range);
  content = content.substr(0, r.first) + std::string(text) + content.substr(r.second);
  start = end = r.first + text.size();
  composition.reset();
}

// Works like replace_utf16 but remembers the inserted bytes as the composition, so the next call
// without a range overwrites them. Empty text removes the old composition and leaves none.
void TextInputModel::compose_utf16(std::optional<Utf16Range> range, std::string_view text,
                                   std::optional<Utf16Range> selection_in_text) {
  const ByteRange r = target_range(range);
  content = content.substr(0, r.first) + std::string(text) + content.substr(r.second);
  if (text.empty()) {
    composition.reset();
  } else {
    composition = ByteRange{r.first, r.first + text.size()};
  }
  if (selection_in_text) {
    // The selection counts from the start of the inserted text: inserted at byte 3, units 1 to 2
    // of "ab" become bytes 4 to 5.
    start = r.first + utf16_to_byte(text, selection_in_text->first);
    end = r.first + utf16_to_byte(text, selection_in_text->second);
    if (end < start) std::swap(start, end);
  } else {
    start = end = r.first + text.size();
  }
}

}  // namespace tunsel::app
