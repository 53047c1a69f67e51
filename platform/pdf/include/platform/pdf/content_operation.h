// One content operation handed to the interpreter by a caller that split the content into
// operations itself (the PDF edits): the operator and its operands as plain views, valid for
// the duration of the call.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace tunsel::platform::pdf {

struct OperandView {
  enum class Kind : std::uint8_t { Null, Boolean, Number, Name, String, Array, Other };
  Kind kind = Kind::Null;
  double number = 0;                      // Number; a Boolean as 0 or 1
  std::string_view bytes;                 // Name (decoded, without "/") and String
  std::span<const OperandView> elements;  // Array
};

// The problems that the interpreter reports itself while running operations one at a time
// (the reader's own repair warnings go to the warning sink of warning_sink.h instead).
enum class InterpreterWarning : std::uint8_t {
  FontUnloadable = 1,   // a font dictionary the reader cannot load
  FontNotEmbedded = 2,  // a font without a program that the font resolver does not substitute
};

}  // namespace tunsel::platform::pdf
