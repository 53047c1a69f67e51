// Stream decoding: no filter, or FlateDecode with an optional PNG or TIFF predictor.
//
// Decoding streams: raw chunks come from a `RawChunkReader`, decoded runs go to a `DecodeSink`
// that may stop the run. The raw length is tested against its limit before anything is read;
// the output limit stops the run before the sink would receive a byte beyond it. The zlib
// trailer is consumed but its checksum is not compared.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tunsel-grommet/strict/object.h"
#include "tunsel-grommet/strict/page_cache.h"

namespace tunsel::grommet {

struct PredictorParams {
  std::uint8_t predictor = 1;  // the /Predictor code: 1 none, 2 TIFF, 10..15 PNG
  std::uint32_t colors = 1;
  std::uint32_t bits_per_component = 8;
  std::uint32_t columns = 1;
  std::uint64_t row_length() const;       // bytes, at most limits::kMaxPredictorRow
  std::uint64_t bytes_per_pixel() const;  // at least 1
};

struct StreamDecoding {
  enum class Kind { Identity, Flate, FlatePredicted };
  Kind kind = Kind::Identity;
  PredictorParams params;  // FlatePredicted
};

// The consumer of decoded bytes; returns whether decoding shall go on.
class DecodeSink {
 public:
  virtual ~DecodeSink() = default;
  virtual bool write(std::string_view bytes) = 0;
};

// Receives the raw and decoded byte counts after every chunk.
class DecodeProgress {
 public:
  virtual ~DecodeProgress() = default;
  virtual void progress(std::uint64_t raw, std::uint64_t decoded) { (void)raw, (void)decoded; }
};

struct DecodeOutcome {
  enum class Kind { Complete, Stopped, TooLarge, Invalid };
  Kind kind = Kind::Complete;
  std::string message;  // Invalid
  bool truncated = false;
  std::uint64_t raw_fed = 0;
  std::uint64_t decoded = 0;
};

// The decoding of a stream from its /Filter names and the first /DecodeParms element (when it
// is a dictionary); an error text otherwise (the refused filter names joined by commas, or
// "FlateDecode ({reason})").
std::expected<StreamDecoding, std::string> decode_stream_data(std::span<const Bytes> filters,
                                                              const PdfDict* decode_parms);
// No predictor (nullopt), its parameters, or an error text.
std::expected<std::optional<PredictorParams>, std::string> read_decode_parms(const PdfDict& parms);

Strict<DecodeOutcome> inflate_limited(const StreamDecoding& decoding, std::uint64_t raw_limit,
                                      std::uint64_t output_limit, std::uint64_t raw_length,
                                      RawChunkReader& reader, DecodeSink& sink,
                                      DecodeProgress* progress = nullptr);

// A sink that keeps the bytes in memory up to a limit and then stops the decoding.
class BoundedCollector final : public DecodeSink {
 public:
  explicit BoundedCollector(std::uint64_t limit) : limit_(limit) {}
  bool write(std::string_view bytes) override;
  const Bytes& bytes() const { return bytes_; }
  Bytes take() { return std::move(bytes_); }

 private:
  std::uint64_t limit_;
  Bytes bytes_;
};

// Undoes the predictor on one row (exposed for tests). `previous` is the prior decoded row for
// PNG (row-length bytes, updated in place); `row` holds the raw row (with the PNG filter-type
// byte first). Returns the decoded bytes or an error text.
std::expected<Bytes, std::string> apply_predictor(const PredictorParams& params,
                                                  std::string_view row, Bytes& previous);

}  // namespace tunsel::grommet
