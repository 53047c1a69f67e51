// The byte-level reader of content streams: white space and comments, one operand object at a
// time, and runs of regular characters (operators and keywords). Names are decoded here, once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tunsel-pdf/content/content_object.h"
#include "tunsel-pdf/content/content_operation_list.h"

namespace tunsel::pdf::content {

bool is_white(unsigned char byte);
// Neither white space nor one of the delimiters % ( ) / < > [ ] { }.
bool is_regular(unsigned char byte);

class ContentLexer {
 public:
  explicit ContentLexer(std::string_view bytes, std::size_t position = 0)
      : bytes_(bytes), pos_(position) {}

  // Steps over white space and comments (a comment runs to the next CR or LF).
  void skip_space();
  bool at_end() const { return pos_ >= bytes_.size(); }
  std::size_t position() const { return pos_; }
  void set_position(std::size_t position) { pos_ = position; }
  unsigned char peek() const { return static_cast<unsigned char>(bytes_[pos_]); }
  std::string_view bytes() const { return bytes_; }

  // True when an operand starts here: a string, name, number, array or dictionary, or one of
  // the keywords false, null and true standing alone.
  bool at_operand() const;
  // Reads one operand object; false when the bytes here are not one (the position is then
  // unspecified). `depth` counts the arrays and dictionaries around it.
  bool read_object(ContentObject& out, std::size_t depth = 0);
  // Reads one operand into `list` (the flat form where it fits); false as read_object.
  bool read_operand(ContentOperationList& list);
  // The run of regular characters from here (empty at a delimiter); the position moves behind.
  std::string_view regular_run();
  // True when the last failed read ran out of bytes rather than meeting a malformed token.
  bool ran_out() const { return ran_out_; }

 private:
  std::string_view peek_run() const;
  struct NumberValue {
    bool integer = false;
    std::int64_t int_value = 0;
    float real_value = 0;
  };
  bool read_literal(ContentObject& out);
  bool read_hex(ContentObject& out);
  // Append the string's bytes to `out`.
  bool read_literal_bytes(std::string& out);
  bool read_hex_bytes(std::string& out);
  bool read_name(std::string& out);
  bool append_name(std::string& out);
  bool read_number(ContentObject& out);
  bool read_number_value(NumberValue& out);
  bool read_flat_array(ContentOperationList& list);
  bool read_array(ContentObject& out, std::size_t depth);
  bool read_dict(ContentObject& out, std::size_t depth);
  bool out_of_bytes() {
    ran_out_ = true;
    return false;
  }

  std::string_view bytes_;
  std::size_t pos_ = 0;
  bool ran_out_ = false;
};

// True when the bytes are valid UTF-8.
bool is_utf8(std::string_view bytes);

}  // namespace tunsel::pdf::content
