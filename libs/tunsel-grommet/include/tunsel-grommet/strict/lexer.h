// The tokenizer of the strict reader, over one window of bytes.
//
// The caller reads a window (through the page cache) at some file offset and says whether the
// window ends where the data ends (`final_window`). A token cut off by the end of a window that
// is not final gives `NeedMoreData`; the caller then reads a larger window from the same offset
// and starts over. Keyword tokens borrow their bytes from the window; names and strings are
// decoded into owned bytes.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "tunsel-grommet/strict/byte_source.h"
#include "tunsel-grommet/strict/strict_error.h"

namespace tunsel::grommet {

// NUL, TAB, LF, FF, CR and SPACE.
inline bool is_pdf_whitespace(unsigned char c) {
  return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32;
}
inline bool is_pdf_delimiter(unsigned char c) {
  return c == '%' || c == '(' || c == ')' || c == '/' || c == '<' || c == '>' || c == '[' ||
         c == ']' || c == '{' || c == '}';
}
inline bool is_pdf_regular(unsigned char c) {
  return !is_pdf_whitespace(c) && !is_pdf_delimiter(c);
}

struct LexError {
  enum class Kind { NeedMoreData, Syntax, TooDeep, TooManyItems };
  Kind kind = Kind::Syntax;
  std::uint64_t position = 0;  // index in the window (Syntax)
  const char* message = "";    // static text (Syntax)

  static LexError need_more_data() { return {Kind::NeedMoreData, 0, ""}; }
  static LexError syntax(std::uint64_t position, const char* message) {
    return {Kind::Syntax, position, message};
  }
};

template <class T>
using Lexed = std::expected<T, LexError>;

enum class TokenKind {
  Integer,
  Real,
  Name,
  String,
  ArrayStart,
  ArrayEnd,
  DictStart,
  DictEnd,
  BraceOpen,
  BraceClose,
  Keyword,
};

struct Token {
  TokenKind kind = TokenKind::Keyword;
  std::int64_t integer = 0;
  double real = 0;
  Bytes bytes;               // Name, String: decoded
  std::string_view keyword;  // Keyword: borrowed from the window
};

class Lexer {
 public:
  Lexer(std::string_view data, bool final_window) : data_(data), final_(final_window) {}

  // A token, std::nullopt when the data ended between tokens in a final window, or an error.
  Lexed<std::optional<Token>> next_token();
  // Fails only with NeedMoreData (a comment reaching the end of a window that is not final).
  Lexed<void> skip_whitespace_and_comments();
  // Whether `keyword` stands at the position, followed by whitespace, a delimiter or (in a final
  // window) the end. Does not move.
  Lexed<bool> keyword_at(std::string_view keyword) const;

  void seek(std::uint64_t position) { position_ = std::min<std::uint64_t>(position, data_.size()); }
  std::uint64_t position() const { return position_; }
  std::uint64_t length() const { return data_.size(); }
  bool final_window() const { return final_; }
  std::string_view data() const { return data_; }

 private:
  Lexed<Token> read_literal_string();
  Lexed<Token> read_hex_string();
  Lexed<std::string_view> read_regular_run();

  std::string_view data_;
  std::uint64_t position_ = 0;
  bool final_;
};

// Index of the first / last occurrence of `needle`; nothing for an empty or oversized needle.
std::optional<std::uint64_t> find_first(std::string_view haystack, std::string_view needle);
std::optional<std::uint64_t> find_last(std::string_view haystack, std::string_view needle);

// The StrictError of a tokenizer or parser failure in a window that starts at file offset `base`.
StrictError syntax_error(const LexError& error, std::uint64_t base);

}  // namespace tunsel::grommet
