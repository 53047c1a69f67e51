#include "tunsel-pdf/content/content_encoder.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

#include "tunsel-pdf/content/content_errors.h"
#include "tunsel-pdf/limits.h"

namespace tunsel::pdf {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

bool name_byte_needs_escape(unsigned char byte) {
  if (byte < '!' || byte > '~') return true;
  return std::strchr("()<>[]{}/%#", byte) != nullptr;
}

// Writes into one growing buffer; the scratch list of unpaired "(" is kept across strings.
class Writer {
 public:
  explicit Writer(std::string& out) : out_(out) {}

  EditResult<void> object(const ContentObject& object, std::size_t depth) {
    return std::visit([&](const auto& value) { return write(value, depth); }, object.value);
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
    char text[24];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    out_.append(text, end);
    return {};
  }
  EditResult<void> write(float value, std::size_t) {
    if (!std::isfinite(value)) {
      return std::unexpected(pdf_write_failed_error("A real operand is not a finite number."));
    }
    // Fixed form of the shortest round trip: at most 39 integer digits, or "0." and 45
    // fraction digits for the smallest subnormal.
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed).ptr;
    out_.append(text, end);
    return {};
  }
  EditResult<void> write(const ContentName& name, std::size_t) {
    out_ += '/';
    for (const char c : name.bytes) {
      const auto byte = static_cast<unsigned char>(c);
      if (name_byte_needs_escape(byte)) {
        out_ += '#';
        out_ += kHexDigits[byte >> 4];
        out_ += kHexDigits[byte & 15];
      } else {
        out_ += c;
      }
    }
    return {};
  }
  EditResult<void> write(const ContentString& string, std::size_t) {
    if (string.form == StringForm::Hexadecimal) {
      out_ += '<';
      for (const char c : string.bytes) {
        const auto byte = static_cast<unsigned char>(c);
        out_ += kHexDigits[byte >> 4];
        out_ += kHexDigits[byte & 15];
      }
      out_ += '>';
      return {};
    }
    literal(string.bytes);
    return {};
  }
  EditResult<void> write(const ContentArray& array, std::size_t depth) {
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

  static EditResult<void> too_deep() {
    return std::unexpected(pdf_write_failed_error("PDF objects are nested too deeply to write."));
  }

  // Backslash, carriage return and every parenthesis without a partner are escaped; a
  // balanced pair stays as it is, so "(x(y)z)" comes back unchanged.
  void literal(const std::string& bytes) {
    // An unpaired ")" has no "(" open before it, so every one of them comes before the "("
    // left open at the end: the list stays in byte order.
    unpaired_.clear();
    if (bytes.find_first_of("()") != std::string::npos) {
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
      unpaired_.insert(unpaired_.end(), open_stack_.begin(), open_stack_.end());
    }
    out_ += '(';
    std::size_t next = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const char c = bytes[i];
      if (c == '\\') {
        out_ += "\\\\";
      } else if (c == '\r') {
        out_ += "\\r";
      } else {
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
  std::vector<std::size_t> open_stack_;
};

}  // namespace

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
    out += operations[i].op;
  }
  return out;
}

}  // namespace tunsel::pdf
