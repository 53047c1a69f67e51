/*
 * Holds the steps tool commands share: reading a file within a size limit, opening it as a PDF,
 * loading ICC profiles, settling the page range and recording a page. The file helpers at the
 * bottom report errno values, and the functions above them turn these into a CliError with a code
 * and the path. open_tool_page_run chains the opening steps and needs the document before the
 * range, because the range depends on the page count.
 */
#include "tunsel-cli/tools/command_frame.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <lcms2.h>

#include "tunsel-cli/tools/limits.h"
#include "tunsel/limits.h"

namespace tunsel::cli {
namespace {

constexpr std::string_view kInvalidPdfHint =
    "Check that the file is a complete PDF file (not HTML, PostScript or a partial download).";
constexpr std::string_view kEncryptedHint = "Remove the password protection, then try again.";

// Copied into a string at once, since a later strerror call may overwrite the text it returned.
std::string system_text(int error_number) { return std::strerror(error_number); }

// Closes the descriptor on every way out.
struct FileDescriptor {
  // -1 is also what a failed open returns, so nothing is closed then. Do not copy this struct:
  // each copy would close the same descriptor.
  int fd = -1;
  ~FileDescriptor() {
    if (fd >= 0) ::close(fd);
  }
};

// The length of the file open at `fd`, a regular file of at most `limit` bytes; errno
// otherwise. A folder fails with EISDIR; a FIFO or device is refused, since reading it may
// never end.
std::expected<std::size_t, int> input_file_size(int fd, std::size_t limit) {
  // errno is still the one left by the caller's open, so nothing that may change it can go between
  // that open and this call.
  if (fd < 0) return std::unexpected(errno);
  struct stat status {};
  if (::fstat(fd, &status) != 0) return std::unexpected(errno);
  // Comes before the regular-file test, which would otherwise report a folder as EINVAL.
  if (S_ISDIR(status.st_mode)) return std::unexpected(EISDIR);
  if (!S_ISREG(status.st_mode)) return std::unexpected(EINVAL);
  // A file of exactly `limit` bytes passes, and so does an empty one.
  if (static_cast<std::uint64_t>(status.st_size) > limit) return std::unexpected(EFBIG);
  return static_cast<std::size_t>(status.st_size);
}

std::expected<std::size_t, int> check_input_file(const std::string& path, std::size_t limit) {
  // Without O_NONBLOCK, opening a FIFO that has no writer would block before fstat could refuse
  // it.
  FileDescriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
  return input_file_size(file.fd, limit);
}

// The whole file through open, fstat and read; errno on failure.
std::expected<std::vector<std::uint8_t>, int> read_whole_file(const std::string& path,
                                                              std::size_t limit) {
  FileDescriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
  auto size = input_file_size(file.fd, limit);
  if (!size) return std::unexpected(size.error());
  std::vector<std::uint8_t> bytes(*size);
  std::size_t done = 0;
  // For a 10-byte file, one read fills the buffer and the next round probes for an 11th byte. A
  // probe that returns 0 ends the loop; a byte found grows the buffer to 65546 bytes, or to
  // `limit` if that is less, and reading goes on.
  while (true) {
    if (done == bytes.size()) {
      // The file may have grown since fstat; keep reading in steps until the end. The end is
      // looked for first: growing the buffer would move the whole file into one twice its size.
      if (bytes.size() >= limit) break;
      std::uint8_t probe = 0;
      const ssize_t more = ::read(file.fd, &probe, 1);
      if (more < 0) {
        // A signal interrupted the read before any data came, so it is simply repeated.
        if (errno == EINTR) continue;
        return std::unexpected(errno);
      }
      if (more == 0) break;
      // `limit` is above the current size here, so the buffer grows by at least one byte and
      // bytes[done] exists.
      bytes.resize(std::min(limit, bytes.size() + 65536));
      bytes[done++] = probe;
      continue;
    }
    const ssize_t got = ::read(file.fd, bytes.data() + done, bytes.size() - done);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno);
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  // Cuts off the unused tail, left when the file shrank after fstat or the last growth step was
  // not filled.
  bytes.resize(done);
  return bytes;
}

// Little CMS reports why a profile does not parse through its context's log handler; the
// last text logged is kept in the context's user data.
void keep_engine_error(cmsContext context, cmsUInt32Number, const char* text) {
  // The text is copied, because the pointer belongs to Little CMS. A later message replaces an
  // earlier one.
  auto* last = static_cast<std::string*>(cmsGetContextUserData(context));
  if (last != nullptr && text != nullptr) *last = text;
}

struct EngineProfile {
  cmsContext context = nullptr;
  cmsHPROFILE profile = nullptr;
  // The profile is closed first, because it belongs to the context. The null tests cover returns
  // taken before either was created.
  ~EngineProfile() {
    if (profile != nullptr) cmsCloseProfile(profile);
    if (context != nullptr) cmsDeleteContext(context);
  }
};

}  // namespace

CliError read_file_error(const std::string& path, int error_number) {
  if (error_number == ENOENT) return CliError{"file-not-found", path + ": the file does not exist"};
  // input_file_size uses EINVAL for anything that is neither a folder nor a regular file, and the
  // system's own text for it would not say so.
  const std::string text =
      error_number == EINVAL ? std::string("not a regular file") : system_text(error_number);
  return CliError{"read-failed", path + ": " + text};
}

CliError invalid_pdf_error(const std::string& path, const CoreError& failure) {
  const std::string text = failure.message();
  // Encryption is recognised only by this word in the core library's message. If that wording
  // changes, encrypted files are reported as "invalid-pdf".
  if (text.find("Decryption") != std::string::npos) {
    return CliError{"encrypted", path + ": the PDF file is encrypted", std::string(kEncryptedHint)};
  }
  return CliError{"invalid-pdf", path + ": " + text, std::string(kInvalidPdfHint)};
}

std::expected<std::vector<std::uint8_t>, CliError> read_tool_input(const std::string& path) {
  auto bytes = read_whole_file(path, cli::limits::kMaxToolInputBytes);
  if (!bytes) return std::unexpected(read_file_error(path, bytes.error()));
  return std::move(*bytes);
}

// Here an empty result means success. It makes the same checks as read_tool_input without reading
// the contents, so a later read can still fail.
std::optional<CliError> check_tool_input(const std::string& path) {
  auto size = check_input_file(path, cli::limits::kMaxToolInputBytes);
  if (!size) return read_file_error(path, size.error());
  return std::nullopt;
}

std::expected<SourceDocument, CliError> open_pdf_for_tool(const std::string& path) {
  auto bytes = read_tool_input(path);
  if (!bytes) return std::unexpected(bytes.error());
  // The bytes are moved into the shared buffer, so the file is not held twice.
  auto document =
      open_document(std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes)));
  if (!document) return std::unexpected(invalid_pdf_error(path, document.error()));
  return std::move(*document);
}

