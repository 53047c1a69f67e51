#include "platform/pdf/image.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include <mupdf/fitz.h>

#include "allocation_budget.h"
#include "guard.h"
#include "jbig2_sizes.h"
#include "platform/pdf/limits.h"
#include "platform/pdf/warning_sink.h"

namespace tunsel::platform::pdf {
namespace {

using detail::guarded;
using detail::guarded_quiet;

constexpr std::uint32_t kMaxImageComponents = FZ_MAX_COLORS;
// MuPDF decodes images of at most this many components; an image colour fits a paint.
static_assert(kMaxImageComponents <= limits::kMaxPaintComponents);

fz_image* raw_image(const void* image) { return static_cast<fz_image*>(const_cast<void*>(image)); }

std::uint64_t ceil_shift(std::uint64_t v, std::uint32_t shift) {
  return (v + (std::uint64_t{1} << shift) - 1) >> shift;
}

// The smallest halving count whose grid (plus an optional extra byte per sample) fits the
// ceiling; none past `max_reduction`.
std::optional<std::uint32_t> reduction_for(std::uint64_t w, std::uint64_t h, std::uint64_t n,
                                           std::uint64_t ceiling, std::uint32_t max_reduction) {
  for (std::uint32_t l2 = 0; l2 <= max_reduction && l2 < 31; ++l2) {
    const std::uint64_t bytes = ceil_shift(w, l2) * ceil_shift(h, l2) * n;
    if (bytes <= ceiling) return l2;
  }
  return std::nullopt;
}

// Per-component mapping of a raw sample value to its output byte.
struct ComponentMap {
  float decode_min = 0;
  float decode_max = 1;
  float range_min = 0;
  float range_max = 1;
};

std::uint8_t map_value(std::uint32_t raw, float max_raw, const ComponentMap& m, SampleMode mode) {
  const float x = m.decode_min + static_cast<float>(raw) * (m.decode_max - m.decode_min) / max_raw;
  float byte = 0;
  switch (mode) {
    case SampleMode::Components: {
      const float span = m.range_max - m.range_min;
      byte = span != 0 ? (x - m.range_min) / span * 255.0f + 0.5f : 0.0f;
      break;
    }
    case SampleMode::Indexed: byte = x + 0.5f; break;
    case SampleMode::Coverage: byte = (1.0f - x) * 255.0f + 0.5f; break;
  }
  if (!(byte > 0)) return 0;  // NaN too
  return static_cast<std::uint8_t>(std::min(byte, 255.0f));
}

// Bytes of a row read at once; a wider row is read in pieces of whole samples.
constexpr std::size_t kRowPieceBytes = std::size_t{64} << 10;

// The output byte of every raw value of one component, for bit depths up to 8: a row then
// decodes through table lookups with the very bytes `map_value` gives.
using ValueTable = std::array<std::uint8_t, 256>;

struct StreamPlan {
  fz_compressed_buffer* buffer = nullptr;
  std::uint32_t l2 = 0;  // requested halvings
  std::uint32_t n = 1;
  std::uint32_t bpc = 8;
  bool colorkey = false;
  SampleMode mode = SampleMode::Components;
  const ComponentMap* maps = nullptr;  // n entries
  const ValueTable* tables = nullptr;  // n entries when bpc <= 8
  bool identity = false;               // 8 bits and every table maps a value to itself
  const int* keys = nullptr;           // 2n colour-key bounds
  std::uint8_t* piece = nullptr;       // kRowPieceBytes of room for the raw row
  std::uint8_t* out = nullptr;         // room for the largest possible grid
  std::uint8_t* key_out = nullptr;     // one byte per sample when colorkey
  std::uint32_t w = 0, h = 0;          // stated size
  std::uint32_t out_w = 0, out_h = 0;  // set by the decode
  std::uint64_t grid_rows = 0;         // rows of the reader's grid (set by the decode)
  std::uint32_t row_shift = 0;         // kept rows are every 2^row_shift-th of them
  std::uint64_t rows_done = 0;         // rows of the reader's grid read whole from real data
  bool failed = false;                 // the decoder failed part of the way
};

// The raw value of sample `k` (counted in components from the start of `row`).
template <std::uint32_t kBpc>
std::uint32_t raw_value(const std::uint8_t* row, std::uint64_t k) {
  if constexpr (kBpc == 8) {
    return row[k];
  } else if constexpr (kBpc == 16) {
    return std::uint32_t{row[2 * k]} << 8 | row[2 * k + 1];
  } else {
    const std::uint64_t bit = k * kBpc;
    return (row[bit >> 3] >> (8 - kBpc - (bit & 7))) & ((1u << kBpc) - 1);
  }
}

// Decodes the samples of columns [x0, x0 + count) of the reader's grid held in `piece`,
// keeping every `step`-th column of the grid.
template <std::uint32_t kBpc>
void decode_piece(const StreamPlan& plan, const std::uint8_t* piece, std::uint64_t x0,
                  std::uint64_t count, std::uint64_t step, std::uint8_t*& out,
                  std::uint8_t*& key_out) {
  const std::uint32_t n = plan.n;
  const std::uint64_t first = (x0 + step - 1) / step * step;
  if constexpr (kBpc == 8) {
    if (plan.identity && step == 1 && !plan.colorkey) {
      const std::size_t bytes = static_cast<std::size_t>(count * n);
      std::memcpy(out, piece, bytes);
      out += bytes;
      return;
    }
  }
  const float max_raw = static_cast<float>((std::uint32_t{1} << kBpc) - 1);
  for (std::uint64_t x = first; x < x0 + count; x += step) {
    const std::uint64_t k = (x - x0) * n;
    bool masked = true;
    for (std::uint32_t c = 0; c < n; ++c) {
      const std::uint32_t raw = raw_value<kBpc>(piece, k + c);
      if constexpr (kBpc == 16) {
        *out++ = map_value(raw, max_raw, plan.maps[c], plan.mode);
      } else {
        *out++ = plan.tables[c][raw];
      }
      if (plan.colorkey) {
        const int v = static_cast<int>(raw);
        masked = masked && v >= plan.keys[2 * c] && v <= plan.keys[2 * c + 1];
      }
    }
    if (plan.colorkey) *key_out++ = masked ? 0 : 255;
  }
}

using PieceDecoder = void (*)(const StreamPlan&, const std::uint8_t*, std::uint64_t, std::uint64_t,
                              std::uint64_t, std::uint8_t*&, std::uint8_t*&);

PieceDecoder piece_decoder(std::uint32_t bpc) {
  switch (bpc) {
    case 1: return decode_piece<1>;
    case 2: return decode_piece<2>;
    case 4: return decode_piece<4>;
    case 8: return decode_piece<8>;
    default: return decode_piece<16>;
  }
}

// The reader's DCT decoder says so when the data ends before the image does, and then makes
// up the rest of the grid; the rows read before that warning are the image's own.
class TruncationWatch final : public WarningSink {
 public:
  TruncationWatch(const StreamPlan& plan, WarningSink* forward) : plan_(plan), forward_(forward) {}
  void warning(std::string_view text) override {
    if (!rows_at_end_ && text.starts_with("premature end of file in jpeg")) {
      rows_at_end_ = plan_.rows_done;
    }
    if (forward_ != nullptr) forward_->warning(text);
  }
  void error(std::string_view text) override {
    if (forward_ != nullptr) forward_->error(text);
  }
  std::optional<std::uint64_t> rows_at_end() const { return rows_at_end_; }

