/*
 * Checks how a stream's filter names and parameters become a decoding, and how that decoding then
 * runs over compressed bytes. The first half turns the chosen decoding, or the refusal, into a
 * short text to compare. The second half compresses known data, hands it out in small pieces
 * through a fake chunk reader and collects the output in a bounded sink. A run can complete, be
 * invalid, exceed the raw or output limit, or be stopped by the sink, and the tests tell these
 * endings apart. The predictor cases use rows small enough to work out by hand.
 */
#include "tunsel-grommet/strict/filters.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/pdf_builder.h"

namespace tunsel::grommet {
namespace {

using testing::zlib_compress;

// Dereferences the parse result and the dictionary without a check, so the text must be a valid
// dictionary literal.
PdfDict dict_of(const std::string& text) {
  Parser parser{Lexer(text, true)};
  return *parse_value(parser)->as_dict();
}

std::string decoding_of(std::vector<Bytes> filters, const std::string& parms = "") {
  const PdfDict d = parms.empty() ? PdfDict() : dict_of(parms);
  // Empty parms pass a null pointer, meaning no parameter dictionary at all, which is not the same
  // input as an empty dictionary.
  auto decoding = decode_stream_data(filters, parms.empty() ? nullptr : &d);
  if (!decoding) return "refused: " + decoding.error();
  switch (decoding->kind) {
    case StreamDecoding::Kind::Identity: return "identity";
    case StreamDecoding::Kind::Flate: return "flate";
    case StreamDecoding::Kind::FlatePredicted:
      return fmt::format("predictor {} row {}", decoding->params.predictor,
                         decoding->params.row_length());
  }
  return "";
}

TEST(StreamDecoding, ChoosingTheDecoding) {
  EXPECT_EQ(decoding_of({}), "identity");
  EXPECT_EQ(decoding_of({"Fl"}), "flate");
  // Predictor 1 means no prediction, so the row parameters do not matter and the otherwise
  // unusable /Colors 0 is not refused.
  EXPECT_EQ(decoding_of({"FlateDecode"}, "<< /Predictor 1 /Colors 0 >>"), "flate");
  // The defaults are one color of 8 bits, so 5 columns make 5 bytes. The PNG filter byte in front
  // of each row is not counted in the row length.
  EXPECT_EQ(decoding_of({"FlateDecode"}, "<< /Predictor 12 /Columns 5 >>"), "predictor 12 row 5");
  // 2 columns x 3 colors x 16 bits = 96 bits, which is 12 bytes.
  EXPECT_EQ(
      decoding_of({"FlateDecode"}, "<< /Predictor 2 /Colors 3 /BitsPerComponent 16 /Columns 2 >>"),
      "predictor 2 row 12");
  // 33 is refused for its own value; the row size case below uses 32 and gets past this check.
  EXPECT_EQ(decoding_of({"FlateDecode"}, "<< /Predictor 12 /Colors 33 >>"),
            "refused: FlateDecode (/Colors 33)");
  EXPECT_EQ(decoding_of({"FlateDecode"}, "<< /Predictor 12 /Columns 2.5 >>"),
            "refused: FlateDecode (/Columns is a real)");
  EXPECT_EQ(decoding_of({"FlateDecode"}, "<< /Predictor 12 /BitsPerComponent 3 >>"),
            "refused: FlateDecode (/BitsPerComponent 3)");
  EXPECT_EQ(decoding_of({"FlateDecode"}, "<< /Predictor 7 >>"),
            "refused: FlateDecode (predictor 7)");
  // Each value is accepted by itself, but 300000 x 32 x 16 / 8 = 19200000 bytes per row, more than
  // the 16777216 of 16 MiB.
  EXPECT_EQ(decoding_of({"FlateDecode"},
                        "<< /Predictor 12 /Colors 32 /BitsPerComponent 16 /Columns 300000 >>"),
            "refused: FlateDecode (predictor rows are larger than 16 MiB)");
  EXPECT_EQ(decoding_of({"ASCIIHexDecode", "FlateDecode"}), "refused: ASCIIHexDecode,FlateDecode");
  // The byte 0xFF is never valid in UTF-8, so the message carries the replacement character U+FFFD
  // (EF BF BD) in its place and stays valid text.
  EXPECT_EQ(decoding_of({"DCT\xff"}), "refused: DCT\xEF\xBF\xBD");
}

// Hands out a string in chunks of at most piece_ bytes, then an empty optional as the end mark. It
// never returns an error. With 20 bytes and a piece of 7 the chunks are 7, 7 and 6 bytes long.
class Pieces final : public RawChunkReader {
 public:
  Pieces(std::string data, std::size_t piece) : data_(std::move(data)), piece_(piece) {}
  Strict<std::optional<Bytes>> next_chunk() override {
    if (at_ >= data_.size()) return std::optional<Bytes>();
    const auto n = std::min(piece_, data_.size() - at_);
    // at_ moves first, so the chunk returned below starts at at_ - n.
    at_ += n;
    ++reads;
    return std::optional<Bytes>(data_.substr(at_ - n, n));
  }
  int reads = 0;