// Gives a 1-based range with both ends included. With 10 pages, 3..99 becomes 3..10 and a first
// page of 0 becomes 1, but a first page of 12 gives 12..10 and is refused.
std::expected<PageRange, CliError> parse_page_range(const CommonOptions& options,
                                                    std::uint64_t page_count) {
  if (page_count == 0) return std::unexpected(CliError{"no-pages", "the file has no pages"});
  const std::uint64_t first = std::max<std::uint64_t>(options.first_page.value_or(1), 1);
  const std::uint64_t last =
      options.last_page && *options.last_page <= page_count ? *options.last_page : page_count;
  if (last < first) {
    return std::unexpected(CliError{"page-range", "no pages in the range " + std::to_string(first) +
                                                      ".." + std::to_string(last) +
                                                      " (the file has " +
                                                      std::to_string(page_count) + " pages)"});
  }
  return PageRange{first, last};
}

std::expected<SharedIccProfile, CliError> read_icc_profile_file(
    const std::optional<std::string>& path, WantedSpace wanted) {
  // No path is not an error: the caller gets an empty profile.
  if (!path) return SharedIccProfile{};
  auto bytes = read_whole_file(*path, tunsel::limits::kMaxIccProfileBytes);
  if (!bytes) return std::unexpected(read_file_error(*path, bytes.error()));

  // Declared before `engine` so that it is destroyed after it: the context keeps a pointer to this
  // string and may log while it is being closed.
  std::string engine_error;
  EngineProfile engine;
  engine.context = cmsCreateContext(nullptr, &engine_error);
  if (engine.context == nullptr) {
    return std::unexpected(
        CliError{"invalid-profile", *path + ": not a valid ICC profile: no colour engine"});
  }
  // Has to be set before the profile is opened, or the reason for a parse failure is lost.
  cmsSetLogErrorHandlerTHR(engine.context, keep_engine_error);
  // The cast relies on kMaxIccProfileBytes fitting into 32 bits.
  engine.profile = cmsOpenProfileFromMemTHR(engine.context, bytes->data(),
                                            static_cast<cmsUInt32Number>(bytes->size()));
  if (engine.profile == nullptr) {
    if (engine_error.empty()) engine_error = "the profile cannot be parsed";
    return std::unexpected(
        CliError{"invalid-profile", *path + ": not a valid ICC profile: " + engine_error});
  }
  // This is the profile's device colour space. A profile that parses well is still refused if it
  // is of the other kind, such as an RGB profile given as the CMYK one.
  const cmsColorSpaceSignature space = cmsGetColorSpace(engine.profile);
  const bool cmyk = wanted == WantedSpace::Cmyk;
  if (space != (cmyk ? cmsSigCmykData : cmsSigRgbData)) {
    return std::unexpected(CliError{
        "invalid-profile", *path + (cmyk ? ": not a CMYK profile" : ": not an RGB profile")});
  }
  // `bytes` is moved from here, so anything that reads it has to come earlier.
  auto profile = IccProfile::from_bytes(std::move(*bytes));
  if (!profile) {
    return std::unexpected(
        CliError{"invalid-profile", *path + ": not a valid ICC profile: " + profile.error()});
  }
  return *profile;
}

