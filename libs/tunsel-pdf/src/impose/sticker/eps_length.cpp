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
#include <mutex>
#include <string_view>
#include <vector>

#include <tbb/parallel_pipeline.h>
#include <tbb/task_arena.h>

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

// How many numbers an operator takes from the operands, which it then clears (an unknown word
// takes none and clears them); -1 for one that leaves them as they are.
constexpr int operands_taken(EpsOp op) {
  switch (op) {
    case EpsOp::Move:
    case EpsOp::Line:
    case EpsOp::RMove:
    case EpsOp::RLine:
    case EpsOp::Scale:
    case EpsOp::Translate: return 2;
    case EpsOp::CurveV:
    case EpsOp::CurveY: return 4;
    case EpsOp::Curve:
    case EpsOp::RCurve:
    case EpsOp::Concat: return 6;
    case EpsOp::Unknown: return 0;
    default: return -1;
  }
}

// The tokens as the reader takes them are a run of slots. An operator's slot holds its code as a
// whole number: the operator, plus 256 times the count of the numbers it takes from the slots
// right behind it (its operands, all read in the same chunk), or 0 when it takes them from the
// operands pushed before. A number pushed on the operands is an EpsOp::Number slot with its value
// behind it.
constexpr double op_slot(EpsOp op, int given) {
  return static_cast<double>(static_cast<int>(op) + 256 * given);
}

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

// The path being built: its length so far and its points.
struct PathState {
  double length = 0;
  Point current;
  Point start;
  bool has_current = false;
  bool has_start = false;
};

// What the reader does with a run of slots that starts on a new path and takes no operands
// pushed before it and no matrix or save operator, read ahead on an assumed matrix: the length of
// each path it strokes, in order, and the path it leaves.
struct ReadAhead {
  std::size_t begin = 0;  // the run's slots
  std::size_t end = 0;
  Affine ctm;
  std::vector<double> strokes;
  PathState path;
  bool clears_operands = false;  // whether it holds an operator that takes operands
};

class EpsReader {
 public:
  EpsReader() = default;
  // A reader of a run read ahead on `ctm`, writing the length of each path it strokes to
  // `strokes` rather than summing them.
  EpsReader(const Affine& ctm, std::vector<double>& strokes) : ctm_(ctm), strokes_(&strokes) {}

  // Takes the slots [p, end).
  void apply(const double* p, const double* const end) {
    while (p < end) {
      const int code = static_cast<int>(*p++);
      const auto op = static_cast<EpsOp>(code & 0xFF);
      if (op == EpsOp::Number) {
        operands_.push(*p++);
      } else if (const int given = code >> 8; given > 0) {
        operands_.clear();
        run(op, p);
        p += given;
      } else {
        run_on_operands(op);
      }
    }
  }
  double total() const { return total_; }
  const Affine& ctm() const { return ctm_; }
  const PathState& path() const { return path_; }

  // Takes `run` in place of reading its slots, where the matrix is the one it was read on
  // (bit for bit, so that every point comes out the same); false, having done nothing, where
  // it is not. The strokes are summed one by one, as reading them would.
  bool take_read_ahead(const ReadAhead& run) {
    if (std::memcmp(&run.ctm, &ctm_, sizeof(Affine)) != 0) return false;
    for (const double length : run.strokes) total_ += length;
    path_ = run.path;
    if (run.clears_operands) operands_.clear();
    return true;
  }

 private:
  void run_on_operands(EpsOp op) {
    const int n = operands_taken(op);
    if (n < 0) {
      run(op, nullptr);
    } else if (n == 0) {
      operands_.clear();
    } else if (double v[6]; operands_.take(static_cast<std::size_t>(n), v)) {
      run(op, v);
    }
  }
  // Runs `op` on its operands `v` (as many as it takes).
  void run(EpsOp op, const double* v);
  Point point(double x, double y) const { return ctm_.apply({x, y}); }
  Point offset(double dx, double dy) const {
    return {ctm_.a * dx + ctm_.c * dy, ctm_.b * dx + ctm_.d * dy};
  }
  void new_path() { path_ = {}; }

  Operands operands_;
  Affine ctm_;
  SaveStack<Affine> saved_;
  PathState path_;
  double total_ = 0;
  std::vector<double>* strokes_ = nullptr;
};

