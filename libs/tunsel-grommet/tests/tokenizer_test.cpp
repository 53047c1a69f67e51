/*
 * Feeds short byte strings to the lexer and compares what comes out with expected text. lex_all
 * runs one Lexer until it ends, fails or asks for more data, and printable makes the token bytes
 * readable, so a table row needs just an input, a flag and a string. The flag says whether the
 * input is the last window: at a cut-off token the lexer asks for more when it is not, and decides
 * when it is. The remaining tests call keyword_at, the two search functions and syntax_error
 * directly.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "tunsel-grommet/strict/lexer.h"

namespace tunsel::grommet {
namespace {

// Bytes outside 32 to 126 become \x and two hex digits. The loop variable is unsigned so that 0x80
// and above do not turn negative and pass as small values. A backslash is copied as it is, so it
// looks the same as the start of an escape.
std::string printable(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c >= 32 && c < 127) {
      out.push_back(static_cast<char>(c));
    } else {
      out += fmt::format("\\x{:02x}", c);
    }
  }
  return out;
}

// Every token of the window in a short text form, or the error that stopped the lexer.
std::string lex_all(std::string_view data, bool final_window = true) {
  Lexer lexer(data, final_window);
  std::string out;
  while (true) {
    auto token = lexer.next_token();
    // The result has two layers: a missing outer value is an error, a missing inner one is the end
    // of the data. Text gathered so far is kept in both cases, so "a)" gives "K:a ERR unexpected
    // ')' at byte 1".
    if (!token) {
      if (token.error().kind == LexError::Kind::NeedMoreData) return out + "MORE";
      return out + "ERR " + syntax_error(token.error(), 0).message;
    }
    if (!*token) return out + "END";
    const Token& t = **token;
    switch (t.kind) {
      case TokenKind::Integer: out += fmt::format("I:{} ", t.integer); break;
      case TokenKind::Real: out += fmt::format("R:{} ", t.real); break;
      case TokenKind::Name: out += "N:" + printable(t.bytes) + " "; break;
      case TokenKind::String: out += "S:" + printable(t.bytes) + " "; break;
      case TokenKind::Keyword: out += "K:" + printable(t.keyword) + " "; break;
      case TokenKind::ArrayStart: out += "[ "; break;
      case TokenKind::ArrayEnd: out += "] "; break;
      case TokenKind::DictStart: out += "<< "; break;
      case TokenKind::DictEnd: out += ">> "; break;
      case TokenKind::BraceOpen: out += "{ "; break;
      case TokenKind::BraceClose: out += "} "; break;
    }
  }
}

struct Case {
  const char* input;
  bool final_window;
  const char* expected;
};

// Octal escapes take at most three digits, so \1012 is 'A' followed by '2', and \777 (511) keeps
// its low eight bits, 0xff. An odd hex digit is padded with zero: <414> is 41 40, "A@". Integers
// past the signed 64-bit maximum turn into reals, and so does -9223372036854775808. Number-like
// text that fits no number form, such as 1e5 or 1.2.3, is a keyword.
TEST(Tokenizer, TokensOfEachForm) {
  const Case cases[] = {
      {"(a(b)c)", true, "S:a(b)c END"},
      {"(a\\)b)", true, "S:a)b END"},
      {"(\\q)", true, "S:q END"},
      {"(\\101\\1012)", true, "S:AA2 END"},
      {"(\\0053)", true, "S:\\x053 END"},
      {"(\\777)", true, "S:\\xff END"},
      {"(a\\\nb\\\rc\\\r\nd)", true, "S:abcd END"},
      {"(a\rb\r\nc\nd)", true, "S:a\\x0ab\\x0ac\\x0ad END"},
      {"(\\n\\r\\t\\b\\f)", true, "S:\\x0a\\x0d\\x09\\x08\\x0c END"},
      {"<48 65 6c>", true, "S:Hel END"},
      {"<414>", true, "S:A@ END"},
      {"<>", true, "S: END"},
      {"<4G>", true, "ERR invalid hex string at byte 2"},
      {"<41", true, "ERR unterminated hex string at byte 3"},
      {"<41", false, "MORE"},
      {"<", false, "MORE"},
      {"<", true, "ERR unterminated hex string at byte 1"},
      {"/A#42", true, "N:AB END"},
      {"/A#4", true, "N:A#4 END"},
      {"/A#zz", true, "N:A#zz END"},
      {"/A#00", true, "N:A\\x00 END"},
      {"/ 1", true, "N: I:1 END"},
      {"+.5", true, "R:0.5 END"},
      {"1.", true, "R:1 END"},
      {".", true, "K:. END"},
      {"-", true, "K:- END"},
      {"1e5", true, "K:1e5 END"},
      {"007", true, "I:7 END"},
      {"-0", true, "I:0 END"},
      {"18446744073709551616", true, "R:1.8446744073709552e+19 END"},
      {"9223372036854775807", true, "I:9223372036854775807 END"},
      {"-9223372036854775808", true, "R:-9.223372036854776e+18 END"},
      {"1.2.3", true, "K:1.2.3 END"},
      {"+-1", true, "K:+-1 END"},
      {"a)", true, "K:a ERR unexpected ')' at byte 1"},
      {">>", true, ">> END"},
      {"> ", true, "ERR unexpected '>' at byte 0"},
      {">", false, "MORE"},
      {"[]{}<<>>", true, "[ ] { } << >> END"},
      {"% comment", true, "END"},
      {"% comment", false, "MORE"},
      {"1 % c\n2", true, "I:1 I:2 END"},
      {"12", false, "MORE"},
      {"12", true, "I:12 END"},
      {"(abc", true, "ERR unterminated string at byte 4"},
      {"(abc\\", true, "ERR unterminated string at byte 4"},
      {"(abc", false, "MORE"},
      {"obj\x80\xff", true, "K:obj\\x80\\xff END"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lex_all(c.input, c.final_window), c.expected) << c.input;
  }
}

TEST(Tokenizer, KeywordAt) {
  struct KeywordCase {
    const char* data;
    bool final_window;
    int expected;  // 0 false, 1 true, 2 needs more data
  };
  const KeywordCase cases[] = {
      {"streamx", true, 0}, {"stream\n", true, 1}, {"stream", true, 1},  {"stream", false, 2},
      {"strea", true, 0},   {"strea", false, 2},   {"stream/", true, 1}, {"xtream", false, 0},
  };
  for (const auto& c : cases) {
    Lexer lexer(c.data, c.final_window);
    auto answer = lexer.keyword_at("stream");
    // An empty answer means the window ended before the word was settled. "strea" gives 2 in an
    // open window but 0 in a final one, while "xtream" gives 0 even in an open window because its
    // first byte already differs.
    const int got = answer ? (*answer ? 1 : 0) : 2;
    EXPECT_EQ(got, c.expected) << c.data << " final " << c.final_window;
    // keyword_at looks ahead without consuming, whatever its answer.
    EXPECT_EQ(lexer.position(), 0u);
  }
}

TEST(Tokenizer, FindFirstAndLast) {
  // "ab " takes 3 bytes and "startxref 1 " another 12, which puts the second match at 15.
  EXPECT_EQ(find_last("ab startxref 1 startxref 2", "startxref"), 15u);
  EXPECT_EQ(find_first("ab startxref 1 startxref 2", "startxref"), 3u);
  EXPECT_FALSE(find_last("abc", "abcd"));
  EXPECT_FALSE(find_first("abc", ""));
}

TEST(Tokenizer, SyntaxErrorsAddTheWindowOffset) {
  EXPECT_EQ(syntax_error(LexError::syntax(5, "unexpected ')'"), 100).message,
            "unexpected ')' at byte 105");
  EXPECT_EQ(syntax_error(LexError::need_more_data(), 100).message,
            "unexpected end of data after byte 100");
  // The sum stops at the maximum: 5 added to UINT64_MAX would otherwise wrap round to 4.
  EXPECT_EQ(syntax_error(LexError::syntax(5, "x"), UINT64_MAX).message,
            "x at byte 18446744073709551615");
  EXPECT_EQ(syntax_error(LexError{LexError::Kind::TooDeep}, 0).kind,
            StrictErrorKind::LimitExceeded);
}

}  // namespace
}  // namespace tunsel::grommet
