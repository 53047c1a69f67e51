/*
 * Writes content operations and single objects as PDF syntax. Operands come either as compact
 * entries of an operation list or as object trees, and both end in the same writer, which appends
 * to one string, so equal values get equal text. Numbers that are not finite, streams and nesting
 * beyond the limit are the failures, and they are passed up to the caller at once.
 */
#include "tunsel-pdf/content/content_encoder.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/text/number_form.h"
#include "tunsel-pdf/content/content_errors.h"
#include "tunsel-pdf/content/large_buffer.h"
#include "tunsel-pdf/limits.h"

namespace tunsel::pdf {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// The range test comes first and also catches the zero byte, which strchr would otherwise match
// with the terminator of its list.
bool name_byte_needs_escape(unsigned char byte) {
  if (byte < '!' || byte > '~') return true;
  return std::strchr("()<>[]{}/%#", byte) != nullptr;
}

// Writes into one growing buffer; the scratch list of unpaired "(" is kept across strings.
class Writer {
 public:
  explicit Writer(std::string& out) : out_(out) {}

  // The depth is the number of arrays and dictionaries already open around the object; the
  // overload of write is chosen by the type the variant holds.
  EditResult<void> object(const ContentObject& object, std::size_t depth) {
    return std::visit([&](const auto& value) { return write(value, depth); }, object.value);
  }

  // Booleans and integers sit in the entry itself, while names, strings and array elements are
  // looked up in the list, which must be the one the operand came from. A boxed operand is a whole
  // object tree and starts its own depth count at 0.
  EditResult<void> operand(const ContentOperationList& list, const Operand& operand) {
    switch (operand.kind) {
      case OperandKind::Null: out_ += "null"; return {};
      case OperandKind::Boolean: out_ += operand.value != 0 ? "true" : "false"; return {};
      case OperandKind::Integer: return write(static_cast<std::int64_t>(operand.value), 0);
      case OperandKind::Real:
        // The low 32 bits hold the float's bit pattern, not its numeric value: 0x3F800000 stands
        // for 1.0.
        return write(std::bit_cast<float>(static_cast<std::uint32_t>(operand.value)), 0);
      case OperandKind::Name: name_bytes(list.bytes(operand)); return {};
      case OperandKind::String: string_bytes(list.bytes(operand), operand.form); return {};
      case OperandKind::Array: {
        out_ += '[';
        bool first = true;
        for (const Operand& element : list.elements(operand)) {
          if (!first) out_ += ' ';
          first = false;
          if (auto written = this->operand(list, element); !written) return written;
        }
        out_ += ']';
        return {};
      }
      case OperandKind::Boxed: return object(list.boxed(operand), 0);
    }
    return {};
  }

 private:
  EditResult<void> write(std::monostate, std::size_t) {
    out_ += "null";
    return {};
  }
  EditResult<void> write(bool value, std::size_t) {
    out_ += value ? "true" : "false";
    return {};
  }
  EditResult<void> write(std::int64_t value, std::size_t) {
    // The longest 64-bit integer, -9223372036854775808, takes 20 characters, so the conversion
    // cannot run out of its 24.
    in_place([value](char* at) { return std::to_chars(at, at + 24, value).ptr; });
    return {};
  }
  EditResult<void> write(float value, std::size_t) {
    // PDF has no notation for infinity or NaN, so writing one would spoil the content.
    if (!std::isfinite(value)) {
      return std::unexpected(pdf_write_failed_error("A real operand is not a finite number."));
    }
    in_place([value](char* at) { return platform::text::write_pdf_real(at, value); });
    return {};
  }

  EditResult<void> write(const ContentName& name, std::size_t) {
    name_bytes(name.bytes);
    return {};
  }
  // Escaped bytes become "#" and two hexadecimal digits: the name "A B" is written as "/A#20B".
  void name_bytes(std::string_view bytes) {
    out_ += '/';
    for (const char c : bytes) {
      const auto byte = static_cast<unsigned char>(c);
      if (name_byte_needs_escape(byte)) {
        out_ += '#';
        out_ += kHexDigits[byte >> 4];
        out_ += kHexDigits[byte & 15];
      } else {
        out_ += c;
      }
    }
  }
  EditResult<void> write(const ContentString& string, std::size_t) {
    string_bytes(string.bytes, string.form);
    return {};
  }
  void string_bytes(std::string_view bytes, StringForm form) {
    if (form == StringForm::Hexadecimal) {
      out_ += '<';
      for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        out_ += kHexDigits[byte >> 4];
        out_ += kHexDigits[byte & 15];
      }
      out_ += '>';
      return;
    }
    literal(bytes);
  }
  EditResult<void> write(const ContentArray& array, std::size_t depth) {
    // This bounds the recursion through object(). The outermost container has depth 0, so exactly
    // kMaxOperandNesting levels can be written and the next one fails.
    if (depth >= limits::kMaxOperandNesting) return too_deep();
    out_ += '[';
    for (std::size_t i = 0; i < array.size(); ++i) {
      if (i > 0) out_ += ' ';
      if (auto written = object(array[i], depth + 1); !written) return written;
    }
    out_ += ']';
    return {};
  }
  EditResult<void> write(const ContentDict& dict, std::size_t depth) {
    if (depth >= limits::kMaxOperandNesting) return too_deep();
    out_ += "<<";
    for (const ContentEntry& entry : dict) {
      // Keys take the same escaping as names; the result can be ignored because that overload has
      // no failing path.
      write(ContentName{entry.key}, depth);
      out_ += ' ';
      if (auto written = object(entry.value, depth + 1); !written) return written;
    }
    out_ += ">>";
    return {};
  }
  EditResult<void> write(const ContentStream&, std::size_t) {
    return std::unexpected(pdf_write_failed_error("A stream cannot be written inside content."));
  }
  EditResult<void> write(const ContentReference& reference, std::size_t depth) {
    write(std::int64_t{reference.number}, depth);
    out_ += ' ';
    write(std::int64_t{reference.generation}, depth);
    out_ += " R";
    return {};
  }

