#include "impose/sticker/eps_length.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string_view>
#include <vector>

#include <tbb/parallel_for.h>
#include <tbb/task_group.h>

#include "impose/sticker/save_stack.h"
#include "platform/geometry/geometry.h"
#include "tunsel-pdf/impose/sticker/stroked_length.h"

namespace tunsel::pdf::impose {

namespace {

bool ascii_equal_lower(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The length of the UTF-8 white-space character at `i` (Unicode's White_Space set), 0 when none.
std::size_t white_space_at(std::string_view s, std::size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  if (b == ' ' || (b >= 0x09 && b <= 0x0D)) return 1;
  if (b < 0x80) return 0;
  auto at = [&](std::size_t k) {
    return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0u;
  };
  if (b == 0xC2 && (at(1) == 0x85 || at(1) == 0xA0)) return 2;
  if (b == 0xE1 && at(1) == 0x9A && at(2) == 0x80) return 3;  // U+1680
  if (b == 0xE2 && at(1) == 0x80) {
    const unsigned c = at(2);
    if ((c >= 0x80 && c <= 0x8A) || c == 0xA8 || c == 0xA9 || c == 0xAF) return 3;
  }
  if (b == 0xE2 && at(1) == 0x81 && at(2) == 0x9F) return 3;  // U+205F
  if (b == 0xE3 && at(1) == 0x80 && at(2) == 0x80) return 3;  // U+3000
  return 0;
}

// Plain decimals of up to 15 digits, the bulk of any line art, are exact as an integer over a
// power of ten, and one division of two exact values rounds correctly: the value of the full
// grammar, without its general conversion. False for every other token.
bool plain_decimal(std::string_view token, double& out) {
  static constexpr double kPowers[] = {1,   1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7, 1e8,
                                       1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16};
  if (token.size() > 17) return false;
  const char* p = token.data();
  const char* const end = p + token.size();
  const bool negative = p < end && *p == '-';
  if (p < end && (*p == '-' || *p == '+')) ++p;
  const char* const digits_start = p;
  std::uint64_t mantissa = 0;
  while (p < end && is_digit(*p)) mantissa = mantissa * 10 + static_cast<unsigned>(*p++ - '0');
  int digits = static_cast<int>(p - digits_start), decimals = 0;
  if (p < end && *p == '.') {
    const char* const fraction = ++p;
    while (p < end && is_digit(*p)) mantissa = mantissa * 10 + static_cast<unsigned>(*p++ - '0');
    decimals = static_cast<int>(p - fraction);
    digits += decimals;
  }
  if (p != end || digits == 0 || digits > 15) return false;
  double value = static_cast<double>(mantissa);
  if (decimals > 0) value /= kPowers[decimals];
  out = negative ? -value : value;
  return true;
}

// Bytes by what they start: a word byte (kNumber for those a number can start with), white
// space, a bracket, or the lead byte of a Unicode white space that may be one.
enum : std::uint8_t { kWord, kNumber, kSpace, kBracket, kWide };
constexpr auto kClass = [] {
  std::array<std::uint8_t, 256> table{};
  for (int c = '0'; c <= '9'; ++c) table[c] = kNumber;
  table['.'] = table['-'] = table['+'] = kNumber;
  for (int c = 0x09; c <= 0x0D; ++c) table[c] = kSpace;
  table[' '] = kSpace;
  table['['] = table[']'] = kBracket;
  for (int c : {0xC2, 0xE1, 0xE2, 0xE3}) table[c] = kWide;
  return table;
}();

// The bytes that may end a word: below 0x21 (white space and control bytes), the brackets,
// and 0x80 and above (the Unicode white spaces).
constexpr bool may_end_word(unsigned char b) {
  return b < 0x21 || b == '[' || b == ']' || b >= 0x80;
}

// The high bit of each byte of `v` that may end a word; exact for the lowest such byte, which
// is all that is asked of it (a byte above one that borrows may be marked wrongly).
constexpr std::uint64_t word_end_bytes(std::uint64_t v) {
  constexpr std::uint64_t kOnes = 0x0101010101010101, kHigh = 0x8080808080808080;
  auto below = [](std::uint64_t x, std::uint64_t n) { return (x - kOnes * n) & ~x & kHigh; };
  auto equal = [&](std::uint64_t x, std::uint64_t c) { return below(x ^ (kOnes * c), 1); };
  return below(v, 0x21) | equal(v, '[') | equal(v, ']') | (v & kHigh);
}

// The end of the word whose bytes go on from `i`: the first white space or bracket, or the end.
// Words are short and of every length, so eight bytes are looked at at once for the bytes that
// may end one, rather than a byte at a time with a branch each; each such byte is then judged.
std::size_t word_end(std::string_view s, std::size_t i) {
  const std::size_t n = s.size();
  while (true) {
    if (std::endian::native == std::endian::little && i + 8 <= n) {
      std::uint64_t v;
      std::memcpy(&v, s.data() + i, 8);
      const std::uint64_t marked = word_end_bytes(v);
      if (marked == 0) {
        i += 8;
        continue;
      }
      i += static_cast<std::size_t>(std::countr_zero(marked)) / 8;
    } else {
      while (i < n && !may_end_word(static_cast<unsigned char>(s[i]))) ++i;
      if (i == n) return n;
    }
    const std::uint8_t c = kClass[static_cast<unsigned char>(s[i])];
    if (c == kSpace || c == kBracket || (c == kWide && white_space_at(s, i) != 0)) return i;
    ++i;  // a control byte, or one of a character that is no white space
  }
}

enum class EpsOp : std::uint8_t {
  Move,
  Line,
  RMove,
  RLine,
  Curve,
  CurveV,
  CurveY,
  RCurve,
  Close,
  Stroke,
  NewPath,
  Save,
  Restore,
  Concat,
  Scale,
  Translate,
  Bracket,
  Unknown,
  Number
};

// A token as the reader takes it: a number, or the operator of a word.
struct EpsToken {
  double value;
  EpsOp op;
};

// The operator of a word, decided on its length and first bytes so that each word is compared
// with at most two of the table's.
EpsOp eps_op(std::string_view t) {
  switch (t.size()) {
    case 1:
      switch (t[0]) {
        case 'm':
        case 'M': return EpsOp::Move;
        case 'l':
        case 'L': return EpsOp::Line;
        case 'c':
        case 'C': return EpsOp::Curve;
        case 'v':
        case 'V': return EpsOp::CurveV;
        case 'y':
        case 'Y': return EpsOp::CurveY;
        case 'h':
        case 'H': return EpsOp::Close;
        case 'S':
        case 's': return EpsOp::Stroke;
        case 'f':
        case 'F':
        case 'n': return EpsOp::NewPath;
        case 'q': return EpsOp::Save;
        case 'Q': return EpsOp::Restore;
        case '[':
        case ']': return EpsOp::Bracket;
        default: return EpsOp::Unknown;
      }
    case 2: return t == "f*" ? EpsOp::NewPath : EpsOp::Unknown;
    case 4: return t == "fill" ? EpsOp::NewPath : EpsOp::Unknown;
    case 5:
      if (t == "gsave") return EpsOp::Save;
      return t == "scale" ? EpsOp::Scale : EpsOp::Unknown;
    case 6:
      switch (t[0]) {
        case 'm': return t == "moveto" ? EpsOp::Move : EpsOp::Unknown;
        case 'l': return t == "lineto" ? EpsOp::Line : EpsOp::Unknown;
        case 's': return t == "stroke" ? EpsOp::Stroke : EpsOp::Unknown;
        case 'c': return t == "concat" ? EpsOp::Concat : EpsOp::Unknown;
        default: return EpsOp::Unknown;
      }
    case 7:
      if (t == "rmoveto") return EpsOp::RMove;
      if (t == "rlineto") return EpsOp::RLine;
      if (t == "curveto") return EpsOp::Curve;
      return t == "newpath" ? EpsOp::NewPath : EpsOp::Unknown;
    case 8:
      if (t == "rcurveto") return EpsOp::RCurve;
      return t == "grestore" ? EpsOp::Restore : EpsOp::Unknown;
    case 9:
      if (t == "closepath") return EpsOp::Close;
      return t == "translate" ? EpsOp::Translate : EpsOp::Unknown;
    default: return EpsOp::Unknown;
  }
}

// The operand stack: only the last six numbers are ever used, and only whether at least n
// were pushed matters, so a file of millions of numbers holds eight.
class Operands {
 public:
  void push(double v) {
    ring_[count_ & 7] = v;
    ++count_;
  }
  void clear() { count_ = 0; }
  // The last n numbers in push order; false (and cleared) when fewer were pushed.
  bool take(std::size_t n, double* out) {
    const bool enough = count_ >= n;
    for (std::size_t i = 0; enough && i < n; ++i) {
      out[i] = ring_[(count_ - n + i) & 7];
    }
    clear();
    return enough;
  }

 private:
  double ring_[8] = {};
  std::uint64_t count_ = 0;
};

double distance(Point a, Point b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  return std::sqrt(dx * dx + dy * dy);
}

class EpsReader {
 public:
  void apply(const EpsToken& t) {
    if (t.op == EpsOp::Number) {
      operands_.push(t.value);
    } else {
      run(t.op);
    }
  }
  double total() const { return total_; }

 private:
  void run(EpsOp op);
  Point point(double x, double y) const { return ctm_.apply({x, y}); }
  Point offset(double dx, double dy) const {
    return {ctm_.a * dx + ctm_.c * dy, ctm_.b * dx + ctm_.d * dy};
  }
  void new_path() {
    path_ = 0;
    has_current_ = false;
    has_start_ = false;
  }

  Operands operands_;
  Affine ctm_;
  SaveStack<Affine> saved_;
  double path_ = 0;
  double total_ = 0;
  Point current_;
  Point start_;
  bool has_current_ = false;
  bool has_start_ = false;
};

void EpsReader::run(EpsOp op) {
  double v[6];
  switch (op) {
    case EpsOp::Move:
      if (!operands_.take(2, v)) return;
      current_ = start_ = point(v[0], v[1]);
      has_current_ = has_start_ = true;
      return;
    case EpsOp::Line: {
      if (!operands_.take(2, v)) return;
      const Point p = point(v[0], v[1]);
      if (has_current_) path_ += distance(current_, p);
      current_ = p;
      has_current_ = true;
      return;
    }
    case EpsOp::RMove:
      if (!operands_.take(2, v) || !has_current_) return;
      {
        const Point d = offset(v[0], v[1]);
        current_ = start_ = {current_.x + d.x, current_.y + d.y};
        has_start_ = true;
      }
      return;
    case EpsOp::RLine:
      if (!operands_.take(2, v) || !has_current_) return;
      {
        const Point d = offset(v[0], v[1]);
        path_ += std::sqrt(d.x * d.x + d.y * d.y);
        current_ = {current_.x + d.x, current_.y + d.y};
      }
      return;
    case EpsOp::Curve:
      if (!operands_.take(6, v) || !has_current_) return;
      {
        const Point p1 = point(v[0], v[1]), p2 = point(v[2], v[3]), p3 = point(v[4], v[5]);
        path_ += bezier_length(current_, p1, p2, p3);
        current_ = p3;
      }
      return;
    case EpsOp::CurveV:
      if (!operands_.take(4, v) || !has_current_) return;
      {
        const Point p2 = point(v[0], v[1]), p3 = point(v[2], v[3]);
        path_ += bezier_length(current_, current_, p2, p3);
        current_ = p3;
      }
      return;
    case EpsOp::CurveY:
      if (!operands_.take(4, v) || !has_current_) return;
      {
        const Point p1 = point(v[0], v[1]), p3 = point(v[2], v[3]);
        path_ += bezier_length(current_, p1, p3, p3);
        current_ = p3;
      }
      return;
    case EpsOp::RCurve:
      if (!operands_.take(6, v) || !has_current_) return;
      {
        const Point d1 = offset(v[0], v[1]), d2 = offset(v[2], v[3]), d3 = offset(v[4], v[5]);
        const Point c = current_;
        const Point p3{c.x + d3.x, c.y + d3.y};
        path_ += bezier_length(c, {c.x + d1.x, c.y + d1.y}, {c.x + d2.x, c.y + d2.y}, p3);
        current_ = p3;
      }
      return;
    case EpsOp::Close:
      if (has_start_ && has_current_) {
        path_ += distance(current_, start_);
        current_ = start_;
      }
      return;
    case EpsOp::Stroke:
      total_ += path_;
      new_path();
      return;
    case EpsOp::NewPath: new_path(); return;
    case EpsOp::Save: saved_.save(ctm_); return;
    case EpsOp::Restore:
      if (auto state = saved_.restore()) ctm_ = *state;
      return;
    case EpsOp::Concat:
      if (operands_.take(6, v)) ctm_ = compose({v[0], v[1], v[2], v[3], v[4], v[5]}, ctm_);
      return;
    case EpsOp::Scale:
      if (operands_.take(2, v)) ctm_ = compose({v[0], 0, 0, v[1], 0, 0}, ctm_);
      return;
    case EpsOp::Translate:
      if (operands_.take(2, v)) ctm_ = compose(translation(v[0], v[1]), ctm_);
      return;
    case EpsOp::Bracket: return;
    case EpsOp::Unknown: operands_.clear(); return;
    case EpsOp::Number: return;
  }
}

// The first ASCII white space at or after `i`, or the end.
std::size_t ascii_space_from(std::string_view s, std::size_t i) {
  while (i < s.size() && kClass[static_cast<unsigned char>(s[i])] != kSpace) ++i;
  return i;
}

// Writes the token of a word at `out` and answers the position behind it.
EpsToken* put_word(EpsToken* out, const EpsToken* first, std::string_view word) {
  const EpsOp op = eps_op(word);
  // A bracket leaves the operands as they are, and a word after a word clears nothing more.
  if (op == EpsOp::Bracket || (op == EpsOp::Unknown && out != first && out[-1].op == op)) {
    return out;
  }
  *out = {0, op};
  return out + 1;
}

// Room for the tokens of `bytes` bytes: every token but the last is followed by a delimiter.
std::size_t most_tokens(std::size_t bytes) { return bytes / 2 + 1; }

// The tokens of s[begin, end) written from `tokens` (room for most_tokens(end - begin)), where
// `end` is the end or an ASCII white space (bytes behind it are only looked at to tell a
// Unicode white space); the count.
std::size_t read_tokens(std::string_view s, std::size_t begin, std::size_t end,
                        EpsToken* const tokens) {
  EpsToken* out = tokens;
  auto class_at = [&](std::size_t i) { return kClass[static_cast<unsigned char>(s[i])]; };
  std::size_t i = begin;
  while (i < end) {
    const std::uint8_t first = class_at(i);
    if (first == kSpace || first == kBracket) {
      // A bracket is a token of its own that leaves the operands as they are.
      ++i;
      continue;
    }
    if (first == kWide) {
      if (const std::size_t w = white_space_at(s, i)) {
        i += w;
        continue;
      }
    }
    const std::size_t start = i;
    i = word_end(s, i + 1);
    const std::string_view token = s.substr(start, i - start);
    // A word that starts with neither a number's byte nor a letter of inf or nan is none.
    const char lead = token[0];
    if (double value; first == kNumber && plain_decimal(token, value)) {
      *out++ = {value, EpsOp::Number};
    } else if (first != kNumber && lead != 'i' && lead != 'I' && lead != 'n' && lead != 'N') {
      out = put_word(out, tokens, token);
    } else if (auto number = eps_number(token)) {
      *out++ = {*number, EpsOp::Number};
    } else {
      out = put_word(out, tokens, token);
    }
  }
  return static_cast<std::size_t>(out - tokens);
}

// Input bytes a chunk takes, about.
constexpr std::size_t kTokenChunk = std::size_t{128} << 10;

// The tokens of one chunk, in room grown for a chunk longer than the others (a long word) and
// never cleared: only the tokens written are read.
struct TokenRoom {
  std::unique_ptr<EpsToken[]> tokens;
  std::size_t size = 0;
  std::size_t count = 0;
};

// Chunks read side by side: chunk c is text()[bounds[c], bounds[c + 1]).
struct TokenBatch {
  static constexpr std::size_t kChunks = 8;
  // Bytes a batch reads from its source, about.
  static constexpr std::size_t kBytes = kChunks * kTokenChunk;
  std::array<TokenRoom, kChunks> rooms;
  std::array<std::size_t, kChunks + 1> bounds{};
  std::size_t chunks = 0;
  // The bytes, never cleared: text() is bytes[0, cut), up to and including an ASCII white
  // space (or to the end of the source); bytes[cut, held) are carried to the next batch.
  std::unique_ptr<char[]> bytes;
  std::size_t room = 0;
  std::size_t held = 0;
  std::size_t cut = 0;

  std::string_view text() const { return {bytes.get(), cut}; }

  // Room for `size` bytes, keeping those held.
  void reserve(std::size_t size) {
    if (room >= size) return;
    std::unique_ptr<char[]> grown(new char[size]);
    if (held > 0) std::memcpy(grown.get(), bytes.get(), held);
    bytes = std::move(grown);
    room = size;
  }

  // Takes the bytes `previous` carries, then reads from `source` until a batch's bytes are
  // held with an ASCII white space to cut behind, or the source ends. No token runs over such
  // a space, so the batches' tokens in turn are those of the whole source.
  void fill(const ByteSource& source, const TokenBatch* previous) {
    const std::size_t carried = previous != nullptr ? previous->held - previous->cut : 0;
    held = 0;
    reserve(carried + kBytes);
    if (carried > 0) std::memcpy(bytes.get(), previous->bytes.get() + previous->cut, carried);
    held = carried;
    std::size_t looked = 0;  // bytes already known to hold no ASCII white space
    while (true) {
      bool ended = false;
      while (held < room && !ended) {
        const std::size_t n =
            source(reinterpret_cast<std::uint8_t*>(bytes.get() + held), room - held);
        ended = n == 0;
        held += n;
      }
      if (ended) {
        cut = held;
        return;
      }
      for (std::size_t i = held; i > looked; --i) {
        if (kClass[static_cast<unsigned char>(bytes[i - 1])] == kSpace) {
          cut = i;
          return;
        }
      }
      // One word longer than the room: more room for the rest of it.
      looked = held;
      reserve(room * 2);
    }
  }

  // The chunks of text(), cut near every kTokenChunk bytes; the last takes the rest.
  void plan() {
    const std::string_view s = text();
    const std::size_t n = s.size();
    bounds[0] = 0;
    chunks = 0;
    while (chunks < kChunks && bounds[chunks] < n) {
      const std::size_t c = chunks++;
      bounds[c + 1] =
          chunks == kChunks ? n : ascii_space_from(s, std::min(n, bounds[c] + kTokenChunk));
    }
  }

  void read(std::size_t c) {
    TokenRoom& room_of = rooms[c];
    const std::size_t need = most_tokens(bounds[c + 1] - bounds[c]);
    if (room_of.size < need) {
      // Chunks run a few bytes past their nominal size, to the next space: room for a quarter
      // more spares a new allocation for each.
      room_of.size = std::max(need, most_tokens(kTokenChunk + kTokenChunk / 4));
      room_of.tokens.reset(new EpsToken[room_of.size]);
    }
    room_of.count = read_tokens(text(), bounds[c], bounds[c + 1], room_of.tokens.get());
  }
};

}  // namespace

std::optional<double> eps_number(std::string_view token) {
  if (token.empty()) return std::nullopt;
  {
    // Operators are the other bulk: a token that starts with neither a digit, a point, a sign
    // nor the letters of inf and nan is none.
    const char c = token[0];
    if (!is_digit(c) && c != '.' && c != '-' && c != '+' && c != 'i' && c != 'I' && c != 'n' &&
        c != 'N') {
      return std::nullopt;
    }
  }
  if (double value; plain_decimal(token, value)) return value;
  std::string_view t = token;
  bool negative = false;
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
    negative = t[0] == '-';
    t.remove_prefix(1);
  }
  if (ascii_equal_lower(t, "inf") || ascii_equal_lower(t, "infinity")) {
    return negative ? -std::numeric_limits<double>::infinity()
                    : std::numeric_limits<double>::infinity();
  }
  if (ascii_equal_lower(t, "nan")) return std::numeric_limits<double>::quiet_NaN();
  // digits [. digits] [e [sign] digits], at least one mantissa digit.
  std::size_t i = 0, digits = 0;
  while (i < t.size() && is_digit(t[i])) ++i, ++digits;
  const std::size_t point = i;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && is_digit(t[i])) ++i, ++digits;
  }
  if (digits == 0) return std::nullopt;
  const std::size_t mantissa_end = i;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    const std::size_t exponent_digits = i;
    while (i < t.size() && is_digit(t[i])) ++i;
    if (i == exponent_digits) return std::nullopt;
  }
  if (i != t.size()) return std::nullopt;
  double value = 0;
  const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), value);
  if (error == std::errc::result_out_of_range) {
    // Too large or too small for a double: the decimal position of the first significant
    // digit says which.
    long long position = 0;
    bool found = false;
    for (std::size_t k = 0; k < mantissa_end; ++k) {
      if (t[k] == '.') continue;
      if (t[k] != '0') {
        position = static_cast<long long>(point) - static_cast<long long>(k < point ? k : k - 1);
        found = true;
        break;
      }
    }
    long long exponent = 0;
    if (mantissa_end < t.size()) {
      std::string_view e = t.substr(mantissa_end + 1);
      const bool minus = !e.empty() && e[0] == '-';
      if (!e.empty() && (e[0] == '+' || e[0] == '-')) e.remove_prefix(1);
      for (char c : e) exponent = std::min<long long>(exponent * 10 + (c - '0'), 1000000);
      if (minus) exponent = -exponent;
    }
    value = found && position + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (error != std::errc() || end != t.data() + t.size()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

std::expected<double, std::string> eps_stroked_length_pt(const ByteSource& source) {
  // The bytes are scanned as they are: a byte sequence that is not UTF-8 is neither white space
  // nor a bracket, and no white-space character starts inside one, so the tokens are those of
  // the text with such sequences replaced.
  // The source is read a batch at a time, cut at ASCII white space into chunks read into tokens
  // side by side: the next batch is read from the source and into tokens while the reader takes
  // the tokens of the one before in order, so the length is that of one scan from the start.
  bool header = false;
  auto prepare = [&](TokenBatch& batch, const TokenBatch* previous) {
    batch.fill(source, previous);
    // No white space is in the header's bytes, so it lies within one batch.
    if (!header) header = batch.text().find("%!PS") != std::string_view::npos;
    batch.plan();
    if (batch.chunks == 1) {
      batch.read(0);
    } else {
      tbb::parallel_for(std::size_t{0}, batch.chunks, [&](std::size_t c) { batch.read(c); });
    }
  };
  EpsReader reader;
  TokenBatch batches[2];
  prepare(batches[0], nullptr);
  tbb::task_group group;
  for (std::size_t current = 0; batches[current].chunks > 0; current ^= 1) {
    TokenBatch& batch = batches[current];
    TokenBatch& next = batches[current ^ 1];
    group.run([&] { prepare(next, &batch); });
    for (std::size_t c = 0; c < batch.chunks; ++c) {
      const TokenRoom& room = batch.rooms[c];
      for (std::size_t t = 0; t < room.count; ++t) reader.apply(room.tokens[t]);
    }
    group.wait();
  }
  if (!header) return std::unexpected("The selected EPS file does not contain a PostScript header");
  const double total = reader.total();
  if (!(total > 0) || !std::isfinite(total)) {
    return std::unexpected("No stroked vector paths were found in the EPS file");
  }
  return total;
}

std::expected<double, std::string> eps_stroked_length_pt(std::string_view bytes) {
  std::size_t at = 0;
  return eps_stroked_length_pt([&](std::uint8_t* data, std::size_t size) {
    const std::size_t n = std::min(size, bytes.size() - at);
    if (n > 0) std::memcpy(data, bytes.data() + at, n);
    at += n;
    return n;
  });
}

}  // namespace tunsel::pdf::impose
