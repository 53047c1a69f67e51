/*
 * Locates the places from which reading a PDF starts: the version header near the front and the
 * offset after the last 'startxref' near the end. It then settles whether that offset counts from
 * byte 0 or from the header, by probing both positions for a cross-reference section. The answer
 * is a shift to add to file offsets, either the header offset or 0. Probes treat structural errors
 * as a plain no, while other errors stop the search.
 */
#include "tunsel-grommet/strict/xref_tail.h"

#include <limits>

#include <fmt/format.h>

#include "tunsel-grommet/limits.h"
#include "tunsel-grommet/strict/lexer.h"
#include "tunsel-grommet/strict/xref_table.h"

namespace tunsel::grommet {
namespace {

StrictError not_pdf(std::string message) {
  return StrictError(StrictErrorKind::NotPdf, std::move(message));
}

Strict<std::uint64_t> search_startxref(PageCache& cache, std::uint64_t end) {
  for (const std::uint64_t size : {limits::kStartxrefWindowSmall, limits::kStartxrefWindowLarge}) {
    // Capped at end so that end - w cannot go below zero in a short file.
    const std::uint64_t w = std::min(end, size);
    auto window = read_cached(cache, end - w, w);
    if (!window) return std::unexpected(source_read_error(window.error()));
    const auto found = find_last(*window, "startxref");
    if (!found) {
      // The larger window is worth a try only if bytes remain in front of this one.
      if (size < end) continue;
      break;
    }
    std::uint64_t at = *found + 9;
    const std::string_view data = *window;
    while (at < data.size() && is_pdf_whitespace(static_cast<unsigned char>(data[at]))) ++at;
    std::uint64_t value = 0;
    std::uint64_t digits = 0;
    bool overflow = false;
    while (at < data.size() && data[at] >= '0' && data[at] <= '9') {
      const unsigned d = static_cast<unsigned>(data[at] - '0');
      // Equivalent to asking whether value * 10 + d would exceed the maximum, but without
      // overflowing. The value may wrap afterwards, which does no harm because the flag turns it
      // into an error.
      if (value > (std::numeric_limits<std::uint64_t>::max() - d) / 10) overflow = true;
      value = value * 10 + d;
      ++digits;
      ++at;
    }
    // The last 'startxref' decides; an earlier one is not tried when this one has no usable
    // number.
    if (digits == 0 || overflow) {
      return std::unexpected(StrictError::unsupported_structure(
          fmt::format("no offset after startxref at byte {}", end - w + *found)));
    }
    return value;
  }
  return std::unexpected(StrictError::unsupported_structure("no startxref in the last 1 MiB"));
}

// Whether a cross-reference section starts at `position`; structural failures read as no.
Strict<bool> section_probe(PageCache& cache, std::uint64_t position) {
  if (position >= cache.length()) return false;
  auto found = is_xref_section_at(cache, position);
  if (!found) {
    if (found.error().kind == StrictErrorKind::UnsupportedStructure) return false;
    return std::unexpected(found.error());
  }
  return *found;
}

}  // namespace

Strict<PdfHeader> check_header(PageCache& cache) {
  if (cache.length() == 0) return std::unexpected(not_pdf("the file is empty"));
  auto bytes = read_cached(cache, 0, limits::kHeaderReadBytes);
  if (!bytes) return std::unexpected(source_read_error(bytes.error()));
  const std::string_view data = *bytes;
  const auto at = find_first(
      data.substr(0, std::min<std::size_t>(limits::kHeaderSearchBytes, data.size())), "%PDF-");
  if (!at || *at >= limits::kHeaderMaxOffset) {
    return std::unexpected(not_pdf("no %PDF- header in the first 1024 bytes"));
  }
  std::uint64_t end = *at + 5;
  while (end < data.size() && end - (*at + 5) < limits::kVersionMaxBytes &&
         ((data[end] >= '0' && data[end] <= '9') || data[end] == '.')) {
    ++end;
  }
  const std::string_view run = data.substr(*at + 5, end - (*at + 5));
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  std::size_t points = 0;
  for (char c : run) points += c == '.';
  // The size test comes first because front() and back() need a non-empty run. "1.7" passes, while
  // "17", "1." and "1.7.1" do not.
  if (run.size() < 3 || !digit(run.front()) || !digit(run.back()) || points != 1) {
    return std::unexpected(not_pdf("the %PDF- header has no version"));
  }
  return PdfHeader{*at, std::string(run)};
}

Strict<std::uint64_t> find_startxref(PageCache& cache) {
  return search_startxref(cache, cache.length());
}

Strict<std::uint64_t> find_startxref_before(PageCache& cache, std::uint64_t end) {
  // Reported as a read outside the file, not as a structural error.
  if (end > cache.length()) {
    return std::unexpected(source_read_error(ReadError::outside(0, end, cache.length())));
  }
  return search_startxref(cache, end);
}

// False only when regular characters stand on both sides, which means the position is inside a
// token, such as the 2 in "12".
Strict<bool> is_token_start(PageCache& cache, std::uint64_t position) {
  if (position == 0) return true;
  auto bytes = read_cached(cache, position - 1, 2);
  if (!bytes) return std::unexpected(source_read_error(bytes.error()));
  // No byte exists at the position itself, so no token can be cut there.
  if (bytes->size() < 2) return true;
  const auto at = static_cast<unsigned char>((*bytes)[1]);
  const auto before = static_cast<unsigned char>((*bytes)[0]);
  return !is_pdf_regular(at) || !is_pdf_regular(before);
}

Strict<std::uint64_t> check_startxref_target(PageCache& cache, std::uint64_t h, std::uint64_t s) {
  const auto fail = [&]() {
    return std::unexpected(StrictError::unsupported_structure(
        fmt::format("startxref {}, does not point at a cross-reference section", s)));
  };
  // A sum that would wrap becomes the maximum, which section_probe then rejects as past the end.
  const std::uint64_t hs = h > std::numeric_limits<std::uint64_t>::max() - s
                               ? std::numeric_limits<std::uint64_t>::max()
                               : h + s;
  if (h == 0) {
    auto at_s = section_probe(cache, s);
    if (!at_s) return std::unexpected(at_s.error());
    if (*at_s) return std::uint64_t{0};
    return fail();
  }
  // The position counted from the header is tried first: with h = 10 and s = 500, byte 510 is
  // probed before byte 500.
  auto at_hs = section_probe(cache, hs);
  if (!at_hs) return std::unexpected(at_hs.error());
  if (!*at_hs) {
    auto at_s = section_probe(cache, s);
    if (!at_s) return std::unexpected(at_s.error());
    if (*at_s) return std::uint64_t{0};
    return fail();
  }
  // A hit can be accidental, since "12 0 obj" read from its second digit still parses as object 2.
  // In that case s wins, but only if it holds a section and starts a token itself; otherwise h
  // stands.
  auto start = is_token_start(cache, hs);
  if (!start) return std::unexpected(start.error());
  if (*start) return h;
  auto at_s = section_probe(cache, s);
  if (!at_s) return std::unexpected(at_s.error());
  if (*at_s) {
    auto s_start = is_token_start(cache, s);
    if (!s_start) return std::unexpected(s_start.error());
    if (*s_start) return std::uint64_t{0};
  }
  return h;
}

}  // namespace tunsel::grommet
