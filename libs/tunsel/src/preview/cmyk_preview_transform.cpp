/*
 * Converts 8-bit CMYK pixels to sRGB preview pixels through an ICC profile with Little CMS.
 * `create` opens the profile in a context of its own, refuses one that is not CMYK and builds the
 * transform, which State keeps together with its context and error log. `convert` runs that
 * transform over the caller's buffers and then sets channel order and alpha. The engine's
 * transform call returns no status, so `convert` learns of failures from the log's counter.
 */
#include "tunsel/cmyk_preview_transform.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>

#include <lcms2.h>

namespace tunsel {
namespace {

// The engine reports errors through a per-context handler; the text of the last one is kept
// for the error value. A conversion failed when the count moved while it ran, so that the
// success path writes nothing that threads sharing the transform would race on.
struct ErrorLog {
  std::mutex mutex;
  std::string last;
  std::atomic<std::uint64_t> count{0};

  // Returns a copy made under the lock, as another thread may replace the text at any moment.
  std::string text() {
    std::scoped_lock lock(mutex);
    return last;
  }
};

// Called from the engine's C code, which an exception must not cross; hence noexcept and the
// catch-all.
void log_error(cmsContext context, cmsUInt32Number, const char* text) noexcept {
  auto* log = static_cast<ErrorLog*>(cmsGetContextUserData(context));
  if (log == nullptr || text == nullptr) return;
  try {
    std::scoped_lock lock(log->mutex);
    log->last = text;
  } catch (...) {
    // Out of memory while keeping a message: the generic text is used instead.
  }
  // Raised after the text is stored, so whoever sees the new count can already read the message.
  // It is raised even if storing the text failed.
  log->count.fetch_add(1);
}

struct ContextDeleter {
  void operator()(void* c) const { cmsDeleteContext(static_cast<cmsContext>(c)); }
};
struct ProfileDeleter {
  void operator()(void* p) const { cmsCloseProfile(static_cast<cmsHPROFILE>(p)); }
};
struct TransformDeleter {
  void operator()(void* t) const { cmsDeleteTransform(static_cast<cmsHTRANSFORM>(t)); }
};

std::string engine_text(ErrorLog& log, const char* fallback) {
  std::string text = log.text();
  return text.empty() ? std::string(fallback) : text;
}

}  // namespace

// Members are destroyed in reverse order: transform, context, log. The context holds a plain
// pointer to the log, so the log has to be declared first and go last.
struct CmykPreviewTransform::State {
  std::unique_ptr<ErrorLog> log = std::make_unique<ErrorLog>();
  // Declared in release order: the transform before the context that owns its memory.
  std::unique_ptr<void, ContextDeleter> context;
  std::unique_ptr<void, TransformDeleter> transform;
  PixelFormat format = PixelFormat::Rgb;
};

CmykPreviewTransform::CmykPreviewTransform(std::unique_ptr<State> state)
    : state_(std::move(state)) {}
CmykPreviewTransform::CmykPreviewTransform(CmykPreviewTransform&&) noexcept = default;
CmykPreviewTransform& CmykPreviewTransform::operator=(CmykPreviewTransform&&) noexcept = default;
CmykPreviewTransform::~CmykPreviewTransform() {
  // A moved-from object has no state left to release.
  if (state_ != nullptr) state_->transform.reset();
}

std::expected<CmykPreviewTransform, std::string> CmykPreviewTransform::create(
    std::span<const std::uint8_t> icc_profile, PixelFormat format, TransformSharing sharing) {
  auto state = std::make_unique<State>();
  state->format = format;
  state->context.reset(cmsCreateContext(nullptr, state->log.get()));
  if (state->context == nullptr) return std::unexpected(std::string("the colour engine failed"));
  auto context = static_cast<cmsContext>(state->context.get());
  cmsSetLogErrorHandlerTHR(context, log_error);

  // Both profiles are needed only while the transform is being built and are closed when this
  // function returns.
  std::unique_ptr<void, ProfileDeleter> source(cmsOpenProfileFromMemTHR(
      context, icc_profile.data(), static_cast<cmsUInt32Number>(icc_profile.size())));
  if (source == nullptr) {
    return std::unexpected(engine_text(*state->log, "the profile cannot be read"));
  }
  if (cmsGetColorSpace(static_cast<cmsHPROFILE>(source.get())) != cmsSigCmykData) {
    return std::unexpected(std::string("the preview profile is not a CMYK profile"));
  }
  std::unique_ptr<void, ProfileDeleter> srgb(cmsCreate_sRGBProfileTHR(context));
  if (srgb == nullptr) return std::unexpected(engine_text(*state->log, "no sRGB profile"));

  const cmsUInt32Number output = format == PixelFormat::Rgb ? TYPE_RGB_8 : TYPE_RGBA_8;
  // The engine's one-pixel cache belongs to the transform, so a transform used by several threads
  // has to be built without it.
  const cmsUInt32Number flags = sharing == TransformSharing::Threads ? cmsFLAGS_NOCACHE : 0;
  // Perceptual is tried when the profile gives no relative colorimetric transform. The failed
  // first try may already have logged an error, which is why `convert` compares counts instead of
  // testing for zero.
  for (cmsUInt32Number intent : {INTENT_RELATIVE_COLORIMETRIC, INTENT_PERCEPTUAL}) {
    state->transform.reset(cmsCreateTransformTHR(context, static_cast<cmsHPROFILE>(source.get()),
                                                 TYPE_CMYK_8, static_cast<cmsHPROFILE>(srgb.get()),
                                                 output, intent, flags));
    if (state->transform != nullptr) break;
  }
  if (state->transform == nullptr) {
    return std::unexpected(engine_text(*state->log, "the transform cannot be built"));
  }
  return CmykPreviewTransform(std::move(state));
}

std::expected<void, std::string> CmykPreviewTransform::convert(std::span<const std::uint8_t> cmyk,
                                                               std::span<std::uint8_t> out) const {
  const std::size_t bpp = bytes_per_pixel(state_->format);
  // The shorter buffer decides, and an incomplete last pixel on either side is left out.
  const std::size_t pixels = std::min(out.size() / bpp, cmyk.size() / 4);
  if (pixels == 0) return {};
  const std::uint64_t errors_before = state_->log->count.load();
  // The engine counts pixels in 32 bits; a band is far below that, but split to be safe.
  constexpr std::size_t kChunk = std::size_t{1} << 24;
  // For example, 20,000,000 pixels run as 16,777,216 and then 3,222,784.
  for (std::size_t done = 0; done < pixels; done += kChunk) {
    const std::size_t n = std::min(kChunk, pixels - done);
    cmsDoTransform(static_cast<cmsHTRANSFORM>(state_->transform.get()), cmyk.data() + done * 4,
                   out.data() + done * bpp, static_cast<cmsUInt32Number>(n));
  }
  // The output may be partly written when this error is returned.
  if (state_->log->count.load() != errors_before) {
    return std::unexpected(engine_text(*state_->log, "the conversion failed"));
  }
  // The engine leaves the fourth byte untouched and writes red first, so alpha is set to opaque
  // here and BGRA gets red and blue swapped. Three-byte pixels are already finished.
  if (bpp == 4) {
    std::uint8_t* px = out.data();
    const bool swap = state_->format == PixelFormat::Bgra;
    for (std::size_t j = 0; j < pixels; ++j, px += 4) {
      if (swap) std::swap(px[0], px[2]);
      px[3] = 255;
    }
  }
  return {};
}

}  // namespace tunsel
