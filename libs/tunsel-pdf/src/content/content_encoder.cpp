#include "tunsel-pdf/content/content_encoder.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "tunsel-pdf/content/content_errors.h"
#include "tunsel-pdf/content/large_buffer.h"
#include "tunsel-pdf/limits.h"

namespace tunsel::pdf {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

bool name_byte_needs_escape(unsigned char byte) {
  if (byte < '!' || byte > '~') return true;
  return std::strchr("()<>[]{}/%#", byte) != nullptr;
}

// True when the text nearest / 10^k (p10 = 10^k) reads back as mantissa * 2^-shift: it lies
// closer to it than half the gap to the neighbouring float, or exactly half way with an even
// mantissa (reading rounds half to even). `boundary`: the float below is half as far away.
bool reads_back(std::uint64_t nearest, int shift, std::uint64_t mantissa, bool boundary,
                std::uint64_t p10) {
  using u128 = unsigned __int128;
  const u128 text = static_cast<u128>(nearest) << shift;
  const u128 exact = static_cast<u128>(mantissa) * p10;
  const bool above = text >= exact;
  const u128 distance = 4 * (above ? text - exact : exact - text);
  const u128 half_gap = static_cast<u128>(p10) * (above || !boundary ? 2 : 1);
  return distance < half_gap || (distance == half_gap && (mantissa & 1) == 0);
}

// The shortest fixed-point text of a finite float that reads back as the same float, the
// nearest such text when several are as short (what std::to_chars gives in fixed form). Content
// reals mostly have a few decimals: for those the text is found with integer arithmetic. With
// value = m * 2^-s exactly, the nearest k-decimal text is round(m * 10^k / 2^s); the smallest k
// whose text reads back wins (fewer decimals are shorter, and the nearest text of a length reads
// back whenever any of that length does); whether it reads back is decided in integers too.
// Writes at most 64 bytes at `text`; returns their end.
char* format_real(float value, char* text) {
  constexpr int kMaxFastDecimals = 8;
  constexpr std::uint64_t kPowers[kMaxFastDecimals + 1] = {
      1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
  const auto bits = std::bit_cast<std::uint32_t>(value);
  const bool negative = (bits >> 31) != 0;
  const int biased = static_cast<int>((bits >> 23) & 0xFF);
  std::uint64_t mantissa = bits & 0x7FFFFF;
  int exponent = biased - 150;  // value = mantissa * 2^exponent
  if (biased == 0) {
    exponent = -149;
  } else {
    mantissa |= 0x800000;
  }
  char* out = text;
  if (negative) *out++ = '-';
  if (mantissa == 0) {
    *out++ = '0';
    return out;
  }
  if (exponent >= 0) {
    // A whole number: its digits are exact, as long as they fit in 64 bits.
    if (exponent <= 39) {
      const unsigned __int128 whole = static_cast<unsigned __int128>(mantissa) << exponent;
      if (whole <= std::numeric_limits<std::uint64_t>::max()) {
        return std::to_chars(out, text + 64, static_cast<std::uint64_t>(whole)).ptr;
      }
    }
    return std::to_chars(text, text + 64, value, std::chars_format::fixed).ptr;
  }
  const int shift = -exponent;
  // Below the smallest power of two of its exponent lies a float half as far away.
  const bool boundary = mantissa == 0x800000 && biased > 1;
  for (int k = 0; k <= kMaxFastDecimals && shift < 64; ++k) {
    const std::uint64_t scaled = mantissa * kPowers[k];  // below 2^51
    // Round half to even: an exact tie between two texts that both read back goes to the
    // even last digit, as std::to_chars chooses.
    const std::uint64_t half = std::uint64_t{1} << (shift - 1);
    const std::uint64_t remainder = scaled & ((half << 1) - 1);
    std::uint64_t nearest = scaled >> shift;
    if (remainder > half || (remainder == half && (nearest & 1) != 0)) ++nearest;
    if (!reads_back(nearest, shift, mantissa, boundary, kPowers[k])) continue;
    char digits[24];
    char* digits_end = std::to_chars(digits, digits + sizeof digits, nearest).ptr;
    const auto count = static_cast<int>(digits_end - digits);
    char* p = out;
    if (count <= k) {
      *p++ = '0';
      if (k > 0) *p++ = '.';
      for (int i = count; i < k; ++i) *p++ = '0';
      p = std::copy(digits, digits_end, p);
    } else {
      p = std::copy(digits, digits_end - k, p);
      if (k > 0) {
        *p++ = '.';
        p = std::copy(digits_end - k, digits_end, p);
      }
    }
    return p;
  }
  return std::to_chars(text, text + 64, value, std::chars_format::fixed).ptr;
}

// Writes into one growing buffer; the scratch list of unpaired "(" is kept across strings.
class Writer {
 public:
  explicit Writer(std::string& out) : out_(out) {}

  EditResult<void> object(const ContentObject& object, std::size_t depth) {
    return std::visit([&](const auto& value) { return write(value, depth); }, object.value);
  }

  EditResult<void> operand(const ContentOperationList& list, const Operand& operand) {
    switch (operand.kind) {
      case OperandKind::Null: out_ += "null"; return {};
      case OperandKind::Boolean: out_ += operand.value != 0 ? "true" : "false"; return {};
      case OperandKind::Integer: return write(static_cast<std::int64_t>(operand.value), 0);
      case OperandKind::Real:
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
    in_place([value](char* at) { return std::to_chars(at, at + 24, value).ptr; });
    return {};
  }
  EditResult<void> write(float value, std::size_t) {
    if (!std::isfinite(value)) {
      return std::unexpected(pdf_write_failed_error("A real operand is not a finite number."));
    }
    in_place([value](char* at) { return format_real(value, at); });
    return {};
  }

  EditResult<void> write(const ContentName& name, std::size_t) {
    name_bytes(name.bytes);
    return {};
  }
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

  // Numbers are formatted straight into the buffer (at most 64 bytes): no text of their own and
  // no copy.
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

EditResult<std::string> encode_operation_list(const ContentOperationList& operations) {
  std::string out;
  // Reserved for the usual width of operands (a real of three decimals and its space) and
  // operators, so that the text seldom moves while it grows; pages reserved and never written
  // cost nothing.
  out.reserve(operations.operand_count() * 10 + operations.size() * 4);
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