 private:
  const StreamPlan& plan_;
  WarningSink* forward_;
  std::optional<std::uint64_t> rows_at_end_;
};

// Streams the decompressed rows and keeps every 2^l2-th sample of every 2^l2-th row; the
// reader may reduce part of the way itself (JPEG scaling). A kept row is read whole (in pieces
// when wide) and decoded through the plan's tables. Work is bounded by the stream's data: at
// its end, or at a decoding failure, the rows stop and `rows_done` counts the rows read whole
// before it. Plain data only (runs inside `guarded`).
void stream_rows(fz_context* ctx, StreamPlan& plan) {
  int remaining = static_cast<int>(plan.l2);
  fz_stream* stm = fz_open_image_decomp_stream_from_buffer(ctx, plan.buffer, &remaining);
  fz_try(ctx) {
    const std::uint32_t native = plan.l2 - static_cast<std::uint32_t>(remaining);
    const std::uint64_t w1 = ceil_shift(plan.w, native), h1 = ceil_shift(plan.h, native);
    const std::uint32_t r = static_cast<std::uint32_t>(remaining);
    plan.out_w = static_cast<std::uint32_t>(ceil_shift(w1, r));
    plan.out_h = static_cast<std::uint32_t>(ceil_shift(h1, r));
    plan.grid_rows = h1;
    plan.row_shift = r;
    const std::uint64_t step = std::uint64_t{1} << r;
    const std::uint64_t sample_bits = std::uint64_t{plan.n} * plan.bpc;
    const std::uint64_t stride = (w1 * sample_bits + 7) / 8;
    // Whole samples per piece, a multiple of 8 so that every piece starts on a byte.
    const std::uint64_t piece_columns =
        std::max<std::uint64_t>(8, kRowPieceBytes * 8 / sample_bits / 8 * 8);
    const PieceDecoder decode = piece_decoder(plan.bpc);
    std::uint8_t* out = plan.out;
    std::uint8_t* key_out = plan.key_out;
    for (std::uint64_t y = 0; y < h1; ++y) {
      if (fz_is_eof(ctx, stm)) break;
      if (y % step != 0) {
        fz_skip(ctx, stm, stride);
        if (stm->eof || stm->error) break;
        plan.rows_done = y + 1;
        continue;
      }
      for (std::uint64_t x0 = 0; x0 < w1; x0 += piece_columns) {
        const std::uint64_t count = std::min(piece_columns, w1 - x0);
        const std::size_t bytes = static_cast<std::size_t>((count * sample_bits + 7) / 8);
        const std::size_t got = fz_read(ctx, stm, plan.piece, bytes);
        // Past the end of the data a bit reader reads ones; the row is not the image's anyway.
        if (got < bytes) std::memset(plan.piece + got, 0xff, bytes - got);
        decode(plan, plan.piece, x0, count, step, out, key_out);
      }
      // A row the data ran out in (or that failed to decode) is not the image's.
      if (stm->eof || stm->error) break;
      plan.rows_done = y + 1;
    }
  }
  fz_always(ctx) { fz_drop_stream(ctx, stm); }
  fz_catch(ctx) {
    fz_rethrow_if(ctx, FZ_ERROR_TRYLATER);
    plan.failed = true;
  }
}

// False for a JBIG2 image whose segments (its own or its globals') declare more than the
// decoder may be trusted with (jbig2_sizes.h); the image is then not decoded at all.
bool jbig2_declares_acceptable_sizes(fz_compressed_buffer* buffer) {
  if (buffer == nullptr || buffer->params.type != FZ_IMAGE_JBIG2) return true;
  const unsigned char* data = nullptr;
  std::size_t length = 0;
  const unsigned char* globals = nullptr;
  std::size_t globals_length = 0;
  guarded_quiet([&](fz_context* ctx) {
    length = fz_buffer_storage(ctx, buffer->buffer, const_cast<unsigned char**>(&data));
    if (buffer->params.u.jbig2.globals != nullptr) {
      fz_buffer* g = fz_jbig2_globals_data(ctx, buffer->params.u.jbig2.globals);
      if (g != nullptr)
        globals_length = fz_buffer_storage(ctx, g, const_cast<unsigned char**>(&globals));
    }
  });
  const bool own = data == nullptr || detail::jbig2_sizes_acceptable({data, length});
  const bool shared =
      globals == nullptr || detail::jbig2_sizes_acceptable({globals, globals_length});
  return own && shared;
}

// What the decoder of an image of w x h samples of n components may allocate while its rows
// stream (limits.h): the floor plus a few bytes per declared sample, at most the ceiling.
std::uint64_t decoder_share(std::uint64_t w, std::uint64_t h, std::uint64_t n) {
  const std::uint64_t cap = limits::kMaxDecoderBytes;
  const std::uint64_t per_sample = limits::kDecoderBytesPerSample;
  // w and h are at most 2^31 each: the product of three fits only after the first check.
  const std::uint64_t samples = w * h;
  if (n != 0 && samples > cap / per_sample / n) return cap;
  return std::min(cap, limits::kDecoderFloorBytes + samples * n * per_sample);
}

struct PixmapCopy {
  fz_image* image = nullptr;
  int want_w = 0, want_h = 0;
  fz_pixmap* pix = nullptr;
};

// Where each component's raw values land: the Decode entry when the image has one, else the
// colour space's range (Components), the raw index (Indexed) or 0..1 (Coverage).
std::array<ComponentMap, kMaxImageComponents> component_maps(
    const fz_image* img, SampleMode mode, std::span<const std::pair<float, float>> ranges,
    std::uint32_t n, std::uint32_t bpc) {
  std::array<ComponentMap, kMaxImageComponents> maps{};
  const float max_raw = static_cast<float>((std::uint32_t{1} << bpc) - 1);
  for (std::uint32_t c = 0; c < n; ++c) {
    ComponentMap& m = maps[c];
    if (c < ranges.size()) {
      m.range_min = ranges[c].first;
      m.range_max = ranges[c].second;
    }
    if (mode == SampleMode::Indexed) {
      m.decode_min = 0;
      m.decode_max = max_raw;
    } else if (mode == SampleMode::Components) {
      m.decode_min = m.range_min;
      m.decode_max = m.range_max;
    }
    if (img->use_decode) {
      m.decode_min = img->decode[2 * c];
      m.decode_max = img->decode[2 * c + 1];
    }
  }
  return maps;
}

// Samples of up to 8 bits are decoded by table, one lookup per sample instead of the mapping's
// arithmetic; `identity` tells the row decoder it may copy 8-bit rows as they are.
std::array<ValueTable, kMaxImageComponents> value_tables(
    const std::array<ComponentMap, kMaxImageComponents>& maps, SampleMode mode, std::uint32_t n,
    std::uint32_t bpc, bool& identity) {
  std::array<ValueTable, kMaxImageComponents> tables{};
  identity = bpc == 8;
  if (bpc > 8) return tables;
  const float max_raw = static_cast<float>((std::uint32_t{1} << bpc) - 1);
  const std::uint32_t values = std::uint32_t{1} << bpc;
  for (std::uint32_t c = 0; c < n; ++c) {
    for (std::uint32_t v = 0; v < values; ++v) {
      tables[c][v] = map_value(v, max_raw, maps[c], mode);
      identity = identity && tables[c][v] == v;
    }
  }
  return tables;
}

// The sample size of one image's decode and what it takes, fixed before any data is read.
struct DecodeShape {
  SampleMode mode = SampleMode::Components;
  std::uint32_t n = 1, bpc = 8;
  bool colorkey = false;
  std::uint32_t l2 = 0;  // halvings of the grid
};

// Streams the rows under the decoder's memory share and a watch for data that ends early. A
// decoder that needs more than its share is taken for one gone astray in damaged data, and an
// image with no row of its own is left out rather than shown as a made-up grid.
std::optional<DecodedImage> decode_streamed(fz_image* img, fz_compressed_buffer* buffer,
                                            const DecodeShape& shape,
                                            std::span<const std::pair<float, float>> ranges,
                                            bool* undecodable) {
  const std::uint32_t n = shape.n;
  const auto maps = component_maps(img, shape.mode, ranges, n, shape.bpc);
  bool identity = false;
  const auto tables = value_tables(maps, shape.mode, n, shape.bpc, identity);
  DecodedImage result;
  DecodedSamples& s = result.samples;
  s.components = n;
  std::vector<std::uint8_t> piece(kRowPieceBytes);
  const std::uint64_t w = static_cast<std::uint64_t>(img->w);
  const std::uint64_t h = static_cast<std::uint64_t>(img->h);
  const std::uint64_t cells = ceil_shift(w, shape.l2) * ceil_shift(h, shape.l2);
  s.bytes.assign(cells * n, 0);
  std::vector<std::uint8_t> keys;
  if (shape.colorkey) keys.assign(cells, 255);
  StreamPlan plan;
  plan.buffer = buffer;
  plan.l2 = shape.l2;
  plan.n = n;
  plan.bpc = shape.bpc;
  plan.colorkey = shape.colorkey;
  plan.mode = shape.mode;
  plan.maps = maps.data();
  plan.tables = tables.data();
  plan.identity = identity;
  plan.piece = piece.data();
  plan.keys = img->colorkey;
  plan.out = s.bytes.data();
  plan.key_out = keys.data();
  plan.w = img->w;
  plan.h = img->h;
  TruncationWatch watch(plan, current_warning_sink());
  bool streamed = false;
  bool over_budget = false;
  {
    ScopedWarningSink scope(watch);
    detail::ScopedAllocationBudget budget(decoder_share(w, h, n));
    streamed = guarded([&](fz_context* ctx) { stream_rows(ctx, plan); }).has_value();
    over_budget = budget.exceeded();
  }
  if (over_budget) {
    guarded_quiet([&](fz_context* ctx) {
      fz_warn(ctx, "image of %d x %d samples skipped: its decoder passed its memory share", img->w,
              img->h);
    });
    if (undecodable != nullptr) *undecodable = true;
    return std::nullopt;
  }
  if (!streamed || plan.out_w == 0 || plan.out_h == 0) return std::nullopt;
  // Rows of the reader's grid that are the image's own, and the kept rows among them.
  const std::uint64_t own = std::min(plan.rows_done, watch.rows_at_end().value_or(plan.rows_done));
  const auto kept = static_cast<std::uint32_t>(
      std::min<std::uint64_t>(plan.out_h, ceil_shift(own, plan.row_shift)));
  if (kept == 0) {
    if (undecodable != nullptr) *undecodable = true;
    return std::nullopt;
  }
  result.complete = own == plan.grid_rows;
  result.decoded_rows = kept;
  s.width = plan.out_w;
  s.height = plan.out_h;
  const std::size_t row = s.width;
  s.bytes.resize(row * s.height * n);
  bool with_alpha = shape.colorkey;
  if (!result.complete) {
    // The rows below the image's own data show nothing: a stencil's coverage is 0 there,
    // an image's alpha is.
    if (shape.mode == SampleMode::Coverage) {
      std::fill(s.bytes.begin() + row * kept, s.bytes.end(), std::uint8_t{0});
    } else {
      if (!shape.colorkey) keys.assign(cells, 255);
      with_alpha = true;
      std::fill(keys.begin() + row * kept, keys.begin() + row * s.height, std::uint8_t{0});
    }
  }
  if (with_alpha) {
    keys.resize(row * s.height);
    result.alpha = DecodedSamples{std::move(keys), s.width, s.height, 1, 1, 1};
  }
  return result;
}

// Splits the reader's 8-bit pixmap into samples (or a stencil's painted amount) and its alpha,
// and blanks the rows the reader made up past `kept`, as those of a stream cut short.
DecodedImage image_from_pixmap(const fz_pixmap* pix, SampleMode mode, std::uint64_t kept) {
  DecodedImage result;
  DecodedSamples& s = result.samples;
  const std::uint32_t pn = pix->n;
  const std::uint32_t alpha = pix->alpha ? 1 : 0;
  const std::uint32_t comps = pn - alpha;
  const std::uint64_t pw = static_cast<std::uint64_t>(std::max(pix->w, 0));
  const std::uint64_t ph = static_cast<std::uint64_t>(std::max(pix->h, 0));
  s.components = mode == SampleMode::Coverage ? 1 : comps;
  s.width = static_cast<std::uint32_t>(pw);
  s.height = static_cast<std::uint32_t>(ph);
  s.bytes.resize(pw * ph * s.components);
  std::vector<std::uint8_t> alpha_bytes(alpha ? pw * ph : 0);
  for (std::uint64_t y = 0; y < ph; ++y) {
    const std::uint8_t* row = pix->samples + y * static_cast<std::uint64_t>(pix->stride);
    for (std::uint64_t x = 0; x < pw; ++x) {
      const std::uint8_t* px = row + x * pn;
      if (mode == SampleMode::Coverage) {
        // The reader's stencil pixmaps hold the painted amount.
        s.bytes[y * pw + x] = px[0];
      } else {
        std::memcpy(&s.bytes[(y * pw + x) * comps], px, comps);
      }
      if (alpha) alpha_bytes[y * pw + x] = px[comps];
    }
  }
  bool with_alpha = alpha != 0;
  if (kept < ph) {
    result.complete = false;
    result.decoded_rows = static_cast<std::uint32_t>(kept);
    if (mode == SampleMode::Coverage) {
      std::fill(s.bytes.begin() + kept * pw, s.bytes.end(), std::uint8_t{0});
    } else {
      if (!with_alpha) alpha_bytes.assign(pw * ph, 255);
      with_alpha = true;
      std::fill(alpha_bytes.begin() + kept * pw, alpha_bytes.end(), std::uint8_t{0});
    }
  }
  if (with_alpha) result.alpha = DecodedSamples{std::move(alpha_bytes), s.width, s.height, 1, 1, 1};
  return result;
}

// Images the reader decodes whole (JPEG 2000): the reduced size is asked for, and the reader's
// pixmap is already in 8-bit samples with Decode applied. Its size is checked against the
// ceiling again, since the reader may not reduce as far as asked.
std::optional<DecodedImage> decode_whole(fz_image* img, const DecodeShape& shape,
                                         std::uint64_t ceiling, std::uint32_t output_bytes,
                                         std::optional<std::uint32_t> intact_rows,
                                         bool* undecodable) {
  const std::uint64_t w = static_cast<std::uint64_t>(img->w);
  const std::uint64_t h = static_cast<std::uint64_t>(img->h);
  PixmapCopy copy;
  copy.image = img;
  copy.want_w = static_cast<int>(ceil_shift(w, shape.l2));
  copy.want_h = static_cast<int>(ceil_shift(h, shape.l2));
  if (!guarded([&](fz_context* ctx) {
        copy.pix =
            fz_get_pixmap_from_image(ctx, copy.image, nullptr, nullptr, &copy.want_w, &copy.want_h);
      }) ||
      copy.pix == nullptr) {
    return std::nullopt;
  }
  fz_pixmap* pix = copy.pix;
  const std::uint32_t alpha = pix->alpha ? 1 : 0;
  // The rows of the grid the image's data holds; the reader made up the rest.
  const std::uint64_t kept =
      intact_rows && *intact_rows < h
          ? std::uint64_t{*intact_rows} * static_cast<std::uint64_t>(std::max(pix->h, 0)) / h
          : static_cast<std::uint64_t>(std::max(pix->h, 0));
  const std::uint64_t pw = static_cast<std::uint64_t>(std::max(pix->w, 0));
  const std::uint64_t ph = static_cast<std::uint64_t>(std::max(pix->h, 0));
  const std::uint32_t comps = pix->n - alpha;
  if (comps == 0 || pw * ph * (std::max(comps, output_bytes) + alpha) > ceiling || pw == 0 ||
      ph == 0 || kept == 0) {
    guarded_quiet([&](fz_context* ctx) { fz_drop_pixmap(ctx, copy.pix); });
    if (kept == 0 && undecodable != nullptr) *undecodable = true;
    return std::nullopt;
  }
  DecodedImage result = image_from_pixmap(pix, shape.mode, kept);
  guarded_quiet([&](fz_context* ctx) { fz_drop_pixmap(ctx, copy.pix); });
  return result;
}

// Decodes one image (or mask) on a grid reduced by halvings until its samples fit `ceiling`.
// Sizes are refused before a byte is decoded: a grid too large even reduced, and JBIG2 data
// whose segments declare more than the decoder may be trusted with.
std::optional<DecodedImage> decode_one(fz_image* img, SampleMode mode,
                                       std::span<const std::pair<float, float>> ranges,
                                       std::uint64_t ceiling, std::uint32_t max_reduction,
                                       std::uint32_t output_bytes, float stated_w, float stated_h,
                                       std::optional<std::uint32_t> intact_rows,
                                       bool* undecodable) {
  if (img == nullptr || img->w <= 0 || img->h <= 0) return std::nullopt;
  DecodeShape shape;
  shape.mode = mode;
  shape.n = mode == SampleMode::Coverage ? 1 : img->n;
  shape.bpc = mode == SampleMode::Coverage ? 1 : img->bpc;
  if (shape.n == 0 || shape.n > kMaxImageComponents) return std::nullopt;
  shape.colorkey = img->use_colorkey && mode != SampleMode::Coverage;
  const std::uint64_t w = static_cast<std::uint64_t>(img->w);
  const std::uint64_t h = static_cast<std::uint64_t>(img->h);
  auto l2 = reduction_for(w, h, std::max(shape.n, output_bytes) + (shape.colorkey ? 1 : 0), ceiling,
                          max_reduction);
  if (!l2) {
    guarded_quiet([&](fz_context* ctx) {
      fz_warn(ctx, "image of %d x %d samples skipped: too large even reduced", img->w, img->h);
    });
    return std::nullopt;
  }
  shape.l2 = *l2;

  fz_compressed_buffer* buffer = nullptr;
  guarded_quiet([&](fz_context* ctx) { buffer = fz_compressed_image_buffer(ctx, img); });
  if (!jbig2_declares_acceptable_sizes(buffer)) {
    guarded_quiet([&](fz_context* ctx) {
      fz_warn(ctx,
              "JBIG2 image of %d x %d samples skipped: its segments declare more than it "
              "can hold",
              img->w, img->h);
    });
    if (undecodable != nullptr) *undecodable = true;
    return std::nullopt;
  }
  const std::uint32_t bpc = shape.bpc;
  const bool streamable = buffer != nullptr && buffer->params.type != FZ_IMAGE_JPX &&
                          (bpc == 1 || bpc == 2 || bpc == 4 || bpc == 8 || bpc == 16);
  auto result = streamable
                    ? decode_streamed(img, buffer, shape, ranges, undecodable)
                    : decode_whole(img, shape, ceiling, output_bytes, intact_rows, undecodable);
  if (!result) return std::nullopt;
  if (result->complete) result->decoded_rows = result->samples.height;
  DecodedSamples& s = result->samples;
  s.sx = stated_w / static_cast<float>(s.width);
  s.sy = stated_h / static_cast<float>(s.height);
  if (result->alpha) {
    result->alpha->sx = stated_w / static_cast<float>(result->alpha->width);
    result->alpha->sy = stated_h / static_cast<float>(result->alpha->height);
  }
  return result;
}

}  // namespace

ImageFacts image_facts(const DrawImage& image) {
  ImageFacts facts;
  const fz_image* img = static_cast<const fz_image*>(image.image);
  if (img == nullptr) return facts;
  facts.width = static_cast<std::uint32_t>(std::max(img->w, 0));
  facts.height = static_cast<std::uint32_t>(std::max(img->h, 0));
  facts.components = img->n;
  facts.bpc = img->bpc;
  return facts;
}

std::optional<DecodedImage> decode_image_samples(const DrawImage& image,
                                                 const ImageDecodeRequest& request,
                                                 bool* undecodable) {
  fz_image* img = raw_image(image.image);
  if (img == nullptr) return std::nullopt;
  const float stated_w = static_cast<float>(std::max(img->w, 1));
  const float stated_h = static_cast<float>(std::max(img->h, 1));
  const SampleMode mode = image.stencil ? SampleMode::Coverage : request.mode;
  auto decoded = decode_one(img, mode, request.ranges, request.sample_ceiling,
                            request.max_reduction, request.output_bytes_per_sample, stated_w,
                            stated_h, image.intact_rows, undecodable);
  if (!decoded) return std::nullopt;
  if (!image.stencil && img->mask != nullptr) {
    // SMask (8-bit gray, 255 opaque) or a stencil Mask (1 where the image is masked out).
    static constexpr std::pair<float, float> kUnit[1] = {{0.0f, 1.0f}};
    const SampleMode mask_mode =
        img->mask->imagemask ? SampleMode::Coverage : SampleMode::Components;
    auto mask = decode_one(img->mask, mask_mode, kUnit, request.sample_ceiling,
                           request.max_reduction, 1, stated_w, stated_h, std::nullopt, nullptr);
    if (mask) {
      DecodedSamples& alpha = mask->samples;
      if (!decoded->complete) {
        // The mask's rows over the image's missing rows, on the mask's own grid.
        const std::uint64_t from = std::uint64_t{decoded->decoded_rows} * alpha.height /
                                   std::max<std::uint32_t>(decoded->samples.height, 1);
        std::fill(alpha.bytes.begin() + from * alpha.width * alpha.components, alpha.bytes.end(),
                  std::uint8_t{0});
      }
      decoded->alpha = std::move(alpha);
    }
  }
  return decoded;
}

std::uint64_t decoded_bytes(const DecodedImage& image) {
  return image.samples.bytes.size() + (image.alpha ? image.alpha->bytes.size() : 0);
}

}  // namespace tunsel::platform::pdf