void EpsReader::run(EpsOp op, const double* v) {
  switch (op) {
    case EpsOp::Move:
      path_.current = path_.start = point(v[0], v[1]);
      path_.has_current = path_.has_start = true;
      return;
    case EpsOp::Line: {
      const Point p = point(v[0], v[1]);
      if (path_.has_current) path_.length += distance(path_.current, p);
      path_.current = p;
      path_.has_current = true;
      return;
    }
    case EpsOp::RMove:
      if (!path_.has_current) return;
      {
        const Point d = offset(v[0], v[1]);
        path_.current = path_.start = {path_.current.x + d.x, path_.current.y + d.y};
        path_.has_start = true;
      }
      return;
    case EpsOp::RLine:
      if (!path_.has_current) return;
      {
        const Point d = offset(v[0], v[1]);
        path_.length += std::sqrt(d.x * d.x + d.y * d.y);
        path_.current = {path_.current.x + d.x, path_.current.y + d.y};
      }
      return;
    case EpsOp::Curve:
      if (!path_.has_current) return;
      {
        const Point p1 = point(v[0], v[1]), p2 = point(v[2], v[3]), p3 = point(v[4], v[5]);
        path_.length += bezier_length(path_.current, p1, p2, p3);
        path_.current = p3;
      }
      return;
    case EpsOp::CurveV:
      if (!path_.has_current) return;
      {
        const Point p2 = point(v[0], v[1]), p3 = point(v[2], v[3]);
        path_.length += bezier_length(path_.current, path_.current, p2, p3);
        path_.current = p3;
      }
      return;
    case EpsOp::CurveY:
      if (!path_.has_current) return;
      {
        const Point p1 = point(v[0], v[1]), p3 = point(v[2], v[3]);
        path_.length += bezier_length(path_.current, p1, p3, p3);
        path_.current = p3;
      }
      return;
    case EpsOp::RCurve:
      if (!path_.has_current) return;
      {
        const Point d1 = offset(v[0], v[1]), d2 = offset(v[2], v[3]), d3 = offset(v[4], v[5]);
        const Point c = path_.current;
        const Point p3{c.x + d3.x, c.y + d3.y};
        path_.length += bezier_length(c, {c.x + d1.x, c.y + d1.y}, {c.x + d2.x, c.y + d2.y}, p3);
        path_.current = p3;
      }
      return;
    case EpsOp::Close:
      if (path_.has_start && path_.has_current) {
        path_.length += distance(path_.current, path_.start);
        path_.current = path_.start;
      }
      return;
    case EpsOp::Stroke:
      if (strokes_ != nullptr) {
        strokes_->push_back(path_.length);
      } else {
        total_ += path_.length;
      }
      new_path();
      return;
    case EpsOp::NewPath: new_path(); return;
    case EpsOp::Save: saved_.save(ctm_); return;
    case EpsOp::Restore:
      if (auto state = saved_.restore()) ctm_ = *state;
      return;
    case EpsOp::Concat: ctm_ = compose({v[0], v[1], v[2], v[3], v[4], v[5]}, ctm_); return;
    case EpsOp::Scale: ctm_ = compose({v[0], 0, 0, v[1], 0, 0}, ctm_); return;
    case EpsOp::Translate: ctm_ = compose(translation(v[0], v[1]), ctm_); return;
    case EpsOp::Bracket: return;
    case EpsOp::Unknown: return;
    case EpsOp::Number: return;
  }
}

// Writes the slots of one chunk's tokens. Numbers wait here until an operator takes them: one
// that finds all it takes read in the chunk is written with them, so the reader runs it without
// touching its operands. The numbers an operator takes from before the chunk, and those left at
// its end, are written as pushes. Once an operator of the chunk has cleared the reader's operands,
// a word that clears them, or one that finds too few, does nothing and is left out.
class SlotWriter {
 public:
  // Writes into `room` of `size` slots from its start, growing it as needed.
  SlotWriter(std::unique_ptr<double[]>& room, std::size_t& size)
      : room_(room), size_(size), out_(room.get()), end_(room.get() + size) {}

  void number(double v) {
    pending_[count_ & 7] = v;
    ++count_;
  }

  void word(std::string_view word) {
    make_room();
    const EpsOp op = eps_op(word);
    if (op == EpsOp::Bracket) return;  // a bracket leaves the operands as they are
    const int n = operands_taken(op);
    if (n < 0) {
      *out_++ = op_slot(op, 0);
      return;
    }
    if (n > 0 && count_ >= static_cast<std::uint64_t>(n)) {
      *out_++ = op_slot(op, n);
      for (int i = 0; i < n; ++i) *out_++ = pending_[(count_ - static_cast<unsigned>(n - i)) & 7];
    } else if (!cleared_) {
      if (n > 0) push_pending();  // an unknown word clears them anyway
      *out_++ = op_slot(op, 0);
    }
    count_ = 0;
    cleared_ = true;
  }

