#include "exact_numbers.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include <mupdf/pdf.h>

#include "guard.h"
#include "platform/pdf/limits.h"

namespace tunsel::platform::pdf::detail {
namespace {

constexpr int kMaxKeys = 8;
constexpr int kMaxNumbersPerEntry = 8;

// What one reading finds, in plain arrays (it runs inside a MuPDF frame).
struct Found {
  int count[kMaxKeys];  // -1: no direct numbers for the key
  double numbers[kMaxKeys][kMaxNumbersPerEntry];
};

// The number a numeric token writes: integers digit by digit (no wrap); reals as MuPDF reads
// them (single precision) while their whole part fits 31 bits, so that every reader of the
// object sees the same value, and from their digits beyond, where MuPDF's reading wraps too.
double token_number(pdf_token token, const pdf_lexbuf& buf) {
  const char* s = buf.scratch;
  if (token == PDF_TOK_REAL) {
    const double written = std::strtod(s, nullptr);
    return std::abs(written) < 2147483648.0 ? static_cast<double>(buf.f) : written;
  }
  bool negative = false;
  while (*s == '-' || *s == '+') negative = negative || *s++ == '-';
  double value = 0;
  while (*s >= '0' && *s <= '9') value = value * 10 + (*s++ - '0');
  return negative ? -value : value;
}

bool is_number(pdf_token t) { return t == PDF_TOK_INT || t == PDF_TOK_REAL; }

// Walks the tokens of one object value from the stream's position. `keys` null: the value is
// an array read whole into slot 0. Runs inside guarded(): plain data only.
void scan_value(fz_context* ctx, fz_stream* stm, const char* const* keys, int key_count,
                Found& found) {
  pdf_lexbuf buf;
  pdf_lexbuf_init(ctx, &buf, PDF_LEXBUF_SMALL);
  fz_try(ctx) {
    std::size_t budget = limits::kMaxExactNumberTokens;
    pdf_token t = pdf_lex(ctx, stm, &buf);
    if (keys == nullptr) {
      // A whole array of numbers.
      int n = 0;
      bool ok = t == PDF_TOK_OPEN_ARRAY;
      while (ok && budget-- > 0) {
        t = pdf_lex(ctx, stm, &buf);
        if (t == PDF_TOK_CLOSE_ARRAY) break;
        if (!is_number(t) || n >= kMaxNumbersPerEntry) ok = false;
        if (ok) found.numbers[0][n++] = token_number(t, buf);
      }
      if (ok && t == PDF_TOK_CLOSE_ARRAY) found.count[0] = n;
    } else if (t == PDF_TOK_OPEN_DICT) {
      int depth = 1;         // inside the dictionary
      int key = -2;          // -2: a key is expected; -1: the value of a key not asked for
      bool pending = false;  // an integer value waits for the next token ("12 0 R" or not)
      int tentative = -1;    // the key of that value (-1: not asked for)
      double tentative_value = 0;
      int collecting = -1;  // the key whose array of numbers is being read
      int collected = 0;
      while (budget-- > 0) {
        t = pdf_lex(ctx, stm, &buf);
        if (t == PDF_TOK_EOF || t == PDF_TOK_ERROR || t == PDF_TOK_ENDOBJ) break;
        if (depth == 1 && pending) {
          pending = false;
          // "12 0 R" is a reference, not the number 12.
          if (t == PDF_TOK_INT) {
            (void)pdf_lex(ctx, stm, &buf);  // the R
            key = -2;
            continue;
          }
          if (tentative >= 0) {
            found.count[tentative] = 1;
            found.numbers[tentative][0] = tentative_value;
          }
        }
        if (depth == 2 && collecting >= 0) {
          if (t == PDF_TOK_CLOSE_ARRAY) {
            found.count[collecting] = collected;
            collecting = -1;
            depth = 1;
            key = -2;
            continue;
          }
          if (is_number(t) && collected < kMaxNumbersPerEntry) {
            found.numbers[collecting][collected++] = token_number(t, buf);
            continue;
          }
          collecting = -1;  // not an array of numbers: fall through to plain nesting
        }
        if (t == PDF_TOK_OPEN_DICT || t == PDF_TOK_OPEN_ARRAY) {
          if (depth == 1 && key >= 0 && t == PDF_TOK_OPEN_ARRAY) {
            collecting = key;
            collected = 0;
          }
          ++depth;
          continue;
        }
        if (t == PDF_TOK_CLOSE_DICT || t == PDF_TOK_CLOSE_ARRAY) {
          if (--depth <= 0) break;
          if (depth == 1) key = -2;
          continue;
        }
        if (depth != 1) continue;
        if (key == -2) {
          if (t != PDF_TOK_NAME) break;  // not a dictionary we can follow
          key = -1;
          for (int k = 0; k < key_count; ++k) {
            if (std::strcmp(buf.scratch, keys[k]) == 0) key = k;
          }
          continue;
        }
        if (t == PDF_TOK_INT) {
          pending = true;
          tentative = key;
          tentative_value = token_number(t, buf);
        } else if (key >= 0 && t == PDF_TOK_REAL) {
          found.count[key] = 1;
          found.numbers[key][0] = token_number(t, buf);
        }
        key = -2;
      }
    }
  }
  fz_always(ctx) { pdf_lexbuf_fin(ctx, &buf); }
  fz_catch(ctx) { fz_rethrow(ctx); }
}

// Skips "num gen obj" at the stream's position; false when the text is not that.
bool skip_object_header(fz_context* ctx, fz_stream* stm) {
  pdf_lexbuf buf;
  pdf_lexbuf_init(ctx, &buf, PDF_LEXBUF_SMALL);
  bool ok = false;
  fz_try(ctx) {
    ok = pdf_lex(ctx, stm, &buf) == PDF_TOK_INT && pdf_lex(ctx, stm, &buf) == PDF_TOK_INT &&
         pdf_lex(ctx, stm, &buf) == PDF_TOK_OBJ;
  }
  fz_always(ctx) { pdf_lexbuf_fin(ctx, &buf); }
  fz_catch(ctx) { fz_rethrow(ctx); }
  return ok;
}

// The offset of entry `index` of an object stream from its header of N pairs; -1 when absent.
std::int64_t object_stream_offset(fz_context* ctx, fz_stream* stm, int index, int count) {
  pdf_lexbuf buf;
  pdf_lexbuf_init(ctx, &buf, PDF_LEXBUF_SMALL);
  std::int64_t offset = -1;
  fz_try(ctx) {
    for (int i = 0; i < count && i <= index; ++i) {
      if (pdf_lex(ctx, stm, &buf) != PDF_TOK_INT) break;
      if (pdf_lex(ctx, stm, &buf) != PDF_TOK_INT) break;
      if (i == index) offset = buf.i;
    }
  }
  fz_always(ctx) { pdf_lexbuf_fin(ctx, &buf); }
  fz_catch(ctx) { fz_rethrow(ctx); }
  return offset;
}

}  // namespace

const std::vector<double>* ExactEntries::find(std::string_view key) const {
  for (const Entry& e : entries) {
    if (e.key == key) return &e.numbers;
  }
  return nullptr;
}

ExactNumberReader::ExactNumberReader(const Object& any_object_of_document) {
  pdf_obj* obj = static_cast<pdf_obj*>(any_object_of_document.raw());
  pdf_document* doc = nullptr;
  if (obj != nullptr)
    guarded_quiet([&](fz_context* ctx) { doc = pdf_get_bound_document(ctx, obj); });
  document_ = doc;
}

ExactNumberReader::~ExactNumberReader() {
  fz_buffer* buffer = static_cast<fz_buffer*>(stream_buffer_);
  if (buffer != nullptr) guarded_quiet([&](fz_context* ctx) { fz_drop_buffer(ctx, buffer); });
}

std::optional<ExactEntries> ExactNumberReader::read(const Object& object,
                                                    std::span<const std::string_view> keys) {
  pdf_document* doc = static_cast<pdf_document*>(document_);
  const auto id = object.id();
  if (doc == nullptr || !id || doc->file == nullptr || keys.size() > kMaxKeys) return std::nullopt;
  const bool whole_array = keys.size() == 1 && keys[0].empty();

  // Plain copies of the keys for the MuPDF frame.
  char key_text[kMaxKeys][32] = {};
  const char* key_ptrs[kMaxKeys] = {};
  for (std::size_t k = 0; k < keys.size(); ++k) {
    if (keys[k].size() >= sizeof key_text[k]) return std::nullopt;
    std::memcpy(key_text[k], keys[k].data(), keys[k].size());
    key_ptrs[k] = key_text[k];
  }
  Found found;
  for (int& c : found.count) c = -1;

  const int num = static_cast<int>(id->number);
  std::int64_t cached_number = stream_number_;
  fz_buffer* cached = static_cast<fz_buffer*>(stream_buffer_);
  bool read = false;
  auto status = guarded([&](fz_context* ctx) {
    if (num <= 0 || num >= pdf_xref_len(ctx, doc)) return;
    pdf_xref_entry* entry = pdf_get_xref_entry(ctx, doc, num);
    if (entry == nullptr || entry->stm_buf != nullptr) return;
    // An object changed in memory lives in the incremental section: its text in the file is
    // no longer what it holds.
    if (doc->num_incremental_sections > 0 && pdf_xref_is_incremental(ctx, doc, num)) return;
    const char* const* key_list = whole_array ? nullptr : key_ptrs;
    const int key_count = static_cast<int>(keys.size());
    if (entry->type == 'n') {
      fz_seek(ctx, doc->file, entry->ofs, SEEK_SET);
      if (!skip_object_header(ctx, doc->file)) return;
      scan_value(ctx, doc->file, key_list, key_count, found);
      read = true;
    } else if (entry->type == 'o') {
      const std::int64_t stream_num = entry->ofs;
      const int index = entry->gen;
      if (stream_num <= 0 || stream_num >= pdf_xref_len(ctx, doc)) return;
      pdf_obj* stream_dict = pdf_load_object(ctx, doc, static_cast<int>(stream_num));
      const int count = pdf_dict_get_int(ctx, stream_dict, PDF_NAME(N));
      const std::int64_t first = pdf_dict_get_int(ctx, stream_dict, PDF_NAME(First));
      pdf_drop_obj(ctx, stream_dict);
      if (count <= 0 || index >= count || first < 0) return;
      if (cached_number != stream_num) {
        if (cached != nullptr) fz_drop_buffer(ctx, cached);
        cached = nullptr;
        cached_number = -1;
        cached = pdf_load_stream_number(ctx, doc, static_cast<int>(stream_num));
        cached_number = stream_num;
      }
      fz_stream* stm = fz_open_buffer(ctx, cached);
      fz_try(ctx) {
        const std::int64_t offset = object_stream_offset(ctx, stm, index, count);
        if (offset >= 0) {
          fz_seek(ctx, stm, first + offset, SEEK_SET);
          scan_value(ctx, stm, key_list, key_count, found);
          read = true;
        }
      }
      fz_always(ctx) { fz_drop_stream(ctx, stm); }
      fz_catch(ctx) { fz_rethrow(ctx); }
    }
  });
  stream_number_ = cached_number;
  stream_buffer_ = cached;
  if (!status || !read) return std::nullopt;

  ExactEntries out;
  for (std::size_t k = 0; k < keys.size(); ++k) {
    if (found.count[k] < 0) continue;
    out.entries.push_back(ExactEntries::Entry{
        keys[k], std::vector<double>(found.numbers[k], found.numbers[k] + found.count[k])});
  }
  return out;
}

}  // namespace tunsel::platform::pdf::detail
