/*
 * Turns a PDF stream's filter entries into a decoding plan, then runs raw chunks through zlib and
 * an optional row predictor into a caller's sink under an output cap. read_decode_parms checks the
 * predictor numbers, decode_stream_data builds the plan, and inflate_limited drives the decoder
 * until the data ends, an error occurs or the sink refuses. A refusal travels upward as false from
 * write and then as the Stopped state, and the flags in CappedSink tell the cap from the consumer.
 * Decoding errors become an Invalid outcome, while reader errors are returned as errors.
 */
#include <limits>

#include <fmt/format.h>
#include <zlib.h>

#include "tunsel-grommet/limits.h"
#include "tunsel-grommet/strict/filters.h"

namespace tunsel::grommet {
namespace {

// Passes runs on to the caller's sink unless they would pass the cap.
class CappedSink {
 public:
  CappedSink(DecodeSink& sink, std::uint64_t cap) : sink_(sink), cap_(cap) {}
  bool write(std::string_view bytes) {
    const std::uint64_t n = bytes.size();
    // The sum is clamped because a wrapped total would look small and slip under the cap.
    const std::uint64_t next = total_ > std::numeric_limits<std::uint64_t>::max() - n
                                   ? std::numeric_limits<std::uint64_t>::max()
                                   : total_ + n;
    // A run is refused whole, never split: with a cap of 100 and 90 bytes passed, a run of 20
    // gives 110, nothing is written and the total stays 90.
    if (next > cap_) {
      over_cap = true;
      return false;
    }
    // Counted before the sink answers, so a run the consumer refuses is still part of total().
    total_ = next;
    if (!sink_.write(bytes)) {
      consumer_stopped = true;
      return false;
    }
    return true;
  }
  std::uint64_t total() const { return total_; }
  bool over_cap = false;
  bool consumer_stopped = false;

 private:
  DecodeSink& sink_;
  std::uint64_t cap_;
  std::uint64_t total_ = 0;
};

// Ended means zlib saw the end of its stream; Stopped means the sink refused a write. Identity
// data has no end marker, so it stays Running until the reader runs out. Errors are returned from
// feed and do not change the state.
enum class DecoderState { Running, Ended, Stopped };

class FlateDecoder {
 public:
  explicit FlateDecoder(const StreamDecoding& decoding) : decoding_(decoding) {
    if (decoding.kind != StreamDecoding::Kind::Identity) {
      // zlib reads the allocator fields during setup, and nulls there select its default
      // allocator.
      zs_ = {};
      if (inflateInit2(&zs_, 15) == Z_OK) {
        inflater_ = true;
        inflateValidate(&zs_, 0);  // the trailer is consumed but not compared
      }
      buffer_.assign(limits::kFlateOutputBuffer, '\0');
    }
    if (decoding.kind == StreamDecoding::Kind::FlatePredicted) {
      const PredictorParams& p = decoding.params;
      png_ = p.predictor >= 10;
      // PNG rows carry one leading filter byte: 3 colors of 8 bits in 100 columns take 300 bytes
      // of samples, so 301 bytes are collected per row.
      row_size_ = p.row_length() + (png_ ? 1 : 0);
      row_.reserve(row_size_);
      if (png_) previous_.assign(p.row_length(), '\0');
    }
  }
  ~FlateDecoder() {
    if (inflater_) inflateEnd(&zs_);
  }
  // A copy would share zlib's internal state, and both destructors would release it.
  FlateDecoder(const FlateDecoder&) = delete;
  FlateDecoder& operator=(const FlateDecoder&) = delete;

  bool has_inflater() const { return decoding_.kind != StreamDecoding::Kind::Identity; }
  DecoderState state() const { return state_; }