  // The numbers left, pushed; the count of slots written.
  std::size_t finish() {
    make_room();
    push_pending();
    return static_cast<std::size_t>(out_ - room_.get());
  }

 private:
  // Only the last six numbers are ever taken, and only whether more were pushed matters.
  void push_pending() {
    for (std::uint64_t i = count_ - std::min<std::uint64_t>(count_, 8); i < count_; ++i) {
      *out_++ = op_slot(EpsOp::Number, 0);
      *out_++ = pending_[i & 7];
    }
    count_ = 0;
  }

  // The most slots a word or the finish writes: an operator behind eight pushes.
  static constexpr std::size_t kMostAtOnce = 17;
  // Slots first made room for: those of a chunk of line art, about (a quarter of its bytes).
  static constexpr std::size_t kFirstRoom = std::size_t{16} << 10;

  void make_room() {
    if (static_cast<std::size_t>(end_ - out_) < kMostAtOnce) grow();
  }
  void grow() {
    const auto used = static_cast<std::size_t>(out_ - room_.get());
    const std::size_t size = std::max(2 * size_, kFirstRoom);
    std::unique_ptr<double[]> grown(new double[size]);
    if (used > 0) std::memcpy(grown.get(), room_.get(), used * sizeof(double));
    room_ = std::move(grown);
    size_ = size;
    out_ = room_.get() + used;
    end_ = room_.get() + size;
  }

  std::unique_ptr<double[]>& room_;
  std::size_t& size_;
  double* out_;
  double* end_;
  double pending_[8] = {};
  std::uint64_t count_ = 0;
  bool cleared_ = false;
};

// The slots of the tokens of s[begin, end) written from the start of `slots` (of `size` slots,
// grown as needed), where `end` is the end or an ASCII white space (bytes behind it are only
// looked at to tell a Unicode white space); the count.
std::size_t read_tokens(std::string_view s, std::size_t begin, std::size_t end,
                        std::unique_ptr<double[]>& slots, std::size_t& size) {
  SlotWriter out(slots, size);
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
      out.number(value);
    } else if (first != kNumber && lead != 'i' && lead != 'I' && lead != 'n' && lead != 'N') {
      out.word(token);
    } else if (auto number = eps_number(token)) {
      out.number(*number);
    } else {
      out.word(token);
    }
  }
  return out.finish();
}

// Finds the first run of a chunk's slots that can be read ahead: from behind the first operator
// that starts a new path to the first slot that pushes a number or takes pushed operands, or
// sets the matrix or the save stack. Empty where there is none.
void find_read_ahead(const double* slots, std::size_t count, ReadAhead& run) {
  run.begin = run.end = 0;
  run.clears_operands = false;
  bool begun = false;
  std::size_t i = 0;
  while (i < count) {
    const int code = static_cast<int>(slots[i]);
    const auto op = static_cast<EpsOp>(code & 0xFF);
    const int given = code >> 8;
    const std::size_t next = i + 1 + static_cast<std::size_t>(op == EpsOp::Number ? 1 : given);
    const bool new_path = op == EpsOp::Stroke || op == EpsOp::NewPath;
    if (!begun) {
      if (new_path) {
        begun = true;
        run.begin = next;
      }
    } else if (given > 0 && op != EpsOp::Concat && op != EpsOp::Scale && op != EpsOp::Translate) {
      run.clears_operands = true;
    } else if (!new_path && op != EpsOp::Close) {
      break;
    }
    i = next;
  }
  run.end = begun ? i : 0;
}

// Input bytes a chunk takes, about.
constexpr std::size_t kChunkBytes = std::size_t{64} << 10;

// One piece of the source, cut behind an ASCII white space, read into slots; its room is kept
// for a later chunk and never cleared (only what was written is read).
struct Chunk {
  // text() is bytes[0, cut), up to and including an ASCII white space (or to the end of the
  // source); bytes[cut, held) are carried to the next chunk.
  std::unique_ptr<char[]> bytes;
  std::size_t room = 0;
  std::size_t held = 0;
  std::size_t cut = 0;
  std::unique_ptr<double[]> slots;
  std::size_t slot_room = 0;
  std::size_t count = 0;
  ReadAhead ahead;