 private:
  std::string data_;
  std::size_t piece_;
  std::size_t at_ = 0;
};

struct Decoded {
  DecodeOutcome outcome;
  std::string bytes;
};

// The default piece of 7 bytes makes the compressed data arrive across many chunk borders, so the
// inflater has to keep its state between them. Both limits default to 1 GiB, far above the data
// used here.
Decoded decode(const StreamDecoding& d, const std::string& raw, std::uint64_t raw_limit = 1 << 30,
               std::uint64_t output_limit = 1 << 30, std::size_t piece = 7) {
  Pieces reader(raw, piece);
  // With the largest possible bound the sink does not stop the run, so an early end comes from the
  // data or from the two limits.
  BoundedCollector sink(UINT64_MAX);
  auto outcome = inflate_limited(d, raw_limit, output_limit, raw.size(), reader, sink);
  // The outcome is dereferenced unchecked: bad data and exceeded limits are reported as a kind
  // inside it, not as an error of the call.
  return {*outcome, sink.bytes()};
}

StreamDecoding flate() { return StreamDecoding{StreamDecoding::Kind::Flate, {}}; }

TEST(StreamDecoding, FlateRuns) {
  const std::string text(100000, 'x');
  const std::string z = zlib_compress(text);
  auto whole = decode(flate(), z);
  EXPECT_EQ(whole.outcome.kind, DecodeOutcome::Kind::Complete);
  EXPECT_FALSE(whole.outcome.truncated);
  EXPECT_EQ(whole.bytes, text);

  // The last 4 bytes of a zlib stream are its Adler-32 checksum. Cutting them off loses no data,
  // so the run is complete with the full text and only the truncated flag tells the difference.
  auto no_trailer = decode(flate(), z.substr(0, z.size() - 4));
  EXPECT_EQ(no_trailer.outcome.kind, DecodeOutcome::Kind::Complete);
  EXPECT_TRUE(no_trailer.outcome.truncated);
  EXPECT_EQ(no_trailer.bytes, text);

  std::string bad_checksum = z;
  // Damages only the checksum. A mismatch there does not turn decoded data into a failure.
  bad_checksum.back() ^= 0x55;
  EXPECT_EQ(decode(flate(), bad_checksum).outcome.kind, DecodeOutcome::Kind::Complete);

  // Drops the 2-byte zlib header. Bare deflate data is refused, not detected and decoded.
  auto raw_deflate = decode(flate(), z.substr(2));
  EXPECT_EQ(raw_deflate.outcome.kind, DecodeOutcome::Kind::Invalid);
  EXPECT_EQ(raw_deflate.outcome.message, "invalid Flate data (Data)");

  // The raw limit is inclusive: exactly z.size() bytes pass and one byte less is too large.
  EXPECT_EQ(decode(flate(), z, z.size()).outcome.kind, DecodeOutcome::Kind::Complete);
  EXPECT_EQ(decode(flate(), z, z.size() - 1).outcome.kind, DecodeOutcome::Kind::TooLarge);

  // The output limit is inclusive too: 100000 bytes fit a limit of 100000, but not one of 99999.
  EXPECT_EQ(decode(flate(), z, 1 << 30, 100000).outcome.kind, DecodeOutcome::Kind::Complete);
  auto over = decode(flate(), z, 1 << 30, 99999);
  EXPECT_EQ(over.outcome.kind, DecodeOutcome::Kind::TooLarge);
  // The sink must not receive bytes beyond the limit, even though the run is reported as too
  // large.
  EXPECT_LE(over.bytes.size(), 99999u);

  StreamDecoding identity;
  EXPECT_EQ(decode(identity, "abc").bytes, "abc");
}

TEST(StreamDecoding, SinkStopsTheRun) {
  const std::string text(1 << 20, 'y');
  Pieces reader(zlib_compress(text), 1 << 20);
  // Both limits lie far above the 1 MiB of output, so only the sink's bound of 1000 can end this
  // run. That gives Stopped instead of TooLarge, with exactly 1000 bytes kept.
  BoundedCollector sink(1000);
  auto outcome = inflate_limited(flate(), 1 << 30, 1 << 30, 1 << 20, reader, sink);
  EXPECT_EQ(outcome->kind, DecodeOutcome::Kind::Stopped);
  EXPECT_EQ(sink.bytes().size(), 1000u);
}

TEST(StreamDecoding, Predictors) {
  // The parameters are predictor, colors, bits per component and columns, so a row is 5 bytes
  // after its filter byte. Each row's own filter byte selects its filter, whatever PNG predictor
  // number is given.
  StreamDecoding png{StreamDecoding::Kind::FlatePredicted, {12, 1, 8, 5}};
  // Rows: None, Sub, Up, Average, Paeth; and a last row of only its filter byte.
  const std::string raw(
      std::string("\x00\x01\x02\x03\x04\x05", 6) + std::string("\x01\x01\x01\x01\x01\x01", 6) +
      std::string("\x02\x01\x01\x01\x01\x01", 6) + std::string("\x03\x00\x00\x00\x00\x00", 6) +
      std::string("\x04\x01\x00\x00\x00\x00", 6) + std::string("\x02", 1));
  auto decoded = decode(png, zlib_compress(raw));
  ASSERT_EQ(decoded.outcome.kind, DecodeOutcome::Kind::Complete);
  // The Average row adds half of left plus above to zeros: (0+2)/2 = 1, then (1+3)/2 = 2, and so
  // on up to 5. In the Paeth row the first byte is 1 plus the 1 above, giving 2; after that the
  // predicted values are 2, 3, 4 and 5. The final lone filter byte yields no output.
  const std::string expected(
      std::string("\x01\x02\x03\x04\x05", 5) + std::string("\x01\x02\x03\x04\x05", 5) +
      std::string("\x02\x03\x04\x05\x06", 5) + std::string("\x01\x02\x03\x04\x05", 5) +
      std::string("\x02\x02\x03\x04\x05", 5));
  EXPECT_EQ(decoded.bytes, expected);

  // PNG defines row filters 0 to 4, so 5 is the first invalid one.
  auto bad = decode(png, zlib_compress(std::string("\x05\x00\x00\x00\x00\x00", 6)));
  EXPECT_EQ(bad.outcome.kind, DecodeOutcome::Kind::Invalid);
  EXPECT_EQ(bad.outcome.message, "PNG row filter 5");

  // A short last row is decoded over the bytes present.
  auto partial = decode(png, zlib_compress(std::string("\x00\x01\x02\x03\x04\x05\x01\x01\x01", 9)));
  // The second row has the Sub filter and two of its five bytes: 1, then 1 + 1 = 2.
  EXPECT_EQ(partial.bytes, std::string("\x01\x02\x03\x04\x05\x01\x02", 7));

  StreamDecoding tiff8{StreamDecoding::Kind::FlatePredicted, {2, 2, 8, 3}};
  // With two colors each component adds to the same component of the pixel on its left: (1,2),
  // (1,1), (1,1) becomes (1,2), (2,3), (3,4).
  EXPECT_EQ(decode(tiff8, zlib_compress(std::string("\x01\x02\x01\x01\x01\x01", 6))).bytes,
            std::string("\x01\x02\x02\x03\x03\x04", 6));
  StreamDecoding tiff16{StreamDecoding::Kind::FlatePredicted, {2, 1, 16, 2}};
  // 16-bit samples are big-endian and summed whole: 0x00FF + 0x0001 = 0x0100. Adding byte by byte
  // would lose the carry.
  EXPECT_EQ(decode(tiff16, zlib_compress(std::string("\x00\xff\x00\x01", 4))).bytes,
            std::string("\x00\xff\x01\x00", 4));
  StreamDecoding tiff1{StreamDecoding::Kind::FlatePredicted, {2, 1, 1, 8}};
  // Bits 1,0,0,0,0,0,0,0 become 1,1,1,1,1,1,1,1.
  EXPECT_EQ(decode(tiff1, zlib_compress(std::string("\x80", 1))).bytes, std::string("\xff", 1));
}

}  // namespace
}  // namespace tunsel::grommet