  std::expected<DecoderState, std::string> feed(std::string_view chunk, CappedSink& sink) {
    // Chunks that arrive after the end or a refusal are ignored without an error.
    if (state_ != DecoderState::Running) return state_;
    if (!has_inflater()) {
      if (!chunk.empty() && !sink.write(chunk)) state_ = DecoderState::Stopped;
      return state_;
    }
    // A failed zlib setup in the constructor surfaces here, at the first feed.
    if (!inflater_) return std::unexpected(std::string("invalid Flate data (Mem)"));
    std::string_view remaining = chunk;
    while (true) {
      zs_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(remaining.data()));
      // avail_in is a 32-bit count on common platforms, so larger chunks go in slices of at most 1
      // GiB and the loop feeds the rest.
      zs_.avail_in = static_cast<uInt>(std::min<std::size_t>(remaining.size(), 1u << 30));
      zs_.next_out = reinterpret_cast<Bytef*>(buffer_.data());
      zs_.avail_out = static_cast<uInt>(buffer_.size());
      const uInt in_before = zs_.avail_in;
      const int status = inflate(&zs_, Z_NO_FLUSH);
      const std::size_t consumed = in_before - zs_.avail_in;
      const std::size_t produced = buffer_.size() - zs_.avail_out;
      // Output is handed on before the status is judged, so bytes decoded ahead of a defect still
      // reach the sink. It must also happen before the next round, which overwrites buffer_.
      if (produced > 0) {
        auto passed = pass_on(std::string_view(buffer_.data(), produced), sink);
        if (!passed) return std::unexpected(passed.error());
        if (!*passed) {
          state_ = DecoderState::Stopped;
          return state_;
        }
      }
      remaining.remove_prefix(consumed);
      if (status == Z_STREAM_END) {
        state_ = DecoderState::Ended;
        break;
      }
      if (status != Z_OK) {
        // With the input used up, Z_BUF_ERROR only means that zlib wants more. The state stays
        // Running and the next chunk continues from here.
        if (status == Z_BUF_ERROR && remaining.empty()) return state_;
        return std::unexpected(fmt::format("invalid Flate data ({})", status_word(status)));
      }
      // Without this check, a round that neither reads nor writes would repeat forever.
      if (consumed == 0 && produced == 0) {
        if (remaining.empty()) return state_;
        return std::unexpected(std::string("the Flate data makes no progress"));
      }
    }
    if (state_ == DecoderState::Ended) {
      auto finished = finish_partial_row(sink);
      if (!finished) return std::unexpected(finished.error());
    }
    return state_;
  }

  // Decodes what is left in the row buffer (the data ended inside a row).
  std::expected<void, std::string> finish_partial_row(CappedSink& sink) {
    // A full row is decoded and cleared in pass_on, so bytes left here are an incomplete last row.
    // Both the normal end and a truncated stream come through this method.
    if (decoding_.kind != StreamDecoding::Kind::FlatePredicted || row_.empty()) return {};
    // A lone filter byte has no samples behind it, so it is dropped.
    if (png_ && row_.size() == 1) {
      row_.clear();
      return {};
    }
    auto decoded = apply_predictor(decoding_.params, row_, previous_);
    row_.clear();
    if (!decoded) return std::unexpected(decoded.error());
    if (!sink.write(*decoded)) state_ = DecoderState::Stopped;
    return {};
  }

 private:
  static const char* status_word(int status) {
    switch (status) {
      case Z_DATA_ERROR:
      case Z_NEED_DICT: return "Data";
      case Z_BUF_ERROR: return "Buf";
      case Z_ERRNO: return "ErrNo";
      case Z_STREAM_ERROR: return "Stream";
      case Z_MEM_ERROR: return "Mem";
      case Z_VERSION_ERROR: return "Version";
      default: return "Param";
    }
  }

  // false: the sink refused.
  std::expected<bool, std::string> pass_on(std::string_view bytes, CappedSink& sink) {
    if (decoding_.kind != StreamDecoding::Kind::FlatePredicted) return sink.write(bytes);
    while (!bytes.empty()) {
      // zlib output does not line up with rows. With row_size_ 301 and 250 bytes held, a run of
      // 100 gives 51 to finish the row, and the other 49 start the next one. row_size_ must be
      // above zero or this loop would not end; read_decode_parms ensures that by requiring at
      // least 1 for every factor.
      const std::size_t take = std::min<std::size_t>(row_size_ - row_.size(), bytes.size());
      row_.append(bytes.substr(0, take));
      bytes.remove_prefix(take);
      if (row_.size() == row_size_) {
        auto decoded = apply_predictor(decoding_.params, row_, previous_);
        row_.clear();
        if (!decoded) return std::unexpected(decoded.error());
        if (!sink.write(*decoded)) return false;
      }
    }
    return true;
  }

  StreamDecoding decoding_;
  z_stream zs_{};
  bool inflater_ = false;
  Bytes buffer_;
  bool png_ = false;
  std::size_t row_size_ = 0;
  Bytes row_;
  // The last decoded PNG row without its filter byte. It starts as zeros, which is what the first
  // row is predicted from, and stays empty for predictor 2.
  Bytes previous_;
  DecoderState state_ = DecoderState::Running;
};

}  // namespace