  std::string_view text() const { return {bytes.get(), cut}; }

  // Room for `size` bytes, keeping those held.
  void reserve(std::size_t size) {
    if (room >= size) return;
    std::unique_ptr<char[]> grown(new char[size]);
    if (held > 0) std::memcpy(grown.get(), bytes.get(), held);
    bytes = std::move(grown);
    room = size;
  }

  // Takes the bytes `previous` carries, then reads from `source` until a chunk's bytes are held
  // with an ASCII white space to cut behind, or the source ends (`ended` then set). No token
  // runs over such a space, so the chunks' tokens in turn are those of the whole source.
  void fill(const ByteSource& source, const Chunk* previous, bool& ended) {
    const std::size_t carried = previous != nullptr ? previous->held - previous->cut : 0;
    held = 0;
    reserve(carried + kChunkBytes);
    if (carried > 0) std::memcpy(bytes.get(), previous->bytes.get() + previous->cut, carried);
    held = carried;
    std::size_t looked = 0;  // bytes already known to hold no ASCII white space
    while (true) {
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

  // Reads text() into slots, and reads ahead what it can on the matrix `ctm`.
  void read(const Affine& ctm) {
    count = read_tokens(text(), 0, cut, slots, slot_room);
    find_read_ahead(slots.get(), count, ahead);
    if (ahead.begin < ahead.end) {
      ahead.ctm = ctm;
      ahead.strokes.clear();
      EpsReader reader(ctm, ahead.strokes);
      reader.apply(slots.get() + ahead.begin, slots.get() + ahead.end);
      ahead.path = reader.path();
    }
  }

  // Has `reader` take the chunk's slots in order.
  void apply_to(EpsReader& reader) const {
    const double* const s = slots.get();
    reader.apply(s, s + ahead.begin);
    if (ahead.begin == ahead.end || !reader.take_read_ahead(ahead)) {
      reader.apply(s + ahead.begin, s + ahead.end);
    }
    reader.apply(s + ahead.end, s + count);
  }
};

// The reader's matrix as of the last chunk it took, for the chunks read ahead meanwhile.
class LatestMatrix {
 public:
  void set(const Affine& ctm) {
    std::lock_guard lock(mutex_);
    ctm_ = ctm;
  }
  Affine get() const {
    std::lock_guard lock(mutex_);
    return ctm_;
  }

 private:
  mutable std::mutex mutex_;
  Affine ctm_;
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
  // The source is read a chunk at a time, in order; the chunks are read into slots side by
  // side, and the reader takes them in order, so the length is that of one scan from the start.
  // Line art is mostly paths on one matrix: each chunk's paths are read ahead on the matrix the
  // reader had last, and the reader takes them as read wherever its own matrix is that one, so
  // what the reader does in order is little more than a sum.
  // A chunk's room is that of the chunk `live` before it, which has left the pipeline by then.
  const std::size_t live =
      2 * static_cast<std::size_t>(std::max(1, tbb::this_task_arena::max_concurrency()));
  std::vector<Chunk> chunks(live);
  std::size_t started = 0;
  bool ended = false;
  bool header = false;
  EpsReader reader;
  LatestMatrix latest;
  auto next_chunk = [&](tbb::flow_control& control) -> Chunk* {
    Chunk& chunk = chunks[started % live];
    chunk.fill(source, started > 0 ? &chunks[(started - 1) % live] : nullptr, ended);
    if (chunk.cut == 0) {
      control.stop();
      return nullptr;
    }
    ++started;
    // No white space is in the header's bytes, so it lies within one chunk.
    if (!header) header = chunk.text().find("%!PS") != std::string_view::npos;
    return &chunk;
  };
  auto read_chunk = [&](Chunk* chunk) {
    chunk->read(latest.get());
    return chunk;
  };
  auto take_chunk = [&](Chunk* chunk) {
    chunk->apply_to(reader);
    latest.set(reader.ctm());
  };
  tbb::parallel_pipeline(
      live, tbb::make_filter<void, Chunk*>(tbb::filter_mode::serial_in_order, next_chunk) &
                tbb::make_filter<Chunk*, Chunk*>(tbb::filter_mode::parallel, read_chunk) &
                tbb::make_filter<Chunk*, void>(tbb::filter_mode::serial_in_order, take_chunk));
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
