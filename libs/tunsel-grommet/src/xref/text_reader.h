// Reading PDF text at an offset through a growing window (shared by every text reader).
#pragma once

#include <fmt/format.h>

#include "tunsel-grommet/limits.h"
#include "tunsel-grommet/strict/page_cache.h"
#include "tunsel-grommet/strict/parser.h"

namespace tunsel::grommet::detail {

// Counts `bytes` handed to the tokenizer against the document's work budget; past the budget
// it refuses with `LimitExceeded`.
Strict<void> charge_work(PageCache& cache, std::uint64_t bytes);

// Runs `parse` (Parser& -> Lexed<T>) over windows at `offset`, growing the window while the
// parse needs more data.
template <class T, class F>
Strict<T> read_text_at(PageCache& cache, std::uint64_t offset, F&& parse) {
  const std::uint64_t length = cache.length();
  if (offset >= length) {
    return std::unexpected(StrictError::unsupported_structure(
        fmt::format("offset {} is past the end of the file ({} bytes)", offset, length)));
  }
  std::uint64_t window = limits::kTextWindowStart;
  while (true) {
    const std::uint64_t want = std::min(window, length - offset);
    auto bytes = read_cached(cache, offset, want);
    if (!bytes) return std::unexpected(source_read_error(bytes.error()));
    const bool final_window = offset + bytes->size() >= length;
    Parser parser{Lexer(*bytes, final_window)};
    parser.item_budget = limits::kMaxItems;
    Lexed<T> result = parse(parser);
    const bool retry =
        !result && result.error().kind == LexError::Kind::NeedMoreData && !final_window;
    if (auto charged = charge_work(cache, retry ? bytes->size() : parser.lexer.position());
        !charged) {
      return std::unexpected(charged.error());
    }
    if (result) return std::move(*result);
    if (retry) {
      if (window >= limits::kTextWindowMax) {
        return std::unexpected(StrictError::limit_exceeded(
            fmt::format("the object at byte {} is larger than 16 MiB", offset)));
      }
      window = std::min(window * 4, limits::kTextWindowMax);
      continue;
    }
    return std::unexpected(syntax_error(result.error(), offset));
  }
}

}  // namespace tunsel::grommet::detail