  // Numbers are formatted straight into the buffer (at most 64 bytes): no text of their own and
  // no copy.
  static_assert(platform::text::kPdfRealMaxChars <= 64);
  // `format` gets the address just past the text and returns the end of what it wrote. The
  // callback's result becomes the new length, so with 10 bytes used and 3 written the string ends
  // at 13 and the spare room is dropped.
  template <typename Format>
  void in_place(Format format) {
    const std::size_t used = out_.size();
    out_.resize_and_overwrite(used + 64, [&](char* data, std::size_t) {
      return static_cast<std::size_t>(format(data + used) - data);
    });
  }

  static EditResult<void> too_deep() {
    return std::unexpected(pdf_write_failed_error("PDF objects are nested too deeply to write."));
  }

  // Backslash, carriage return and every parenthesis without a partner are escaped; a
  // balanced pair stays as it is, so "(x(y)z)" comes back unchanged.
  void literal(std::string_view bytes) {
    // An unpaired ")" has no "(" open before it, so every one of them comes before the "("
    // left open at the end: the list stays in byte order.
    unpaired_.clear();
    if (bytes.find_first_of("()") != std::string_view::npos) {
      open_stack_.clear();
      for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '(') {
          open_stack_.push_back(i);
        } else if (bytes[i] == ')') {
          if (open_stack_.empty()) {
            unpaired_.push_back(i);
          } else {
            open_stack_.pop_back();
          }
        }
      }
      // For ")a(b(c)" the scan records 0 as unpaired, pushes 2 and 4, and pops 4 at the last byte.
      // The list becomes 0, 2 and the output "(\)a\(b(c))".
      unpaired_.insert(unpaired_.end(), open_stack_.begin(), open_stack_.end());
    }
    out_ += '(';
    std::size_t next = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const char c = bytes[i];
      if (c == '\\') {
        out_ += "\\\\";
      } else if (c == '\r') {
        // PDF readers take a bare carriage return in a string as a line feed, so unescaped it
        // would come back as a different byte.
        out_ += "\\r";
      } else {
        // One forward cursor is enough because the list is in byte order.
        if (next < unpaired_.size() && unpaired_[next] == i) {
          out_ += '\\';
          ++next;
        }
        out_ += c;
      }
    }
    out_ += ')';
  }

  std::string& out_;
  std::vector<std::size_t> unpaired_;
  // Offsets of each "(" still waiting for its partner; what remains after the scan is unpaired.
  std::vector<std::size_t> open_stack_;
};

}  // namespace

// Every operand is followed by a space and operations are parted by a line break, with none at the
// end: "q\n1 0 0 1 5 5 cm". On failure the partial text is discarded.
EditResult<std::string> encode_operation_list(const ContentOperationList& operations) {
  std::string out;
  // Reserved for the usual width of operands (a real of three decimals and its space) and
  // operators, so that the text seldom moves while it grows; pages reserved and never written
  // cost nothing.
  out.reserve(operations.operand_count() * 10 + operations.size() * 4);
  // This has to follow the reservation, as it describes the buffer's present address and capacity.
  advise_large_buffer(out.data(), out.capacity());
  Writer writer(out);
  for (std::size_t i = 0; i < operations.size(); ++i) {
    if (i > 0) out += '\n';
    for (const Operand& operand : operations.operands(i)) {
      if (auto written = writer.operand(operations, operand); !written)
        return std::unexpected(written.error());
      out += ' ';
    }
    for (const char c : operations.op(i)) out += c;
  }
  return out;
}

// Appends after the existing text. On failure, whatever was written before the error stays in
// `out`.
EditResult<void> append_content_object(std::string& out, const ContentObject& object) {
  return Writer(out).object(object, 0);
}

EditResult<std::string> encode_content_operations(std::span<const ContentOperation> operations) {
  std::string out;
  Writer writer(out);
  for (std::size_t i = 0; i < operations.size(); ++i) {
    if (i > 0) out += '\n';
    for (const ContentObject& operand : operations[i].operands) {
      if (auto written = writer.object(operand, 0); !written)
        return std::unexpected(written.error());
      out += ' ';
    }
    // Operators are a few letters: byte by byte beats a copy call.
    for (const char c : operations[i].op) out += c;
  }
  return out;
}

}  // namespace tunsel::pdf