// The CMYK profile is loaded first, so its error is the one reported when both are bad. The
// remaining options are copied over, two of them as 1 or 0.
std::expected<ColorOptions, CliError> load_icc_profile(const CommonOptions& options) {
  auto cmyk = read_icc_profile_file(options.cmyk_profile, WantedSpace::Cmyk);
  if (!cmyk) return std::unexpected(cmyk.error());
  auto rgb = read_icc_profile_file(options.rgb_profile, WantedSpace::Rgb);
  if (!rgb) return std::unexpected(rgb.error());
  ColorOptions out;
  out.cmyk_profile = std::move(*cmyk);
  out.rgb_profile = std::move(*rgb);
  out.annotation_mode = options.annotation_mode;
  out.black_point_compensation = options.black_point_compensation ? 1 : 0;
  out.convert_spots = options.convert_spots ? 1 : 0;
  return out;
}

std::expected<ToolRecordedPage, CliError> record_page_for_tool(const std::string& path,
                                                               const SourceDocument& document,
                                                               std::uint64_t page_number,
                                                               const ColorOptions& options) {
  // A steady clock keeps the measured time right even if the system time is changed meanwhile.
  const auto start = std::chrono::steady_clock::now();
  // Page 0 has no index; the core library's own message names the missing page.
  const std::size_t index = page_number == 0 ? document.page_count() : page_number - 1;
  auto page = record_page(document, index, options);
  if (!page) return std::unexpected(render_failed_error(path, page_number, page.error().message()));
  const std::chrono::duration<double, std::milli> elapsed =
      std::chrono::steady_clock::now() - start;
  return ToolRecordedPage{std::move(*page), elapsed.count()};
}

std::expected<ToolPageRun, CliError> open_tool_page_run(const std::string& path,
                                                        const CommonOptions& options) {
  auto document = open_pdf_for_tool(path);
  if (!document) return std::unexpected(document.error());
  auto record = load_icc_profile(options);
  if (!record) return std::unexpected(record.error());
  auto range = parse_page_range(options, document->page_count());
  if (!range) return std::unexpected(range.error());
  return ToolPageRun{std::move(*document), std::move(*record), *range};
}

// Unlike parse_page_range, this does not clamp: page 7 of 5 is an error. A count of 0 refuses
// every page.
std::expected<void, CliError> check_page_number(std::uint64_t page, std::uint64_t count) {
  if (page >= 1 && page <= count) return {};
  return std::unexpected(CliError{"page-range", "page " + std::to_string(page) +
                                                    " does not exist (the file has " +
                                                    std::to_string(count) + " pages)"});
}

CliError render_failed_error(const std::string& path, std::uint64_t page, std::string_view error) {
  return CliError{"render-failed",
                  path + ": page " + std::to_string(page) + ": " + std::string(error)};
}

std::expected<double, CliError> parse_total_ink_limit(double limit) {
  // isfinite is needed beside the comparison because infinity is also above 0. There is no upper
  // bound, and an accepted limit is returned unchanged.
  if (std::isfinite(limit) && limit > 0) return limit;
  return std::unexpected(CliError{
      "invalid-option",
      "the total ink limit must be a number above 0 (percent), not " + message_number(limit),
      "for example --limit 300"});
}

// Fields are copied by hand, so a new rendering option has to be added here to take effect. Colour
// settings go through load_icc_profile and the page range through parse_page_range.
RenderOptions command_render_options(const CommonOptions& options) {
  RenderOptions render;
  render.dpi = options.dpi;
  render.tile_size = options.tile_size;
  render.antialias = options.antialias;
  render.aliasing_threshold = options.aliasing_threshold;
  render.simulate_overprint = options.simulate_overprint;
  return render;
}

}  // namespace tunsel::cli