std::expected<std::optional<PredictorParams>, std::string> read_decode_parms(const PdfDict& parms) {
  auto predictor = dict_get_int_or(parms, "Predictor", 1);
  if (!predictor) return std::unexpected(predictor.error());
  // An empty optional means that no predictor applies; the other entries are then not even
  // checked.
  if (*predictor == 1) return std::optional<PredictorParams>();
  if (*predictor != 2 && (*predictor < 10 || *predictor > 15)) {
    return std::unexpected(fmt::format("predictor {}", *predictor));
  }
  PredictorParams p;
  p.predictor = static_cast<std::uint8_t>(*predictor);
  auto colors = dict_get_int_or(parms, "Colors", 1);
  if (!colors) return std::unexpected(colors.error());
  if (*colors < 1 || *colors > static_cast<std::int64_t>(limits::kMaxPredictorColors)) {
    return std::unexpected(fmt::format("/Colors {}", *colors));
  }
  p.colors = static_cast<std::uint32_t>(*colors);
  auto bits = dict_get_int_or(parms, "BitsPerComponent", 8);
  if (!bits) return std::unexpected(bits.error());
  if (*bits != 1 && *bits != 2 && *bits != 4 && *bits != 8 && *bits != 16) {
    return std::unexpected(fmt::format("/BitsPerComponent {}", *bits));
  }
  p.bits_per_component = static_cast<std::uint32_t>(*bits);
  auto columns = dict_get_int_or(parms, "Columns", 1);
  if (!columns) return std::unexpected(columns.error());
  if (*columns < 1 || *columns > 4294967295LL) {
    return std::unexpected(fmt::format("/Columns {}", *columns));
  }
  p.columns = static_cast<std::uint32_t>(*columns);
  // Rows are buffered whole, so this bound also limits the decoder's row memory.
  if (p.row_length() > limits::kMaxPredictorRow) {
    return std::unexpected(std::string("predictor rows are larger than 16 MiB"));
  }
  return std::optional<PredictorParams>(p);
}

std::expected<StreamDecoding, std::string> decode_stream_data(std::span<const Bytes> filters,
                                                              const PdfDict* decode_parms) {
  StreamDecoding d;
  if (filters.empty()) return d;
  if (filters.size() == 1 && (filters[0] == "FlateDecode" || filters[0] == "Fl")) {
    d.kind = StreamDecoding::Kind::Flate;
    if (decode_parms == nullptr) return d;
    auto params = read_decode_parms(*decode_parms);
    if (!params) return std::unexpected(fmt::format("FlateDecode ({})", params.error()));
    if (*params) {
      d.kind = StreamDecoding::Kind::FlatePredicted;
      d.params = **params;
    }
    return d;
  }
  // Any other filter, or a chain of several, is refused, with the comma-separated names as the
  // error text.
  std::string names;
  for (std::size_t i = 0; i < filters.size(); ++i) {
    if (i) names += ',';
    names += bytes_text(filters[i]);
  }
  return std::unexpected(names);
}

Strict<DecodeOutcome> inflate_limited(const StreamDecoding& decoding, std::uint64_t raw_limit,
                                      std::uint64_t output_limit, std::uint64_t raw_length,
                                      RawChunkReader& reader, DecodeSink& sink,
                                      DecodeProgress* progress) {
  DecodeOutcome outcome;
  // Compares the stated length before the reader is touched, so an oversized stream costs no
  // reads.
  if (raw_length > raw_limit) {
    outcome.kind = DecodeOutcome::Kind::TooLarge;
    return outcome;
  }
  FlateDecoder decoder(decoding);
  CappedSink capped(sink, output_limit);
  auto invalid = [&](std::string message) {
    outcome.kind = DecodeOutcome::Kind::Invalid;
    outcome.message = std::move(message);
    outcome.decoded = capped.total();
    return outcome;
  };
  bool raw_ended = false;
  while (decoder.state() == DecoderState::Running) {
    auto chunk = reader.next_chunk();
    if (!chunk) return std::unexpected(chunk.error());
    if (!*chunk) {
      raw_ended = true;
      break;
    }
    auto fed = decoder.feed(**chunk, capped);
    outcome.raw_fed += (*chunk)->size();
    // Reported before the error check, so the chunk that failed is included in the count.
    if (progress != nullptr) progress->progress(outcome.raw_fed, capped.total());
    if (!fed) return invalid(fed.error());
  }
  // If the reader gave no chunk at all, this empty feed is the first one and still reports a
  // failed zlib setup. If the decoder is Running afterwards, the stream lacks its end: that counts
  // as truncated, not invalid, and the partial row is still delivered.
  if (raw_ended && decoder.state() == DecoderState::Running && decoder.has_inflater()) {
    auto fed = decoder.feed(std::string_view(), capped);
    if (!fed) return invalid(fed.error());
    if (decoder.state() == DecoderState::Running) {
      outcome.truncated = true;
      auto finished = decoder.finish_partial_row(capped);
      if (!finished) return invalid(finished.error());
    }
  }
  outcome.decoded = capped.total();
  if (capped.over_cap) {
    outcome.kind = DecodeOutcome::Kind::TooLarge;
  } else if (capped.consumer_stopped) {
    outcome.kind = DecodeOutcome::Kind::Stopped;
  } else {
    outcome.kind = DecodeOutcome::Kind::Complete;
  }
  return outcome;
}

bool BoundedCollector::write(std::string_view bytes) {
  // Keeps the part that fits: with a limit of 10 and 8 bytes held, a run of 5 adds 2. The result
  // is false as soon as the limit is reached, even by an exact fit. The size test also keeps the
  // subtraction from going below zero.
  if (bytes_.size() < limit_) {
    bytes_.append(bytes.substr(0, std::min<std::uint64_t>(limit_ - bytes_.size(), bytes.size())));
  }
  return bytes_.size() < limit_;
}

}  // namespace tunsel::grommet
