#include "tunsel-fill/fill_features.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <optional>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "tunsel/preview_pixels.h"

namespace tunsel::fill {
namespace {

constexpr std::size_t kBlockPixels = 8192;

// sRGB bytes to linear light, per the sRGB curve, in double precision.
const std::array<double, 256>& linear_table() {
  static const std::array<double, 256> table = [] {
    std::array<double, 256> t{};
    for (int x = 0; x < 256; ++x) {
      const double v = x / 255.0;
      t[x] = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    }
    return t;
  }();
  return table;
}

double lab_f(double t) {
  return t > 0.008856451679035631 ? std::cbrt(t) : (903.2962962962963 * t + 16.0) / 116.0;
}

std::uint8_t feature_byte(float v) {
  const float rounded = std::round(v);  // halves away from zero
  return static_cast<std::uint8_t>(std::clamp(rounded, 0.0f, 255.0f));
}

// Feature bytes of recently met sRGB colours, direct-mapped by a hash of the colour.
class LabCache {
 public:
  LabCache() { keys_.fill(kEmpty); }
  // Replaces the pixel's RGB bytes by its feature bytes.
  void convert(std::uint8_t* pixel) {
    const std::uint32_t key =
        (std::uint32_t{pixel[0]} << 16) | (std::uint32_t{pixel[1]} << 8) | pixel[2];
    const std::uint32_t slot = (key * 2654435761u) >> (32 - kBits);
    if (keys_[slot] != key) {
      keys_[slot] = key;
      lab_feature_bytes(pixel, values_[slot].data());
    }
    pixel[0] = values_[slot][0];
    pixel[1] = values_[slot][1];
    pixel[2] = values_[slot][2];
  }

 private:
  static constexpr std::uint32_t kBits = 12;
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;  // no colour has this key
  std::array<std::uint32_t, std::size_t{1} << kBits> keys_;
  std::array<std::array<std::uint8_t, 3>, std::size_t{1} << kBits> values_;
};

}  // namespace

void lab_feature_bytes(const std::uint8_t rgb[3], std::uint8_t out[3]) {
  const auto& lin = linear_table();
  const double r = lin[rgb[0]], g = lin[rgb[1]], b = lin[rgb[2]];
  const double x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047;
  const double y = 0.2126729 * r + 0.7151522 * g + 0.072175 * b;
  const double z = (0.0193339 * r + 0.119192 * g + 0.9503041 * b) / 1.08883;
  const double fx = lab_f(x), fy = lab_f(y), fz = lab_f(z);
  const double l_star = 116.0 * fy - 16.0;
  const double a_star = 500.0 * (fx - fy);
  const double b_star = 200.0 * (fy - fz);
  out[0] = feature_byte(static_cast<float>(l_star) * 2.55f);
  out[1] = feature_byte(static_cast<float>(a_star) + 128.0f);
  out[2] = feature_byte(static_cast<float>(b_star) + 128.0f);
}

std::expected<FeatureTransform, FeatureError> prepare_feature_transform(
    std::span<const Colorant> colorants, const SharedIccProfile& profile) {
  FeatureTransform transform;
  if (profile != nullptr) {
    auto built =
        CmykPreviewTransform::create(profile->bytes(), PixelFormat::Rgb, TransformSharing::Threads);
    if (!built) {
      return std::unexpected(
          FeatureError{"invalid-profile", "Cannot use the CMYK profile: " + built.error()});
    }
    transform.transform = std::make_shared<const CmykPreviewTransform>(std::move(*built));
  }
  transform.colorants.assign(colorants.begin(), colorants.end());
  return transform;
}

std::expected<std::vector<std::uint8_t>, FeatureError> compute_fill_features(
    const FeatureTransform& transform, std::uint32_t width, std::uint32_t rows,
    std::span<const std::uint8_t> ink) {
  const std::size_t channels = transform.colorants.size();
  const std::size_t pixels =
      channels == 0 ? 0 : std::min(std::size_t{width} * rows, ink.size() / channels);
  std::vector<std::uint8_t> features(std::size_t{width} * rows * 3, 0);
  if (pixels == 0) return features;

  // Blocks of pixels are independent; the shared transform converts from several threads.
  // Each block has buffers of its own: the spot conversion runs a parallel loop inside, and a
  // thread waiting there may take up another block.
  std::mutex error_mutex;
  std::optional<std::pair<std::size_t, std::string>> first_error;
  const std::size_t blocks = (pixels + kBlockPixels - 1) / kBlockPixels;
  tbb::parallel_for(std::size_t{0}, blocks, [&](std::size_t block) {
    const std::size_t begin = block * kBlockPixels;
    const std::size_t n = std::min(kBlockPixels, pixels - begin);
    std::vector<std::vector<std::uint8_t>> planes(channels, std::vector<std::uint8_t>(n));
    for (std::size_t c = 0; c < channels; ++c) {
      const std::uint8_t* src = ink.data() + begin * channels + c;
      for (std::size_t j = 0; j < n; ++j) planes[c][j] = src[j * channels];
    }
    std::vector<std::uint8_t> cmyk;
    interleave_cmyk_planes_default(transform.colorants, planes, cmyk);
    std::uint8_t* rgb = features.data() + begin * 3;
    const std::span<std::uint8_t> out(rgb, n * 3);
    if (transform.transform != nullptr) {
      if (auto converted = transform.transform->convert(cmyk, out); !converted) {
        std::scoped_lock lock(error_mutex);
        if (!first_error || first_error->first > block)
          first_error.emplace(block, converted.error());
        return;
      }
    } else {
      cmyk_to_rgb_simple(cmyk, out, PixelFormat::Rgb);
    }
    // Artwork repeats its colours, flat areas above all, and the conversion's cube roots are
    // the dearest part: a small cache of the colours met last in the block serves repeats.
    LabCache cache;
    for (std::size_t j = 0; j < n; ++j) cache.convert(rgb + j * 3);
  });
  if (first_error) {
    return std::unexpected(
        FeatureError{"invalid-profile", "CMYK feature conversion failed: " + first_error->second});
  }
  return features;
}

}  // namespace tunsel::fill
