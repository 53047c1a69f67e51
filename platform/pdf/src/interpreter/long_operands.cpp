#include "long_operands.h"

#include <algorithm>
#include <cstring>

#include <mupdf/pdf.h>

#include "guard.h"
#include "platform/pdf/limits.h"

namespace tunsel::platform::pdf::detail {
namespace {

// Numbers the parser holds for one operator.
constexpr std::uint64_t kParserOperands = 32;

enum class Token : std::uint8_t { End, Number, Name, String, Keyword, Open, Close, Other };

struct Lexed {
  Token token = Token::End;
  float number = 0;
  char keyword[4] = {};  // keywords of up to three letters (every one that matters here)
};

// A batch of tokens lexed in one MuPDF call. Plain data only (filled inside `guarded`).
struct Batch {
  static constexpr std::size_t kSize = 512;
  Lexed tokens[kSize];
  std::size_t count = 0;
};

void lex_batch(fz_context* ctx, fz_stream* stm, pdf_lexbuf* buf, Batch& batch) {
  batch.count = 0;
  while (batch.count < Batch::kSize) {
    Lexed& out = batch.tokens[batch.count];
    out = Lexed{};
    const pdf_token tok = pdf_lex(ctx, stm, buf);
    switch (tok) {
      case PDF_TOK_EOF:
      case PDF_TOK_ENDSTREAM: out.token = Token::End; break;
      case PDF_TOK_INT:
        out.token = Token::Number;
        out.number = static_cast<float>(buf->i);
        break;
      case PDF_TOK_REAL:
        out.token = Token::Number;
        out.number = buf->f;
        break;
      case PDF_TOK_NAME: out.token = Token::Name; break;
      case PDF_TOK_STRING: out.token = Token::String; break;
      case PDF_TOK_KEYWORD:
        out.token = Token::Keyword;
        if (std::strlen(buf->scratch) < sizeof out.keyword) std::strcpy(out.keyword, buf->scratch);
        break;
      case PDF_TOK_OPEN_ARRAY:
      case PDF_TOK_OPEN_DICT: out.token = Token::Open; break;
      case PDF_TOK_CLOSE_ARRAY:
      case PDF_TOK_CLOSE_DICT: out.token = Token::Close; break;
      default: out.token = Token::Other; break;
    }
    ++batch.count;
    if (out.token == Token::End) return;
  }
}

// Steps over an inline image's data after ID, to the EI that ends it (white space, E, I, then
// white space, a delimiter or the end).
void skip_inline_image(fz_context* ctx, fz_stream* stm) {
  int before = ' ';
  int e = 0;
  for (;;) {
    const int c = fz_read_byte(ctx, stm);
    if (c == EOF) return;
    if (e == 2) {
      if (c <= ' ' || c == '/' || c == '[' || c == '<' || c == '(' || c == '%') return;
      e = 0;
    }
    if (e == 1) e = c == 'I' ? 2 : 0;
    if (e == 0 && c == 'E' && before <= ' ') e = 1;
    before = c;
  }
}

bool is_color_operator(const char* keyword, bool& stroke) {
  if (!std::strcmp(keyword, "sc") || !std::strcmp(keyword, "scn")) {
    stroke = false;
    return true;
  }
  if (!std::strcmp(keyword, "SC") || !std::strcmp(keyword, "SCN")) {
    stroke = true;
    return true;
  }
  return false;
}

}  // namespace

std::vector<LongColorOperands> scan_long_color_operands(const Object& contents) {
  std::vector<LongColorOperands> found;
  pdf_obj* obj = static_cast<pdf_obj*>(contents.raw());
  if (obj == nullptr) return found;
  fz_stream* stm = nullptr;
  pdf_lexbuf buf;
  bool have_buf = false;
  if (!guarded([&](fz_context* ctx) {
        pdf_lexbuf_init(ctx, &buf, PDF_LEXBUF_SMALL);
        have_buf = true;
        stm = pdf_open_contents_stream(ctx, pdf_get_bound_document(ctx, obj), obj);
      })) {
    if (have_buf) guarded_quiet([&](fz_context* ctx) { pdf_lexbuf_fin(ctx, &buf); });
    return found;
  }

  // The numbers since the last operator: all of them counted, the first kept for the colour,
  // the last 32 kept for what the parser hands over.
  std::uint64_t count = 0;
  std::vector<float> first;
  std::vector<float> last(kParserOperands);
  std::size_t depth = 0;  // inside arrays and dictionaries, which the parser takes whole
  auto batch_storage = std::make_unique<Batch>();  // too large for the stack
  Batch& batch = *batch_storage;
  bool done = false;
  while (!done && found.size() < limits::kMaxLongColorOperators) {
    if (!guarded([&](fz_context* ctx) { lex_batch(ctx, stm, &buf, batch); })) break;
    for (std::size_t t = 0; t < batch.count && !done; ++t) {
      const Lexed& lexed = batch.tokens[t];
      if (lexed.token == Token::End) {
        done = true;
        break;
      }
      if (lexed.token == Token::Open) {
        ++depth;
        continue;
      }
      if (depth > 0) {
        if (lexed.token == Token::Close) --depth;
        continue;
      }
      switch (lexed.token) {
        case Token::Number:
          if (count < limits::kMaxPaintComponents) first.push_back(lexed.number);
          last[count % kParserOperands] = lexed.number;
          ++count;
          break;
        case Token::Name:
        case Token::String: break;  // kept beside the numbers
        case Token::Keyword: {
          bool stroke = false;
          if (count > kParserOperands && is_color_operator(lexed.keyword, stroke)) {
            LongColorOperands op;
            op.stroke = stroke;
            op.count = count;
            op.values = first;
            const std::uint64_t tail = count % (kParserOperands + 1);
            for (std::uint64_t i = count - tail; i < count; ++i)
              op.tail.push_back(last[i % kParserOperands]);
            found.push_back(std::move(op));
          }
          if (!std::strcmp(lexed.keyword, "ID")) {
            // The rest of the batch was lexed past the image's data: read on from it.
            if (!guarded([&](fz_context* ctx) { skip_inline_image(ctx, stm); })) done = true;
            t = batch.count;
          }
          count = 0;
          first.clear();
          break;
        }
        default:  // a token the parser takes for a syntax error: its numbers are gone
          count = 0;
          first.clear();
          break;
      }
    }
  }
  guarded_quiet([&](fz_context* ctx) {
    fz_drop_stream(ctx, stm);
    pdf_lexbuf_fin(ctx, &buf);
  });
  return found;
}

void LongOperandReader::begin_stream(const Object& stream) {
  running_.push_back(Running{stream, nullptr, 0});
}

void LongOperandReader::end_stream() {
  if (!running_.empty()) running_.pop_back();
}

std::optional<std::vector<float>> LongOperandReader::recover(bool stroke,
                                                             std::span<const float> given) {
  if (running_.empty()) return std::nullopt;
  Running& run = running_.back();
  if (!run.scan) {
    const void* identity = run.stream.identity();
    if (auto at = cache_.find(identity); identity != nullptr && at != cache_.end()) {
      run.scan = at->second.scan;
    } else {
      run.scan = std::make_shared<const std::vector<LongColorOperands>>(
          scan_long_color_operands(run.stream));
      if (identity != nullptr) {
        if (cache_.size() >= limits::kMaxLongOperandStreams) cache_.clear();
        cache_.emplace(identity, Cached{run.stream, run.scan});
      }
    }
  }
  const std::vector<LongColorOperands>& ops = *run.scan;
  for (std::size_t i = run.next; i < ops.size(); ++i) {
    const LongColorOperands& op = ops[i];
    if (op.stroke != stroke ||
        !std::equal(op.tail.begin(), op.tail.end(), given.begin(), given.end())) {
      continue;
    }
    run.next = i + 1;
    return op.values;
  }
  return std::nullopt;
}

}  // namespace tunsel::platform::pdf::detail
